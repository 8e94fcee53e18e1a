// upgrade through the simulated installation: the window's procedures with their progress on
// standard error, and the version the device runs afterwards.
#include "CliRig.h"

#include "sim/hid/SimK17.h"
#include "sim/usb/SimManager.h"

#include <functional>

namespace {

using nlohmann::json;

// The manager and the K17 of the starting scene, each reporting Soft 1 below its image's 2.
void MakeOlder(CliRig& rig)
{
    DevIdent manager = rig.Manager().Ident();
    manager.Soft = 1;
    rig.Manager().SetIdent(manager);
    SimK17& k17 = rig.Bench().K17(BenchInstallation::kFirst);
    DevIdent reader = k17.Ident();
    reader.Soft = 1;
    k17.SetIdent(reader);
}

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
    EXPECT_EQ(rig.Err.str().substr(rig.Err.str().rfind("ravuve-cli: ")), "ravuve-cli: VE-H66 1002 refused its firmware: header: Brak ACK., rozk: u, status 1\n");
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

// A refusal by the manager or the K17 is the device's verdict (6), a failure of the link is
// not (5); either names the step and the link's reason, and the bar never shows 100 % for it.
TEST(Upgrade, AFailedUpgradeSaysWhyAndIsNoFullBar)
{
    struct Row {
        const char* What;
        const char* Target;
        std::function<void(CliRig&)> Fault;
        int Exit;
        const char* Result;
        std::string Message;
    };
    const Row rows[] = {
        {"manager refuses block 5", "manager", [](CliRig& rig) { rig.Manager().Firmware().RefuseBlock(5); }, 6,
         "refused", "the RaVUVE Manager refused its firmware: block 5: Brak ACK., rozk: Y"},
        {"K17 refuses the header", "k17", [](CliRig& rig) { rig.Bench().K17(BenchInstallation::kFirst).Refuse('Z'); },
         6, "refused", "the VE-K17 refused its firmware: header: Brak ACK., rozk: Z"},
        {"manager never answers block 0", "manager",
         [](CliRig& rig) { rig.Manager().Faults().Inject(SimFault::NoReply, 'Y', 2); }, 5, "failed",
         "the upgrade of the RaVUVE Manager failed: block 0: Brak odpowiedzi., rozk: Y"},
    };
    for (const Row& row : rows) {
        for (const bool terminal : {false, true}) {
            SCOPED_TRACE(std::string(row.What) + (terminal ? ", on a terminal" : ""));
            CliRig rig;
            rig.ErrIsTerminal = terminal;
            MakeOlder(rig);
            row.Fault(rig);
            EXPECT_EQ(rig.Run({"--json", "upgrade", row.Target}), row.Exit);
            const json document = rig.Json();
            ASSERT_TRUE(document.contains("reason")) << document.dump();
            EXPECT_EQ(document["result"], row.Result);
            EXPECT_EQ(document["reason"], row.Message.substr(row.Message.find(": ") + 2));
            const std::string err = rig.Err.str();
            EXPECT_EQ(err.substr(err.rfind("ravuve-cli: ")), "ravuve-cli: " + row.Message + "\n");
            EXPECT_EQ(err.find("100 %"), std::string::npos) << err;
        }
    }
}

// The reply to the final table entry lost while the device took it and restarted: the device
// found again with the new version completes the upgrade.
TEST(Upgrade, ALostLastReplyOfADeviceThatTookItIsAnUpgrade)
{
    struct Row {
        const char* Target;
        std::function<void(CliRig&)> Fault;
        std::string Text;
    };
    const Row rows[] = {
        {"manager", [](CliRig& rig) { rig.Manager().Faults().Inject(SimFault::BadCrc, 'y'); },
         "RaVUVE Manager: upgraded from Soft 1, now runs Soft 2\n"},
        {"k17",
         [](CliRig& rig) {
             rig.Bench().K17(BenchInstallation::kFirst).FaultReplyTo('y', SimK17::ReplyFault::BadCrc);
         },
         "VE-K17: upgraded from Soft 1, now runs Soft 2\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Target);
        CliRig rig;
        MakeOlder(rig);
        row.Fault(rig);
        EXPECT_EQ(rig.Run({"upgrade", row.Target}), 0) << rig.Err.str();
        EXPECT_EQ(rig.Out.str(), row.Text);
        EXPECT_EQ(CliRig::Lines(rig.Err).back(), "progress 100 %");
    }
}

}  // namespace
