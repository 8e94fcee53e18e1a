// The exit codes a script acts on, each with its one line on standard error and, with --json,
// its error object.
#include "CliRig.h"

#include "diag/TraceSet.h"
#include "hid/K17Ids.h"
#include "hid/VeK17.h"
#include "link/OsdpManager.h"
#include "link/UsbGuid.h"
#include "sim/hid/SimK17.h"
#include "sim/usb/SimManager.h"
#include "upgrade/EmbeddedFirmware.h"
#include "upgrade/FirmwareCatalogue.h"

#include <functional>

namespace {

using nlohmann::json;

struct ExitCase {
    const char* Name;
    std::function<void(CliRig&)> Arrange;
    std::vector<std::string> Arguments;
    int Exit;
    const char* Message;  // the line on standard error
};
void PrintTo(const ExitCase& row, std::ostream* out) { *out << row.Name; }

class ExitCode : public testing::TestWithParam<ExitCase> {};

TEST_P(ExitCode, SaysWhatWentWrongInOneLine)
{
    const ExitCase& row = GetParam();
    CliRig rig;
    row.Arrange(rig);
    EXPECT_EQ(rig.Run(row.Arguments), row.Exit);
    EXPECT_EQ(rig.Err.str(), std::string("ravuve-cli: ") + row.Message + "\n");
    EXPECT_EQ(rig.Out.str(), "");

    // With --json the same failure as an object.
    CliRig again;
    row.Arrange(again);
    std::vector<std::string> arguments = row.Arguments;
    arguments.insert(arguments.begin(), "--json");
    EXPECT_EQ(again.Run(arguments), row.Exit);
    if (row.Exit != 2) {
        const json error = again.Json()["error"];
        EXPECT_EQ(error["exit"], row.Exit);
        EXPECT_EQ(error["message"], row.Message);
    }
}

void Nothing(CliRig&) {}

INSTANTIATE_TEST_SUITE_P(
    Simulated, ExitCode,
    testing::Values(
        ExitCase{"no command", Nothing, {}, 2, "A subcommand is required; see ravuve-cli --help"},
        ExitCase{"unknown bus speed", Nothing, {"set-speed", "1200"}, 2,
                 "BAUD: 1200 not in {9600,19200,38400,57600,115200,230400}; see ravuve-cli --help"},
        ExitCase{"address out of range", Nothing, {"set-address", "77", "127"}, 2,
                 "ADDR: Value 127 not in range 0 to 126; see ravuve-cli --help"},
        ExitCase{"a reader named by its row", Nothing, {"show", "#3"}, 2,
                 "NR: a reader is named by its number, NR or NR:TYPE, not \"#3\"; see ravuve-cli --help"},
        ExitCase{"options of all, one missing", Nothing, {"options", "--all", "--vure", "on"}, 2,
                 "options --all: give --pin-whole, --star-clears and --vure, each on or off; see ravuve-cli --help"},
        ExitCase{"no manager", [](CliRig& rig) { rig.Bench().SetManagerPlugged(BenchInstallation::kFirst, false); },
                 {"readers"}, 3, "no RaVUVE Manager is attached"},
        ExitCase{"no such reader", Nothing, {"show", "4242"}, 3, "no reader 4242 is listed on the bus"},
        ExitCase{"no K17", [](CliRig& rig) { rig.Bench().SetK17Plugged(BenchInstallation::kFirst, false); },
                 {"k17", "config", "--enter", "off"}, 3, "no VE-K17 is attached"},
        ExitCase{"manager silent", [](CliRig& rig) { rig.Bench().SetManagerSilent(true); }, {"readers"}, 5,
                 "the link to the RaVUVE Manager failed (Brak odpowiedzi., rozk: M)"},
        ExitCase{"reader silent", [](CliRig& rig) { rig.Bench().SetReaderSilent(rig.Reader(CliRig::kVeH63), true); },
                 {"show", "1001"}, 5, "the link to the RaVUVE Manager failed (Brak odpowiedzi., rozk: S)"},
        ExitCase{"K17 silent", [](CliRig& rig) { rig.Bench().SetK17Silent(true); },
                 {"k17", "config", "--enter", "off"}, 5,
                 "the link to the VE-K17 failed (System odmówił raportu HID.)"},
        // A failure of no command has no command part.
        ExitCase{"pipe time-out refused", [](CliRig& rig) { rig.Manager().Usb().PipeTimeoutRefused = true; },
                 {"readers"}, 5, "the link to the RaVUVE Manager failed (Błąd zapisu Pipe Timeout.)"},
        ExitCase{"bus speed refused", [](CliRig& rig) { rig.Bench().RefuseNextManagerWrite(); },
                 {"set-speed", "19200"}, 6, "the RaVUVE Manager refused the bus speed 19200 (status 1)"},
        ExitCase{"address held", Nothing, {"set-address", "1001", "2"}, 6,
                 "address 2 is held by another reader; VE-H63 1001 keeps address 1"},
        ExitCase{"reader offline", Nothing, {"options", "310", "--vure", "on"}, 6, "VE-N61 310 is not online"},
        ExitCase{"not a G35", Nothing, {"g35", "1001"}, 6, "VE-H63 1001 is not a G35 module"},
        ExitCase{"K17 refuses", [](CliRig& rig) { rig.Bench().RefuseNextK17Write(); }, {"k17", "config", "--prefix", "#"},
                 6, "the VE-K17 refused its configuration"},
        ExitCase{"two managers", [](CliRig& rig) { rig.Bench().SetManagerPlugged(BenchInstallation::kSecond, true); },
                 {"readers"}, 7, "two RaVUVE Managers are attached; the tool works with one at a time"},
        ExitCase{"two K17 readers", [](CliRig& rig) { rig.Bench().SetK17Plugged(BenchInstallation::kSecond, true); },
                 {"k17", "config", "--enter", "on"}, 7,
                 "two VE-K17 readers are attached; the tool works with one at a time"}));

// A refused write changes nothing on the reader, and the link stays sound for the next command.
TEST(RefusedWrite, LeavesTheReaderAsItWas)
{
    CliRig rig;
    rig.Bench().RefuseNextReaderWrite(rig.Reader(CliRig::kVeH66));
    EXPECT_EQ(rig.Run({"options", "1002", "--pin-whole", "on"}), 6);
    EXPECT_EQ(rig.Err.str(), "ravuve-cli: VE-H66 1002 refused the options\n");
    EXPECT_EQ(rig.Reader(CliRig::kVeH66).Options(), (std::array<uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(rig.Run({"options", "1002"}), 0);
    EXPECT_EQ(rig.Out.str(), "VE-H66 1002: Soft 2, address 2, online, options -\n");
}

// Some readers refusing a write to all: every online reader is written, what each now holds
// is reported, and the exit says refused.
TEST(RefusedWrite, OfAllReportsEveryReader)
{
    CliRig rig;
    rig.Bench().RefuseNextReaderWrite(rig.Reader(CliRig::kVeH66));
    EXPECT_EQ(rig.Run({"--json", "options", "--all", "--pin-whole", "on", "--star-clears", "on", "--vure", "on"}), 6);
    const json document = rig.Json();
    EXPECT_EQ(document["error"]["kind"], "refused");
    EXPECT_EQ(document["readers"][CliRig::kVeH66]["options"]["pin_whole"], false);
    EXPECT_EQ(document["readers"][CliRig::kVeH63]["options"]["pin_whole"], true);
    EXPECT_EQ(rig.Err.str(), "ravuve-cli: some online readers refused the options\n");
}

// A device this program's other object, or another program, holds: busy, not absent.
TEST(BusyDevice, IsToldApartFromAnAbsentOne)
{
    CliRig rig;
    OsdpManager holder(ManagerInterfaceGuid(), TraceSink, rig.Installation.Bulk(), rig.Clock);
    ASSERT_TRUE(holder.Link());
    EXPECT_EQ(rig.Run({"readers"}), 4);
    EXPECT_EQ(rig.Err.str(), "ravuve-cli: the RaVUVE Manager is held by another program\n");
    EXPECT_EQ(rig.Run({"--json", "devices"}), 0);
    EXPECT_EQ(rig.Json()["manager"],
              json::parse(R"({"name": "RaVUVE Manager", "state": "busy",
                              "message": "the RaVUVE Manager is held by another program"})"));
    EXPECT_EQ(rig.Json()["k17"]["state"], "connected");
    holder.Close();
    EXPECT_EQ(rig.Run({"readers"}), 0);
}

// Two programs on the VE-K17 would cross their requests and replies: the second finds it busy.
TEST(BusyDevice, AK17HeldElsewhereIsBusyNotAbsent)
{
    CliRig rig;
    VeK17 holder(kK17VendorId, kK17ProductId, TraceSink, rig.Installation.Hid());
    ASSERT_TRUE(holder.Open());
    EXPECT_EQ(rig.Run({"k17", "config", "--enter", "off"}), 4);
    EXPECT_EQ(rig.Err.str(), "ravuve-cli: the VE-K17 is held by another program\n");
    EXPECT_EQ(rig.Run({"--json", "devices"}), 0);
    EXPECT_EQ(rig.Json()["k17"], json::parse(R"({"name": "VE-K17", "state": "busy",
                                                 "message": "the VE-K17 is held by another program"})"));
    holder.Close();
    EXPECT_EQ(rig.Run({"k17", "config", "--enter", "off"}), 0);
}

TEST(AbsentDevice, DevicesSaysSoAndSucceeds)
{
    CliRig rig;
    rig.Bench().SetK17Plugged(BenchInstallation::kFirst, false);
    EXPECT_EQ(rig.Run({"devices"}), 0);
    EXPECT_EQ(CliRig::Lines(rig.Out).at(2), "VE-K17          absent");
}

TEST(TraceFile, ThatCannotBeWrittenStopsTheRunBeforeAnyDevice)
{
    CliRig rig;
    rig.TraceWritable = false;
    EXPECT_EQ(rig.Run({"--trace", "/no/such/dir/trace.txt", "readers"}), 1);
    EXPECT_EQ(rig.Err.str(), "ravuve-cli: cannot write the trace file /no/such/dir/trace.txt\n");
    EXPECT_EQ(rig.Manager().NoOpCount(), 0);
}

// The real back ends carry the images of the build for the real devices, never a stand-in.
TEST(Firmware, NoStandInIsOfferedToARealDevice)
{
    RealInstallation real;
    EXPECT_EQ(&real.Firmware(), &StoredFirmware());
    for (const auto& standIn : StandInFirmwareImages()) {
        const uint16_t type = static_cast<uint16_t>((standIn[0] << 8) | standIn[1]);
        const uint8_t* carried = real.Firmware().FindImage(type);
        EXPECT_TRUE(carried == nullptr || !std::equal(standIn.begin(), standIn.end(), carried)) << type;
    }
    CliRig simulated;
    EXPECT_NE(simulated.Installation.Firmware().FindImage(0x003F), nullptr);
}

}  // namespace
