// watch: the events of the readers and the changes of the list, one record each, until the
// count, the time or an interruption ends it.
#include "CliRig.h"

#include "sim/installation/ReaderModels.h"
#include "sim/usb/SimManager.h"

namespace {

using nlohmann::json;

// Scripts the bus by poll step: a card and a PIN, then a status report, then a new reader.
void ScriptEvents(CliRig& rig)
{
    rig.Interrupted = [&rig, step = 0]() mutable {
        SimManager& manager = rig.Manager();
        switch (++step) {
        case 1:
            manager.PushCard(rig.Reader(CliRig::kVeH63), {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF});
            manager.PushPin(rig.Reader(CliRig::kVeH66), "1234");
            break;
        case 2:
            manager.PushStatus(rig.Reader(CliRig::kVeH66), 0x01, 0x02);
            break;
        case 3:
            rig.Bench().AddReader(ReaderModelOf(0x0146), 3000, 1, 9);
            break;
        default:
            break;
        }
        return false;
    };
}

TEST(Watch, WritesOneJsonLinePerEvent)
{
    CliRig rig;
    ScriptEvents(rig);
    EXPECT_EQ(rig.Run({"watch", "--json", "--count", "4"}), 0) << rig.Err.str();
    const std::vector<std::string> lines = CliRig::Lines(rig.Out);
    ASSERT_EQ(lines.size(), 5u) << rig.Out.str();
    std::vector<json> records;
    for (const std::string& line : lines) {
        records.push_back(json::parse(line));
        records.back().erase("at");
    }
    EXPECT_EQ(records[0]["event"], "watching");
    EXPECT_EQ(records[0]["manager"]["nr"], 4609);
    EXPECT_EQ(records[1], json::parse(R"({"event": "card", "reader": {"nr": 1001, "type": 63, "model": "VE-H63"},
                                          "number": "0123456789ABCDEF"})"));
    EXPECT_EQ(records[2], json::parse(R"({"event": "pin", "reader": {"nr": 1002, "type": 66, "model": "VE-H66"},
                                          "pin": "1234"})"));
    // VE-H66 has tamper input 1 only.
    EXPECT_EQ(records[3], json::parse(R"({"event": "status", "reader": {"nr": 1002, "type": 66, "model": "VE-H66"},
                                          "power": "fault", "tamper1": "active", "tamper2": null})"));
    EXPECT_EQ(records[4]["event"], "reader-joined");
    EXPECT_EQ(records[4]["reader"]["nr"], 3000);
    EXPECT_EQ(records[4]["reader"]["model"], "VE-F26");
}

TEST(Watch, WritesOneTextLinePerEvent)
{
    CliRig rig;
    ScriptEvents(rig);
    EXPECT_EQ(rig.Run({"watch", "--count", "4"}), 0) << rig.Err.str();
    const std::vector<std::string> lines = CliRig::Lines(rig.Out);
    ASSERT_EQ(lines.size(), 5u) << rig.Out.str();
    // Each line begins with the time, 24 characters and two blanks.
    std::vector<std::string> events;
    for (const std::string& line : lines)
        events.push_back(line.substr(26));
    EXPECT_EQ(events, (std::vector<std::string>{
                          "watching RaVUVE Manager Nr 4609, Soft 2, bus 57600 baud (Ctrl-C ends)",
                          "card            VE-H63 1001  0123456789ABCDEF",
                          "pin             VE-H66 1002  1234",
                          "status          VE-H66 1002  power fault, tamper1 active",
                          "reader-joined   VE-F26 3000  Soft 1, address 9, online",
                      }));
    EXPECT_EQ(lines[1].substr(0, 20), "2024-01-01T00:00:00.");
}

// A PIN is the reader's text: on a terminal its control characters could move the cursor.
TEST(Watch, ControlCharactersOfAPinDoNotReachTheTerminal)
{
    CliRig rig;
    rig.Interrupted = [&rig] {
        rig.Manager().PushPin(rig.Reader(CliRig::kVeH63), "\x1B[2J");
        return false;
    };
    EXPECT_EQ(rig.Run({"watch", "--count", "1"}), 0);
    EXPECT_EQ(CliRig::Lines(rig.Out).at(1).substr(26), "pin             VE-H63 1001  ?[2J");
    EXPECT_EQ(rig.Run({"watch", "--json", "--count", "1"}), 0);
    EXPECT_EQ(json::parse(CliRig::Lines(rig.Out).at(1))["pin"], "\x1B[2J");
}

TEST(Watch, EndsAfterItsTimeOrAtAnInterruption)
{
    CliRig rig;
    EXPECT_EQ(rig.Run({"watch", "--seconds", "3"}), 0);
    EXPECT_EQ(CliRig::Lines(rig.Out).size(), 1u);
    EXPECT_GE(rig.Clock.ElapsedMs(), 3000u);
    EXPECT_LT(rig.Clock.ElapsedMs(), 4000u);

    int steps = 0;
    rig.Interrupted = [&steps] { return ++steps == 5; };
    EXPECT_EQ(rig.Run({"watch"}), 0);
    EXPECT_EQ(steps, 5);
}

TEST(Watch, ALostManagerEndsItWithALinkFailure)
{
    CliRig rig;
    rig.Interrupted = [&rig] {
        rig.Bench().SetManagerPlugged(BenchInstallation::kFirst, false);
        return false;
    };
    EXPECT_EQ(rig.Run({"watch"}), 5);
    EXPECT_EQ(rig.Err.str().rfind("ravuve-cli: the link to the RaVUVE Manager failed (", 0), 0u) << rig.Err.str();
}

}  // namespace
