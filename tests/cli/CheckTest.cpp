// check on the simulated installation: each commissioning check passes on a sound site and
// fails, or warns, on a scene made to break it; the exit tells a script which.
#include "CliRig.h"
#include "trace/TempDirectory.h"

#include <optional>
#include <set>
#include <sstream>

namespace {

using nlohmann::json;

// A sound site: the manager and three readers at 57600 baud, each with an address of its own,
// current firmware where an image is carried (types 63 and 66), a supply well within limits.
json SoundSite()
{
    return json::parse(R"({
      "manager": {"bus_speed": 57600},
      "k17": true,
      "readers": [
        {"model": "VE-H63", "nr": 1001, "soft": 2, "address": 1,
         "supply": {"voltage_mv": 12300, "ripple_mv": 40, "max_ripple_mv": 90}},
        {"model": "VE-H66", "nr": 1002, "soft": 2, "address": 2,
         "supply": {"voltage_mv": 12050, "ripple_mv": 30, "max_ripple_mv": 70}},
        {"model": "QOR-H162", "nr": 2040, "soft": 5, "address": 3,
         "supply": {"voltage_mv": 11870, "ripple_mv": 60, "max_ripple_mv": 120}}
      ]})");
}

// One check of a run: the one named, of the reader numbered (0 for the manager and the K17).
std::optional<json> Found(const json& document, const std::string& name, int nr)
{
    for (const json& check : document["checks"])
        if (check["check"] == name && (check["reader"].is_null() ? nr == 0 : check["reader"]["nr"] == nr))
            return check;
    return std::nullopt;
}

struct CheckCase {
    const char* Name;
    const char* Check;
    int Nr;                                   // the reader concerned, 0 for the manager and the K17
    std::function<void(json& scene)> Break;  // what the scene does wrong
    std::vector<std::string> Options;         // of check
    const char* Result;                       // of the check broken
    json Seen;
};
void PrintTo(const CheckCase& row, std::ostream* out) { *out << row.Name; }

class SiteCheck : public testing::TestWithParam<CheckCase> {
protected:
    // Runs check --json on the scene; returns its exit.
    int RunCheck(const json& scene, const std::vector<std::string>& options)
    {
        const std::string path = Directory.Path("scene.json");
        TempDirectory::Put(path, scene.dump());
        std::vector<std::string> arguments = {"--simulated", "--scene", path, "--json", "check"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const int exit = Rig.Run(arguments);
        Document = Rig.Json();
        return exit;
    }

    TempDirectory Directory;
    CliRig Rig;
    json Document;
};

TEST_P(SiteCheck, PassesOnTheSoundSiteAndNotOnTheBrokenOne)
{
    const CheckCase& row = GetParam();
    ASSERT_EQ(RunCheck(SoundSite(), row.Options), 0) << Rig.Err.str();
    EXPECT_EQ(Document["result"], "pass");
    const std::optional<json> sound = Found(Document, row.Check, row.Nr);
    ASSERT_TRUE(sound) << Document.dump();
    EXPECT_EQ((*sound)["result"], "pass");

    json broken = SoundSite();
    row.Break(broken);
    const bool fails = std::string(row.Result) == "fail";
    EXPECT_EQ(RunCheck(broken, row.Options), fails ? 9 : 0) << Rig.Err.str();
    EXPECT_EQ(Document["result"], row.Result);
    const std::optional<json> seen = Found(Document, row.Check, row.Nr);
    ASSERT_TRUE(seen) << Document.dump();
    EXPECT_EQ((*seen)["result"], row.Result);
    EXPECT_EQ((*seen)["value"], row.Seen);
    // No other check is off (the same check of another reader may share the fault: two
    // readers share an address).
    for (const json& check : Document["checks"]) {
        if (check["check"] != row.Check) {
            EXPECT_EQ(check["result"], "pass") << check.dump();
        }
    }
    if (fails) {
        EXPECT_EQ(Document["error"]["kind"], "check-failed");
    }
}

void Reader(json& scene, int which, const char* key, json value) { scene["readers"][which][key] = std::move(value); }
void Supply(json& scene, int which, const char* key, int mv) { scene["readers"][which]["supply"][key] = mv; }

INSTANTIATE_TEST_SUITE_P(
    Simulated, SiteCheck,
    testing::Values(
        CheckCase{"manager firmware out of date", "manager-firmware", 0,
                  [](json& s) { s["manager"]["soft"] = 1; }, {}, "fail", 1},
        CheckCase{"reader offline", "reader-online", 1002, [](json& s) { Reader(s, 1, "online", false); }, {},
                  "fail", false},
        CheckCase{"reader without an address", "reader-address", 2040, [](json& s) { Reader(s, 2, "address", 0); },
                  {}, "fail", 0},
        CheckCase{"reader at the broadcast address", "reader-address", 2040,
                  [](json& s) { Reader(s, 2, "address", 255); }, {}, "fail", 255},
        CheckCase{"two readers share an address", "address-unique", 1001,
                  [](json& s) { Reader(s, 1, "address", 1); }, {}, "fail", 1},
        CheckCase{"reader at another bus speed", "reader-bus-speed", 1001,
                  [](json& s) { Reader(s, 0, "bus_speed", 19200); }, {}, "fail", 19200},
        CheckCase{"reader firmware out of date", "reader-firmware", 1002, [](json& s) { Reader(s, 1, "soft", 1); },
                  {}, "fail", 1},
        CheckCase{"supply too low", "supply-voltage", 1001, [](json& s) { Supply(s, 0, "voltage_mv", 10990); }, {},
                  "fail", 10990},
        CheckCase{"supply too high", "supply-voltage", 1001, [](json& s) { Supply(s, 0, "voltage_mv", 14010); }, {},
                  "fail", 14010},
        CheckCase{"supply below the limit given", "supply-voltage", 2040,
                  [](json& s) { Supply(s, 2, "voltage_mv", 11490); }, {"--min-voltage", "11500"}, "fail", 11490},
        CheckCase{"ripple too large", "supply-ripple", 1002, [](json& s) {
                      Supply(s, 1, "ripple_mv", 210);
                      Supply(s, 1, "max_ripple_mv", 210);
                  },
                  {}, "fail", 210},
        CheckCase{"a ripple seen above the limit is a warning", "supply-ripple", 1002,
                  [](json& s) { Supply(s, 1, "max_ripple_mv", 250); }, {}, "warning", 30},
        CheckCase{"the VE-K17 asked for is absent", "k17-present", 0, [](json& s) { s["k17"] = false; }, {"--k17"},
                  "fail", "absent"}));

TEST(Check, AnAbsentManagerIsTheOneCheckThatFails)
{
    TempDirectory directory;
    const std::string path = directory.Path("scene.json");
    TempDirectory::Put(path, R"({"manager": null})");
    CliRig rig;
    EXPECT_EQ(rig.Run({"--simulated", "--scene", path, "--json", "check"}), 9);
    const json document = rig.Json();
    ASSERT_EQ(document["checks"].size(), 1u);
    EXPECT_EQ(document["checks"][0]["check"], "manager-present");
    EXPECT_EQ(document["checks"][0]["result"], "fail");
    EXPECT_EQ(document["checks"][0]["value"], "absent");
    EXPECT_EQ(rig.Err.str(), "ravuve-cli: the site failed 1 of its 1 checks\n");
}

TEST(Check, TheVeK17IsCheckedOnlyWhenAskedFor)
{
    TempDirectory directory;
    const std::string path = directory.Path("scene.json");
    json scene = SoundSite();
    scene["k17"] = false;
    TempDirectory::Put(path, scene.dump());
    CliRig rig;
    EXPECT_EQ(rig.Run({"--simulated", "--scene", path, "--json", "check"}), 0) << rig.Err.str();
    EXPECT_FALSE(Found(rig.Json(), "k17-present", 0));
}

// check asks the devices only what a connection asks (identity, 'n', the clock) and the reader
// list: no setting, no pass-through, no upgrade. A reader at address 255 keeps it, where the
// window would give it 0.
TEST(Check, OnlyReads)
{
    CliRig rig;
    rig.Reader(CliRig::kVeF68).SetAddress(255);
    EXPECT_EQ(rig.Run({"--trace", "check.trace", "check", "--k17"}), 9);
    EXPECT_EQ(rig.Reader(CliRig::kVeF68).Address(), 255);
    EXPECT_EQ(rig.Err.str(), "ravuve-cli: the site failed 2 of its 38 checks\n");
    const std::set<std::string> reads = {"4D:M", "6E:n", "74:t", "4E:N"};
    size_t requests = 0;
    for (const std::string& line : CliRig::Lines(rig.Trace)) {
        std::istringstream fields(line);
        std::string time, link, direction, command;
        fields >> time >> link >> direction >> command;
        if (direction != "out")
            continue;
        ++requests;
        EXPECT_TRUE(reads.contains(command)) << line;
    }
    EXPECT_GT(requests, 0u);
}

TEST(Check, TheTextNamesEachFailureAndTheVerdict)
{
    CliRig rig;
    EXPECT_EQ(rig.Run({"--simulated", "check"}), 9);
    const std::vector<std::string> lines = CliRig::Lines(rig.Out);
    EXPECT_EQ(lines.front(), "Result  Check             Reader         Seen");
    EXPECT_NE(rig.Out.str().find("fail    reader-online     VE-N61 310     VE-N61 310 is offline\n"), std::string::npos);
    EXPECT_NE(rig.Out.str().find("fail    reader-address    VE-F68 77      VE-F68 77 has no address (0)\n"),
              std::string::npos);
    EXPECT_EQ(lines.back(), "site: fail (35 passed, 0 warnings, 2 failed)");
}

struct LimitCase {
    std::vector<std::string> Arguments;
    const char* Error;
};
void PrintTo(const LimitCase& row, std::ostream* out) { *out << row.Arguments.back(); }
class CheckLimit : public testing::TestWithParam<LimitCase> {};

TEST_P(CheckLimit, IsADecimalNumberInRange)
{
    CliRig rig;
    std::vector<std::string> arguments = {"check"};
    arguments.insert(arguments.end(), GetParam().Arguments.begin(), GetParam().Arguments.end());
    EXPECT_EQ(rig.Run(arguments), 2);
    EXPECT_EQ(rig.Err.str(), std::string("ravuve-cli: ") + GetParam().Error + "; see ravuve-cli --help\n");
}

INSTANTIATE_TEST_SUITE_P(
    Options, CheckLimit,
    testing::Values(
        LimitCase{{"--max-ripple", "0x10"}, "--max-ripple: \"0x10\" is not a decimal number (digits only)"},
        LimitCase{{"--min-voltage", "12.5"}, "--min-voltage: \"12.5\" is not a decimal number (digits only)"},
        LimitCase{{"--max-voltage", "700000"}, "--max-voltage: Value 700000 not in range 0 to 655350"},
        LimitCase{{"--min-voltage", "13000", "--max-voltage", "12000"}, "--min-voltage: is above --max-voltage"}));

}  // namespace
