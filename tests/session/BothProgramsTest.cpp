// The sessions' rules as both programs meet them: each situation is run once through the
// window's poll and once through ravuve-cli, on the same simulated installation. Both programs
// take what happened from the same session step, so a rule changed in the session changes
// both rows of a case here together; FollowARuleChangedInTheSession changes one and sees both
// follow it.
#include "app/TMainWin.h"
#include "cli/CliRig.h"
#include "diag/RecordingPresenter.h"
#include "session/ManagerSession.h"
#include "session/SessionRules.h"
#include "upgrade/ui/TUpgradeInfoBx.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kK17StepTicks = 3;

// The window on the CLI rig's installation, under its rules, its ticks run by the test.
struct Window {
    explicit Window(CliRig& rig)
        : Win({rig.Installation.Bulk(), rig.Installation.Hid(), rig.Installation.Time(), rig.Installation.Firmware(),
               Trace, rig.Installation.Rules()})
    {
        Win.findChild<QTimer*>("OsdpTimer")->disconnect(&Win);
    }
    void Tick(int count)
    {
        for (int i = 0; i < count; ++i)
            Win.OsdpTimerTimer();
    }
    std::vector<std::string> BoxTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& box : Boxes.Boxes)
            texts.push_back(box.Text);
        return texts;
    }

    RecordingPresenter Boxes;
    TraceSet Trace;
    TMainWin Win;
};

struct Case {
    const char* What;
    std::function<void(CliRig&)> Situation;
    // The window after its steps: the boxes it showed, whether it keeps the device.
    std::vector<std::string> WindowBoxes;
    bool WindowLinked;
    // ravuve-cli's exit code for a command on the same device.
    int CliExit;
};

void RunBoth(const Case& row, int windowTicks, const std::function<bool(const TMainWin&)>& linked,
             const std::vector<std::string>& command)
{
    SCOPED_TRACE(row.What);
    CliRig rig;
    row.Situation(rig);
    {
        Window window(rig);
        window.Tick(windowTicks);
        EXPECT_EQ(window.BoxTexts(), row.WindowBoxes);
        EXPECT_EQ(linked(window.Win), row.WindowLinked);
    }
    EXPECT_EQ(rig.Run(command), row.CliExit) << rig.Err.str();
}

TEST(BothPrograms, FindTheManagerByTheSameRules)
{
    const Case cases[] = {
        {"one manager", [](CliRig&) {}, {}, true, 0},
        {"no manager", [](CliRig& rig) { rig.Bench().SetManagerPlugged(BenchInstallation::kFirst, false); }, {}, false,
         3},
        {"two managers", [](CliRig& rig) { rig.Bench().SetManagerPlugged(BenchInstallation::kSecond, true); },
         {"Do komputera może być podłączony tylko jeden OSDP Manager."}, false, 7},
        {"a manager that does not answer its set-up", [](CliRig& rig) { rig.Bench().SetManagerSilent(true); }, {},
         false, 5},
    };
    for (const Case& row : cases)
        RunBoth(row, 1, [](const TMainWin& win) { return win.ManagerLink().HasUsbHandle(); }, {"readers"});
}

TEST(BothPrograms, FindTheK17ByTheSameRules)
{
    const Case cases[] = {
        {"one reader", [](CliRig&) {}, {}, true, 0},
        {"no reader", [](CliRig& rig) { rig.Bench().SetK17Plugged(BenchInstallation::kFirst, false); }, {}, false, 3},
        {"two readers", [](CliRig& rig) { rig.Bench().SetK17Plugged(BenchInstallation::kSecond, true); },
         {"Do komputera może być podłączony tylko jeden Czytnik Klawiaturowy VE-K17."}, false, 7},
    };
    for (const Case& row : cases)
        RunBoth(row, kK17StepTicks, [](const TMainWin& win) { return win.K17Link().IsOpen(); },
                {"k17", "config", "--enter", "on"});
}

// A reader without an address is given the rules' address before any reader is upgraded, by
// the window's firmware pass and by the upgrade command alike.
void AddressedBeforeAnyReaderUpgrade(const SessionRules& rules, int given)
{
    const auto situation = [](CliRig& rig) {
        rig.Reader(CliRig::kVeF68).SetAddress(ManagerSession::kUnaddressed);
        rig.Reader(CliRig::kVeH63).SetSoft(1);
    };
    const auto addressedFirst = [given](CliRig& rig) {
        EXPECT_EQ(static_cast<int>(rig.Reader(CliRig::kVeF68).Address()), given);
        const auto& requests = rig.Reader(CliRig::kVeF68).Received();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.front().Letter, 'A');
        EXPECT_EQ(requests.front().Payload, std::vector<uint8_t>{static_cast<uint8_t>(given)});
        EXPECT_EQ(rig.Reader(CliRig::kVeH63).Ident().Soft, 2);
    };
    {
        SCOPED_TRACE("window");
        CliRig rig(rules);
        situation(rig);
        Window window(rig);
        TUpgradeInfoBx dialog(&window.Win);
        window.Win.SetUpgradeView(dialog);
        // The connection and the manager's upgrade, its reconnection, the countdown of eight
        // steps, the address step, the pass, and the upgraded reader listed again.
        window.Tick(40);
        addressedFirst(rig);
    }
    {
        SCOPED_TRACE("ravuve-cli");
        CliRig rig(rules);
        situation(rig);
        EXPECT_EQ(rig.Run({"upgrade", "reader", "1001"}), 0) << rig.Err.str();
        addressedFirst(rig);
    }
}

TEST(BothPrograms, GiveAddressZeroBeforeAnyReaderUpgrade)
{
    AddressedBeforeAnyReaderUpgrade(SessionRules{}, 0);
}

// The address step's rule changed in the sessions' settings alone, which each program takes
// through its own seam: the window's firmware pass and ravuve-cli's upgrade both give the new
// address first.
TEST(BothPrograms, FollowARuleChangedInTheSession)
{
    constexpr uint8_t kOtherAddress = 9;
    SessionRules rules;
    rules.AddressForUnaddressed = kOtherAddress;
    AddressedBeforeAnyReaderUpgrade(rules, kOtherAddress);
}

}  // namespace
