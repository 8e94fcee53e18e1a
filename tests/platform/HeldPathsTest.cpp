#include "platform/HeldPaths.h"

#include <gtest/gtest.h>

TEST(HeldPathsTest, RefusesAHeldPathUntilItIsReleased)
{
    const std::string path = "usb:9-9.9";
    ASSERT_TRUE(HeldPaths::Claim(path));
    EXPECT_TRUE(HeldPaths::IsHeld(path));
    EXPECT_FALSE(HeldPaths::Claim(path));
    EXPECT_TRUE(HeldPaths::Claim("usb:9-9.8")) << "another path is free";

    HeldPaths::Release(path);
    HeldPaths::Release("usb:9-9.8");
    EXPECT_FALSE(HeldPaths::IsHeld(path));
    EXPECT_TRUE(HeldPaths::Claim(path));
    HeldPaths::Release(path);
}
