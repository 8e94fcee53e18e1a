// The K17's HID link on the hidapi-hidraw back end, through the guest kernel's USB and HID
// stack, against the simulated K17 the bridge serves.
#include "GuestControl.h"
#include "hid/K17Ids.h"
#include "platform/hidapi/HidapiHidPlatform.h"

#include <gtest/gtest.h>

namespace {

TEST(K17ThroughKernel, IsListed)
{
    HidapiHidPlatform platform(kK17VendorId, kK17ProductId);
    EXPECT_EQ(platform.ListHidPaths().size(), 1u);
}

}  // namespace
