// The window recorded on the simulated installation, then played again from its trace: the
// operator's actions (a click, a check box, a list item or a tab chosen, a text typed) are each
// done again at their place, none passed over, and the traffic that follows the item chosen and
// the text typed is the one recorded; the devices answer as they did, come and go as they did,
// and the window shows the same boxes.
#include "WindowReplay.h"

#include "CliInstallation.h"
#include "sim/usb/SimFaults.h"
#include "sim/usb/SimManager.h"

#include <gtest/gtest.h>

namespace {

struct WindowCase {
    const char* Name;
    std::function<void(SimulatedInstallation&)> Scene;
    std::function<void(WindowReplay::Operator&, SimulatedInstallation&)> Work;
    // A line the trace must hold, past its time.
    const char* Holds;
};
void PrintTo(const WindowCase& row, std::ostream* out) { *out << row.Name; }

class WindowReplayed : public testing::TestWithParam<WindowCase> {};

TEST_P(WindowReplayed, AsItWasRecorded)
{
    const WindowCase& row = GetParam();
    const WindowReplay::Recorded recorded = WindowReplay::Record(row.Scene, row.Work);
    EXPECT_NE(recorded.Trace.find(row.Holds), std::string::npos) << recorded.Trace;
    const WindowReplay::Played played = WindowReplay::Play(recorded.Trace);
    EXPECT_EQ(played.FirstDifference(), "") << recorded.Trace;
    EXPECT_TRUE(played.ActionsDone);
    EXPECT_EQ(played.Boxes, recorded.Boxes);
}

SimManager& Manager(SimulatedInstallation& installation)
{
    return installation.Bench().Manager(BenchInstallation::kFirst);
}

INSTANTIATE_TEST_SUITE_P(
    Window, WindowReplayed,
    testing::Values(
        // The reader VE-H66 1002 (row 1) selected, "PIN sent whole" ticked and written.
        WindowCase{"options written", [](SimulatedInstallation&) {},
                   [](WindowReplay::Operator& person, SimulatedInstallation&) {
                       person.Tick(3);
                       person.Click("TypeEdit01");
                       person.Click("RdCfg0PinChkBx");
                       person.Click("Cfg0WrBtn");
                       person.Tick(2);
                   },
                   "manager note action RdCfg0PinChkBx check on"},
        // The manager drops off in the middle of a list read; the window finds it gone.
        WindowCase{"unplug in the middle of an exchange", [](SimulatedInstallation&) {},
                   [](WindowReplay::Operator& person, SimulatedInstallation& installation) {
                       person.Tick(3);
                       Manager(installation).Faults().Inject(SimFault::UnplugMidExchange, 'N');
                       person.Tick(4);
                   },
                   "manager device gone "},
        // The bus speed 19200 (item 1) chosen: the window sets it on the manager at once.
        WindowCase{"bus speed chosen", [](SimulatedInstallation&) {},
                   [](WindowReplay::Operator& person, SimulatedInstallation&) {
                       person.Tick(3);
                       person.Select("RdBaudCb", 1);
                       person.Tick(2);
                   },
                   "manager note action RdBaudCb select 1"},
        // The K17 tab (tab 1) shown, and the readers tab again.
        WindowCase{"tabs changed", [](SimulatedInstallation&) {},
                   [](WindowReplay::Operator& person, SimulatedInstallation&) {
                       person.Tick(3);
                       person.Tab("AllSheetPgCtrl", 1);
                       person.Tick(2);
                       person.Tab("AllSheetPgCtrl", 0);
                       person.Tick(2);
                   },
                   "manager note action AllSheetPgCtrl tab 1"},
        // The VE-H66 1002 (row 1) given the address typed, 7, not the one proposed.
        WindowCase{"address typed and written", [](SimulatedInstallation&) {},
                   [](WindowReplay::Operator& person, SimulatedInstallation&) {
                       person.Tick(3);
                       person.Click("TypeEdit01");
                       person.Type("RdAddrEdit", "7");
                       person.Click("WrAddrBtn");
                       person.Tick(2);
                   },
                   "manager note action RdAddrEdit text 7"}));

}  // namespace
