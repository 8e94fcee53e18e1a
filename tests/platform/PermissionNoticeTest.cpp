#include "platform/PermissionNotice.h"

#include "diag/MsgDlgs.h"
#include "diag/RecordingPresenter.h"
#include "sim/VirtualClock.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

const UdevRules kRules{"/etc/udev/rules.d/70-ravuve-config.rules",
                       "sudo install -m 644 /src/build/70-ravuve-config.rules /etc/udev/rules.d/ && sudo udevadm "
                       "control --reload && sudo udevadm trigger"};

class PermissionNoticeTest : public ::testing::Test {
protected:
    // The lines written since the last call.
    std::string Taken()
    {
        std::string text = Out.str();
        Out.str("");
        return text;
    }

    RecordingPresenter Window;
    VirtualClock Clock;
    std::ostringstream Out;
    // The window is told as the program tells it: an information box.
    PermissionNotice Notice{"ravuve-config", "VE-K17", kRules, Clock, Out,
                            [](const std::string& text) { InfoBox(text); }};
};

TEST_F(PermissionNoticeTest, OneLineNamingTheDeviceAndTheRulesFile)
{
    Notice.Refused("/dev/hidraw3");
    EXPECT_EQ(Taken(), "ravuve-config: VE-K17 at /dev/hidraw3 cannot be opened: permission denied; install the "
                       "udev rules /etc/udev/rules.d/70-ravuve-config.rules and plug the device in again\n");
}

TEST_F(PermissionNoticeTest, OneInformationBoxNamingTheRulesFileAndTheCommand)
{
    Notice.Present({"/dev/hidraw3"});
    Notice.Refused("/dev/hidraw3");
    const std::vector<RecordingPresenter::Box> expected{
        {"Urządzenie VE-K17 jest podłączone, ale system nie pozwala programowi go otworzyć (brak uprawnień).\n\n"
         "Dostęp dają reguły udev z pliku /etc/udev/rules.d/70-ravuve-config.rules użytkownikowi zalogowanemu "
         "przy tym komputerze. Zainstaluj je poleceniem:\n\n"
         "sudo install -m 644 /src/build/70-ravuve-config.rules /etc/udev/rules.d/ && sudo udevadm control "
         "--reload && sudo udevadm trigger\n\n"
         "i podłącz urządzenie ponownie.",
         MsgKind::Information}};
    EXPECT_EQ(Window.Boxes, expected);
}

TEST_F(PermissionNoticeTest, NothingWithoutARefusal)
{
    Notice.Present({});
    Notice.Present({"/dev/hidraw3"});
    Notice.Opened("/dev/hidraw3");
    EXPECT_EQ(Taken(), "");
    EXPECT_TRUE(Window.Boxes.empty());
}

TEST_F(PermissionNoticeTest, TellsOncePerEpisode)
{
    Notice.Present({"/dev/hidraw3"});
    Notice.Refused("/dev/hidraw3");
    Taken();
    Notice.Present({"/dev/hidraw3"});
    Notice.Refused("/dev/hidraw3");
    EXPECT_EQ(Taken(), "") << "still the same episode";
    EXPECT_EQ(Window.Boxes.size(), 1u) << "still the same episode";

    Notice.Refused("/dev/hidraw4");
    EXPECT_NE(Taken(), "") << "another node has its own line";
    EXPECT_EQ(Window.Boxes.size(), 1u) << "but the device is told of in one box while any node is refused";
}

TEST_F(PermissionNoticeTest, AnEpisodeEndsWhenTheDeviceIsGoneOrOpens)
{
    Notice.Refused("/dev/hidraw3");
    Taken();
    Notice.Present({});
    Notice.Refused("/dev/hidraw3");
    EXPECT_NE(Taken(), "") << "unplugged and plugged in again";
    EXPECT_EQ(Window.Boxes.size(), 2u) << "unplugged and plugged in again";

    Notice.Opened("/dev/hidraw3");
    Notice.Refused("/dev/hidraw3");
    EXPECT_NE(Taken(), "") << "opened in between";
    EXPECT_EQ(Window.Boxes.size(), 3u) << "opened in between";
}

TEST(PermissionNoticeLine, BeginsWithTheProgramThatTellsIt)
{
    VirtualClock clock;
    std::ostringstream out;
    PermissionNotice notice{"ravuve-cli", "VE-K17", kRules, clock, out};
    notice.Refused("/dev/hidraw3");
    EXPECT_EQ(out.str().rfind("ravuve-cli: VE-K17 at /dev/hidraw3 cannot be opened: permission denied;", 0), 0u)
        << out.str();
}

// A device plugged in while the program runs is refused until udev has applied the rule that
// grants it; within its grace it is tried again silently, past it the refusal is told. The
// manager's notice and the K17's are one kind.
struct GraceCase {
    const char* Device;
    const char* Path;
};
void PrintTo(const GraceCase& row, std::ostream* out) { *out << row.Device; }

class AppearanceGrace : public testing::TestWithParam<GraceCase> {
protected:
    // The poll step that meets the device: it is listed, and its open refused.
    void Step()
    {
        Notice.Present({GetParam().Path});
        Notice.Refused(GetParam().Path);
    }

    RecordingPresenter Window;
    VirtualClock Clock;
    std::ostringstream Out;
    PermissionNotice Notice{"ravuve-config", GetParam().Device, kRules, Clock, Out,
                            [](const std::string& text) { InfoBox(text); }};
};

TEST_P(AppearanceGrace, ARefusalWhileUdevAppliesTheRulesIsNotTold)
{
    Notice.Present({});  // the program's first look: nothing attached
    for (int step = 0; step < 4; ++step) {
        Step();
        Clock.Advance(750);
    }
    Notice.Present({GetParam().Path});
    Notice.Opened(GetParam().Path);  // udev has granted it
    EXPECT_EQ(Out.str(), "");
    EXPECT_TRUE(Window.Boxes.empty());
}

TEST_P(AppearanceGrace, ARefusalPastTheGraceIsToldOnce)
{
    Notice.Present({});
    Step();
    Clock.Advance(PermissionNotice::kAppearanceGraceMs - 1);
    Step();
    EXPECT_EQ(Out.str(), "") << "still within the grace";
    Clock.Advance(1);
    Step();
    Step();
    EXPECT_EQ(Out.str().rfind("ravuve-config: " + std::string(GetParam().Device) + " at " + GetParam().Path, 0), 0u)
        << Out.str();
    EXPECT_EQ(Window.Boxes.size(), 1u);

    // Plugged in again: a new grace.
    Notice.Present({});
    Out.str("");
    Step();
    EXPECT_EQ(Out.str(), "");
    EXPECT_EQ(Window.Boxes.size(), 1u);
}

TEST_P(AppearanceGrace, ADeviceThereBeforeTheFirstLookIsToldAtOnce)
{
    Step();
    EXPECT_NE(Out.str(), "");
    EXPECT_EQ(Window.Boxes.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Devices, AppearanceGrace,
                         testing::Values(GraceCase{"VE-K17", "/dev/hidraw3"},
                                         GraceCase{"RaVUVE Manager", "usb:1-4.2"}));

} // namespace
