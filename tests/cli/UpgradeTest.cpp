// upgrade through the simulated installation: the window's procedures with their progress on
// standard error, and the version the device runs afterwards.
#include "CliRig.h"

#include "sim/hid/SimK17.h"
#include "sim/usb/SimManager.h"

namespace {

using nlohmann::json;

TEST(Upgrade, ManagerShowsItsProgressAndRunsTheNewVersion)
{
    CliRig rig;
    DevIdent older = rig.Manager().Ident();
    older.Soft = 1;
    rig.Manager().SetIdent(older);
    EXPECT_EQ(rig.Run({"upgrade", "manager"}), 0) << rig.Err.str();
    EXPECT_EQ(rig.Out.str(), "RaVUVE Manager: upgraded from Soft 1, now runs Soft 2\n");
    EXPECT_EQ(rig.Manager().Ident().Soft, 2);
    EXPECT_EQ(rig.Manager().Restarts(), 1);
    // Plain lines, as standard error is no terminal: one as the progress passes each tenth.
    EXPECT_EQ(CliRig::Lines(rig.Err),
              (std::vector<std::string>{"upgrade: RaVUVE Manager, Soft: 1 to version 2", "progress 0 %",
                                        "progress 10 %", "progress 20 %", "progress 30 %", "progress 41 %",
                                        "progress 50 %", "progress 60 %", "progress 70 %", "progress 80 %",
                                        "progress 90 %", "progress 100 %"}));
}

TEST(Upgrade, OnATerminalTheProgressIsABar)
{
    CliRig rig;
    rig.ErrIsTerminal = true;
    DevIdent older = rig.Bench().K17(BenchInstallation::kFirst).Ident();
    older.Soft = 1;
    rig.Bench().K17(BenchInstallation::kFirst).SetIdent(older);
    EXPECT_EQ(rig.Run({"--json", "upgrade", "k17"}), 0) << rig.Err.str();
    const json document = rig.Json();
    EXPECT_EQ(document["result"], "upgraded");
    EXPECT_EQ(document["from"], 1);
    EXPECT_EQ(document["to"], 2);
    EXPECT_EQ(document["device"]["soft"], 2);
    const std::string err = rig.Err.str();
    EXPECT_EQ(err.rfind("upgrade: Czytnik klawiaturowy VE-K17, Soft: 1 to version 2\n\r[", 0), 0u) << err;
    EXPECT_NE(err.find("\r[" + std::string(40, '#') + "] 100 %\n"), std::string::npos) << err;
}

TEST(Upgrade, ReaderIsUpgradedAndListedAgainWithItsNewVersion)
{
    CliRig rig;
    rig.Reader(CliRig::kVeH63).SetSoft(1);
    EXPECT_EQ(rig.Run({"upgrade", "reader", "1001"}), 0) << rig.Err.str();
    EXPECT_EQ(rig.Out.str(),
              "Nr    Model   Result    From  To  Soft now\n"
              "1001  VE-H63  upgraded  1     2   2\n");
    EXPECT_EQ(rig.Reader(CliRig::kVeH63).Ident().Soft, 2);
    EXPECT_EQ(CliRig::Lines(rig.Err).front(), "upgrade: Czytnik VE-H63 Nr: 1001, Soft: 1 to version 2");
    EXPECT_EQ(CliRig::Lines(rig.Err).back(), "progress 100 %");
}

// The pass over every reader: each outcome, the worst one deciding the exit.
TEST(Upgrade, ThePassReportsEveryReader)
{
    CliRig rig;
    rig.Reader(CliRig::kVeH63).SetSoft(1);
    rig.Reader(CliRig::kVeH66).SetSoft(1);
    rig.Reader(CliRig::kVeH66).Faults().Refuse('u');
    EXPECT_EQ(rig.Run({"--json", "upgrade", "readers"}), 6);
    const json readers = rig.Json()["readers"];
    ASSERT_EQ(readers.size(), 6u);
    EXPECT_EQ(readers[0]["result"], "upgraded");
    EXPECT_EQ(readers[0]["now"]["soft"], 2);
    EXPECT_EQ(readers[1]["result"], "refused");
    EXPECT_EQ(readers[1]["now"]["soft"], 1);
    EXPECT_EQ(readers[2]["result"], "no-image");
    EXPECT_EQ(rig.Err.str().substr(rig.Err.str().rfind("ravuve-cli: ")), "ravuve-cli: VE-H66 1002 refused its firmware\n");
}

// As in the window, a reader that reports address 255 gets address 0 before any upgrade.
TEST(Upgrade, AReaderAtAddress255GetsAddressZeroFirst)
{
    CliRig rig;
    rig.Reader(CliRig::kVeF68).SetAddress(0xFF);
    rig.Reader(CliRig::kVeH63).SetSoft(1);
    EXPECT_EQ(rig.Run({"upgrade", "reader", "1001"}), 0) << rig.Err.str();
    EXPECT_EQ(rig.Reader(CliRig::kVeF68).Address(), 0);
    const auto& requests = rig.Reader(CliRig::kVeF68).Received();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().Letter, 'A');
    EXPECT_EQ(requests.front().Payload, std::vector<uint8_t>{0});
}

TEST(Upgrade, AnOfflineReaderWaits)
{
    CliRig rig;
    rig.Reader(CliRig::kVeH63).SetSoft(1);
    rig.Reader(CliRig::kVeH63).SetOnline(false);
    EXPECT_EQ(rig.Run({"upgrade", "reader", "1001"}), 6);
    EXPECT_EQ(rig.Err.str(), "ravuve-cli: VE-H63 1001 is not online; it is upgraded once it is\n");
    EXPECT_EQ(rig.Reader(CliRig::kVeH63).Ident().Soft, 1);
}

}  // namespace
