#include "platform/PermissionNotice.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

constexpr const char* kRules = "/etc/udev/rules.d/70-ravuve-config.rules";

class PermissionNoticeTest : public ::testing::Test {
protected:
    // The lines written since the last call.
    std::string Taken()
    {
        std::string text = Out.str();
        Out.str("");
        return text;
    }

    std::ostringstream Out;
    PermissionNotice Notice{"VE-K17", kRules, Out};
};

TEST_F(PermissionNoticeTest, OneLineNamingTheDeviceAndTheRulesFile)
{
    Notice.Refused("/dev/hidraw3");
    EXPECT_EQ(Taken(), "ravuve-config: VE-K17 at /dev/hidraw3 cannot be opened: permission denied; install the "
                       "udev rules /etc/udev/rules.d/70-ravuve-config.rules and plug the device in again\n");
}

TEST_F(PermissionNoticeTest, TellsOncePerEpisode)
{
    Notice.Present({"/dev/hidraw3"});
    Notice.Refused("/dev/hidraw3");
    Taken();
    Notice.Present({"/dev/hidraw3"});
    Notice.Refused("/dev/hidraw3");
    EXPECT_EQ(Taken(), "") << "still the same episode";

    Notice.Refused("/dev/hidraw4");
    EXPECT_NE(Taken(), "") << "another device has its own episode";
}

TEST_F(PermissionNoticeTest, AnEpisodeEndsWhenTheDeviceIsGoneOrOpens)
{
    Notice.Refused("/dev/hidraw3");
    Taken();
    Notice.Present({});
    Notice.Refused("/dev/hidraw3");
    EXPECT_NE(Taken(), "") << "unplugged and plugged in again";

    Notice.Opened("/dev/hidraw3");
    Notice.Refused("/dev/hidraw3");
    EXPECT_NE(Taken(), "") << "opened in between";
}

} // namespace
