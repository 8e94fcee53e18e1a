// Each command's text and JSON on the simulated installation's starting scene.
#include "CliRig.h"

#include "sim/installation/ReaderModels.h"
#include "sim/usb/SimManager.h"

namespace {

using nlohmann::json;

struct TextCase {
    const char* Name;
    std::vector<std::string> Arguments;
    const char* Expected;
};
void PrintTo(const TextCase& row, std::ostream* out) { *out << row.Name; }

class CommandText : public testing::TestWithParam<TextCase> {};

TEST_P(CommandText, IsAlignedTextForPeople)
{
    CliRig rig;
    EXPECT_EQ(rig.Run(GetParam().Arguments), 0) << rig.Err.str();
    EXPECT_EQ(rig.Out.str(), GetParam().Expected);
    EXPECT_EQ(rig.Err.str(), "");
}

INSTANTIATE_TEST_SUITE_P(
    StartingScene, CommandText,
    testing::Values(
        TextCase{"devices", {"--simulated", "devices"},
                 "Device          State      Nr    Type  Soft  Serial  Bus speed  Image\n"
                 "RaVUVE Manager  connected  4609  63    2     1201    57600      v2 (current)\n"
                 "VE-K17          connected  1717  66    2     -       -          v2 (current)\n"},
        TextCase{"readers", {"readers"},
                 "RaVUVE Manager Nr 4609, Soft 2, bus 57600 baud\n"
                 "Nr    Model     Soft  Baud   Addr  Online  Supply   Ripple  Max     Options  Image\n"
                 "1001  VE-H63    2     57600  1     yes     12.30 V  40 mV   90 mV   -        v2 (current)\n"
                 "1002  VE-H66    2     57600  2     yes     12.05 V  30 mV   70 mV   -        v2 (current)\n"
                 "2040  QOR-H162  5     57600  3     yes     11.87 V  60 mV   120 mV  -        -\n"
                 "310   VE-N61    3     57600  4     no      11.96 V  50 mV   80 mV   -        -\n"
                 "77    VE-F68    1     57600  0     yes     12.11 V  20 mV   50 mV   -        -\n"
                 "35    VE-G64    4     57600  6     yes     12.24 V  40 mV   100 mV  -        -\n"},
        TextCase{"set-speed", {"set-speed", "19200"}, "RaVUVE Manager Nr 4609, Soft 2, bus 19200 baud\n"},
        TextCase{"set-address", {"set-address", "77", "7"}, "VE-F68 77: Soft 1, address 7, online, options -\n"},
        TextCase{"set-address 0", {"set-address", "1001", "0"},
                 "note: address 0 marks the reader as having no address yet\n"
                 "VE-H63 1001: Soft 2, address 0, online, options -\n"},
        TextCase{"options read", {"options", "1002"}, "VE-H66 1002: Soft 2, address 2, online, options -\n"},
        TextCase{"options written", {"options", "1002:VE-H66", "--pin-whole", "on", "--vure", "on"},
                 "VE-H66 1002: Soft 2, address 2, online, options pin-whole,vure\n"},
        TextCase{"options of all", {"options", "--all", "--pin-whole", "off", "--star-clears", "on", "--vure", "off"},
                 "VE-H63 1001: Soft 2, address 1, online, options star-clears\n"
                 "VE-H66 1002: Soft 2, address 2, online, options star-clears\n"
                 "QOR-H162 2040: Soft 5, address 3, online, options star-clears\n"
                 "VE-N61 310: Soft 3, address 4, offline, options -\n"
                 "VE-F68 77: Soft 1, address 0, online, options star-clears\n"
                 "VE-G64 35: Soft 4, address 6, online, options star-clears\n"},
        TextCase{"g35", {"g35", "35"},
                 "VE-G64 35: activity time 4 s, reader 1 both, reader 2 both\n"
                 "  reader 1: VE-H60 36, Soft 3\n"
                 "  reader 2: VE-H60 37, Soft 3\n"},
        TextCase{"g35 written", {"g35", "35", "--time", "8", "--reader1", "outputs", "--reader2", "inputs"},
                 "VE-G64 35: activity time 8 s, reader 1 outputs, reader 2 inputs\n"
                 "  reader 1: VE-H60 36, Soft 3\n"
                 "  reader 2: VE-H60 37, Soft 3\n"},
        TextCase{"show", {"show", "1001"}, "VE-H63 1001 shows itself\n"},
        TextCase{"k17 config", {"k17", "config", "--prefix", "#", "--suffix", ":"},
                 "VE-K17 Nr 1717, Soft 2 accepted: prefix #, VuRe prefix none, suffix :, VuRe off, Enter on\n"
                 "(the VE-K17 cannot report the settings it holds: these are the ones it accepted)\n"},
        TextCase{"upgrade, nothing newer", {"upgrade", "manager"}, "RaVUVE Manager: up to date, Soft 2\n"}));

TEST(CommandJson, ReadersGivesTheManagerAndEveryReader)
{
    CliRig rig;
    ASSERT_EQ(rig.Run({"readers", "--json"}), 0);
    const json document = rig.Json();
    EXPECT_EQ(document["command"], "readers");
    EXPECT_EQ(document["manager"], json::parse(R"({"name": "RaVUVE Manager", "nr": 4609, "type": 63, "soft": 2,
        "serial": "1201", "bus_speed": 57600, "image": {"version": 2, "newer": false}})"));
    ASSERT_EQ(document["readers"].size(), 6u);
    EXPECT_EQ(document["readers"][0], json::parse(R"({"nr": 1001, "type": 63, "model": "VE-H63", "soft": 2,
        "bus_speed": 57600, "address": 1, "online": true, "g35": false,
        "supply": {"voltage_mv": 12300, "ripple_mv": 40, "max_ripple_mv": 90},
        "options": {"pin_whole": false, "star_clears": false, "vure": false},
        "image": {"version": 2, "newer": false}})"));
    EXPECT_EQ(document["readers"][3]["online"], false);
    EXPECT_EQ(document["readers"][5]["g35"], true);
    EXPECT_EQ(document["readers"][5]["image"], nullptr);
}

// One object per command, on one line; the parts every script relies on.
TEST(CommandJson, EachCommandWritesOneObject)
{
    struct Row {
        std::vector<std::string> Arguments;
        const char* Expected;  // the object, but for the device records it names
    };
    const Row rows[] = {
        {{"devices"}, R"({"command": "devices"})"},
        {{"set-speed", "115200"}, R"({"command": "set-speed", "requested": 115200})"},
        {{"set-address", "77", "9"}, R"({"command": "set-address", "requested": 9})"},
        {{"options", "1001", "--star-clears", "on"},
         R"({"command": "options", "requested": {"pin_whole": false, "star_clears": true, "vure": false}})"},
        {{"g35", "35", "--time", "64"},
         R"({"command": "g35", "requested": {"time_s": 64, "reader1": "both", "reader2": "both"},
             "settings": {"time_s": 64, "reader1": "both", "reader2": "both"},
             "attached": [{"nr": 36, "type": 60, "model": "VE-H60", "soft": 3},
                          {"nr": 37, "type": 60, "model": "VE-H60", "soft": 3}]})"},
        {{"show", "2040"}, R"({"command": "show"})"},
        {{"k17", "config", "--vure", "on", "--vure-prefix", "space", "--enter", "off"},
         R"({"command": "k17-config",
             "accepted": {"prefix": "none", "vure_prefix": "space", "suffix": "none", "vure": true, "enter": false},
             "record": "0020000000000000002C000000000000"})"},
        {{"upgrade", "readers"}, R"({"command": "upgrade", "target": "readers"})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Arguments.front());
        CliRig rig;
        std::vector<std::string> arguments = row.Arguments;
        arguments.push_back("--json");
        ASSERT_EQ(rig.Run(arguments), 0) << rig.Err.str();
        ASSERT_EQ(CliRig::Lines(rig.Out).size(), 1u);
        json document = rig.Json();
        for (const char* record : {"manager", "k17", "reader", "readers"})
            if (document.contains(record) && !json::parse(row.Expected).contains(record))
                document.erase(record);
        EXPECT_EQ(document, json::parse(row.Expected));
    }
}

TEST(CommandJson, ReadBackShowsWhatTheDeviceNowHolds)
{
    CliRig rig;
    ASSERT_EQ(rig.Run({"--json", "set-address", "77", "9"}), 0);
    EXPECT_EQ(rig.Json()["reader"]["address"], 9);
    EXPECT_EQ(rig.Reader(CliRig::kVeF68).Address(), 9);
    ASSERT_EQ(rig.Run({"--json", "set-speed", "115200"}), 0);
    EXPECT_EQ(rig.Json()["manager"]["bus_speed"], 115200);
    ASSERT_EQ(rig.Run({"--json", "options", "1001", "--star-clears", "on"}), 0);
    EXPECT_EQ(rig.Json()["readers"][0]["options"]["star_clears"], true);
    EXPECT_EQ(rig.Reader(CliRig::kVeH63).Options()[0], 0x04);
    // --all writes the online readers only, and says which.
    ASSERT_EQ(rig.Run({"--json", "options", "--all", "--pin-whole", "on", "--star-clears", "off", "--vure", "off"}), 0);
    const json readers = rig.Json()["readers"];
    EXPECT_EQ(readers[CliRig::kVeN61]["written"], false);
    EXPECT_EQ(readers[CliRig::kVeN61]["options"]["pin_whole"], false);
    EXPECT_EQ(readers[CliRig::kVeH63]["written"], true);
    EXPECT_EQ(readers[CliRig::kVeH63]["options"], json::parse(R"({"pin_whole": true, "star_clears": false, "vure": false})"));
}

// A write to all with refusals: each reader's record and line say what became of it, and the
// exit is refused.
TEST(OptionsOfAll, SaysWhatBecameOfEachReader)
{
    CliRig rig;
    constexpr uint8_t kWritePage = 'C';
    rig.Reader(CliRig::kVeH66).Faults().Refuse(kWritePage, 1);
    rig.Reader(CliRig::kVeF68).Faults().Refuse(kWritePage, 3);
    const std::vector<std::string> arguments = {"options", "--all", "--pin-whole", "on", "--star-clears", "off",
                                                "--vure", "off"};
    EXPECT_EQ(rig.Run(arguments), 6);
    EXPECT_EQ(rig.Out.str(), "VE-H63 1001: Soft 2, address 1, online, options pin-whole\n"
                             "VE-H66 1002: Soft 2, address 2, online, options -; refused the options (status 1)\n"
                             "QOR-H162 2040: Soft 5, address 3, online, options pin-whole\n"
                             "VE-N61 310: Soft 3, address 4, offline, options -\n"
                             "VE-F68 77: Soft 1, address 0, online, options -; refused the options (status 3)\n"
                             "VE-G64 35: Soft 4, address 6, online, options pin-whole\n");
    EXPECT_EQ(rig.Err.str(), "ravuve-cli: some online readers refused the options\n");

    rig.Reader(CliRig::kVeH66).Faults().Refuse(kWritePage, 1);
    rig.Reader(CliRig::kVeF68).Faults().Refuse(kWritePage, 3);
    std::vector<std::string> jsonArguments = arguments;
    jsonArguments.push_back("--json");
    EXPECT_EQ(rig.Run(jsonArguments), 6);
    const json document = rig.Json();
    const auto outcome = [&document](size_t reader) {
        json record = document["readers"][reader];
        json kept = {{"written", record["written"]}, {"outcome", record["outcome"]}};
        if (record.contains("status"))
            kept["status"] = record["status"];
        return kept;
    };
    EXPECT_EQ(outcome(CliRig::kVeH63), json::parse(R"({"written": true, "outcome": "written"})"));
    EXPECT_EQ(outcome(CliRig::kVeH66), json::parse(R"({"written": false, "outcome": "refused", "status": 1})"));
    EXPECT_EQ(outcome(CliRig::kVeN61), json::parse(R"({"written": false, "outcome": "offline"})"));
    EXPECT_EQ(outcome(CliRig::kVeF68), json::parse(R"({"written": false, "outcome": "refused", "status": 3})"));
    EXPECT_EQ(document["error"]["exit"], 6);
}

// A link failure in the middle: the readers before it are written, the one it hit and the rest
// are said to be so, and the exit is the link failure's.
TEST(OptionsOfAll, ALinkFailureStopsTheRestAndIsTheExit)
{
    CliRig rig;
    rig.Bench().SetReaderSilent(rig.Reader(CliRig::kVeH66), true);
    EXPECT_EQ(rig.Run({"--json", "options", "--all", "--pin-whole", "on", "--star-clears", "off", "--vure", "off"}), 5);
    const json document = rig.Json();
    std::vector<std::string> outcomes;
    for (const json& reader : document["readers"])
        outcomes.push_back(reader["outcome"]);
    EXPECT_EQ(outcomes, (std::vector<std::string>{"written", "link-failure", "not-sent", "offline", "not-sent",
                                                  "not-sent"}));
    EXPECT_EQ(document["error"]["kind"], "link-failure");
    EXPECT_EQ(rig.Reader(CliRig::kVeH63).Options()[0], 0x02);
    EXPECT_EQ(rig.Reader(CliRig::kVeF68).Options(), (std::array<uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(rig.Err.str(), "ravuve-cli: the link to the RaVUVE Manager failed (Brak odpowiedzi., rozk: C)\n");
}

// A reader is named by its number; a type tells two apart that share one.
TEST(ReaderNames, TheTypeTellsReadersOfOneNumberApart)
{
    CliRig rig;
    ASSERT_NE(rig.Bench().AddReader(ReaderModelOf(0x0146), 1001, 1, 9), nullptr);
    EXPECT_EQ(rig.Run({"show", "1001"}), 2);
    EXPECT_EQ(rig.Err.str(), "ravuve-cli: two readers have the number 1001; name one with its type, as NR:TYPE\n");
    EXPECT_EQ(rig.Run({"show", "1001:ve-f26"}), 0);
    EXPECT_EQ(rig.Out.str(), "VE-F26 1001 shows itself\n");
    EXPECT_EQ(rig.Run({"show", "1001:0x003F"}), 0);
    EXPECT_EQ(rig.Out.str(), "VE-H63 1001 shows itself\n");
    EXPECT_EQ(rig.Reader(CliRig::kVeH63).ShowRequests(), 1);
    EXPECT_EQ(rig.Run({"show", "1001:VE-H66"}), 3);
}

}  // namespace
