// --scene FILE: the simulated installation as a scene file describes it, and with
// --keep-scene what a command changed written back for the next run.
#include "CliRig.h"
#include "SimulatedScene.h"
#include "trace/TempDirectory.h"

namespace {

using nlohmann::json;

TEST(Scene, SetsUpTheSimulatedInstallation)
{
    TempDirectory directory;
    const std::string path = directory.Path("scene.json");
    TempDirectory::Put(path, R"({"manager": {"soft": 1, "bus_speed": 19200}, "k17": false, "readers": [
        {"model": "VE-H66", "nr": 5, "soft": 1, "address": 9, "online": false,
         "supply": {"voltage_mv": 11500, "ripple_mv": 70, "max_ripple_mv": 150}},
        {"type": 326, "nr": 6, "address": 10, "bus_speed": 9600}]})");
    CliRig rig;
    ASSERT_EQ(rig.Run({"--simulated", "--scene", path, "--json", "readers"}), 0) << rig.Err.str();
    const json document = rig.Json();
    EXPECT_EQ(document["manager"]["soft"], 1);
    EXPECT_EQ(document["manager"]["bus_speed"], 19200);
    ASSERT_EQ(document["readers"].size(), 2u);
    EXPECT_EQ(document["readers"][0],
              json::parse(R"({"nr":5,"type":66,"model":"VE-H66","soft":1,"bus_speed":19200,"address":9,"online":false,
                 "g35":false,"supply":{"voltage_mv":11500,"ripple_mv":70,"max_ripple_mv":150},
                 "options":{"pin_whole":false,"star_clears":false,"vure":false},"image":{"version":2,"newer":true}})"));
    EXPECT_EQ(document["readers"][1]["model"], "VE-F26");
    EXPECT_EQ(document["readers"][1]["bus_speed"], 9600);
    EXPECT_EQ(rig.Run({"--simulated", "--scene", path, "devices"}), 0);
    EXPECT_NE(rig.Out.str().find("VE-K17          absent"), std::string::npos) << rig.Out.str();
}

TEST(Scene, KeepsWhatTheCommandChanged)
{
    TempDirectory directory;
    const std::string path = directory.Path("scene.json");
    TempDirectory::Put(path, R"({"readers": [{"model": "VE-H63", "nr": 1001, "soft": 1, "address": 1}]})");
    CliRig rig;
    ASSERT_EQ(rig.Run({"--simulated", "--scene", path, "--keep-scene", "upgrade", "readers"}), 0) << rig.Err.str();
    const SimulatedScene kept = ParseScene(TempDirectory::Content(path));
    ASSERT_EQ(kept.Readers.size(), 1u);
    EXPECT_EQ(kept.Readers[0].Soft, 2);
    EXPECT_EQ(kept.Readers[0].SupplyU, 1200);

    CliRig next;
    ASSERT_EQ(next.Run({"--simulated", "--scene", path, "--json", "upgrade", "readers"}), 0) << next.Err.str();
    EXPECT_EQ(next.Json()["readers"][0]["result"], "up-to-date");
}

TEST(Scene, TheTextReadsBackAsTheSameScene)
{
    SimulatedScene scene;
    scene.ManagerSoft = 3;
    scene.BusSpeed = 1152;
    scene.K17Plugged = false;
    scene.Readers.push_back({0x003F, 1001, 2, 7, false, 96, 1230, 4, 9});
    const SimulatedScene again = ParseScene(SceneText(scene));
    EXPECT_EQ(again.ManagerSoft, 3);
    EXPECT_EQ(again.BusSpeed, 1152);
    EXPECT_FALSE(again.K17Plugged);
    ASSERT_EQ(again.Readers.size(), 1u);
    EXPECT_EQ(again.Readers[0].Type, 0x003F);
    EXPECT_EQ(again.Readers[0].Address, 7);
    EXPECT_FALSE(again.Readers[0].Online);
    EXPECT_EQ(again.Readers[0].BusSpeed, 96);
    EXPECT_EQ(again.Readers[0].SupplyU, 1230);
    EXPECT_EQ(again.Readers[0].SupplyMaxUpp, 9);
}

struct BadScene {
    const char* Text;
    const char* Message;
};
void PrintTo(const BadScene& row, std::ostream* out) { *out << row.Text; }
class SceneRefused : public testing::TestWithParam<BadScene> {};

TEST_P(SceneRefused, NamesWhatIsWrong)
{
    TempDirectory directory;
    const std::string path = directory.Path("scene.json");
    TempDirectory::Put(path, GetParam().Text);
    CliRig rig;
    EXPECT_EQ(rig.Run({"--simulated", "--scene", path, "readers"}), 1);
    EXPECT_EQ(rig.Err.str(), "ravuve-cli: the scene " + path + " cannot be used: " + GetParam().Message + "\n");
    EXPECT_EQ(rig.Out.str(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Files, SceneRefused,
    testing::Values(
        BadScene{"[]", "the scene is no JSON object"}, BadScene{"{\"readers\": [", "the scene is no JSON object"},
        BadScene{R"({"manager": 3})", "\"manager\" is to be an object or null"},
        BadScene{R"({"manager": {"bus_speed": 1200}})",
                 "manager: \"bus_speed\" is to be 9600, 19200, 38400, 57600, 115200 or 230400"},
        BadScene{R"({"readers": [{"model": "VE-H63", "address": 1}]})", "reader 1: \"nr\" is missing"},
        BadScene{R"({"readers": [{"model": "VE-X1", "nr": 1, "address": 1}]})",
                 "reader 1: \"model\" is no model the simulated bus knows"},
        BadScene{R"({"readers": [{"model": "VE-H63", "nr": 1, "address": 256}]})",
                 "reader 1: \"address\" is to be a whole number from 0 to 255"},
        BadScene{R"({"readers": [{"model": "VE-H63", "nr": 1, "address": -1}]})",
                 "reader 1: \"address\" is to be a whole number from 0 to 255"},
        BadScene{R"({"readers": [{"model": "VE-H63", "nr": 1, "address": 1, "online": "yes"}]})",
                 "reader 1: \"online\" is to be true or false"},
        BadScene{R"({"readers": [{"model": "VE-H63", "nr": 1, "address": 1, "supply": {"ripple_mv": 2560}}]})",
                 "reader 1: supply: \"ripple_mv\" is to be a whole number from 0 to 2550"}));

TEST(Scene, NeedsTheSimulatedInstallation)
{
    CliRig rig;
    EXPECT_EQ(rig.Run({"--scene", "scene.json", "readers"}), 2);
    EXPECT_EQ(rig.Err.str(), "ravuve-cli: --scene: needs --simulated; see ravuve-cli --help\n");
}

TEST(Scene, AMissingFileIsNamed)
{
    CliRig rig;
    EXPECT_EQ(rig.Run({"--simulated", "--scene", "/nonexistent/scene.json", "readers"}), 1);
    EXPECT_EQ(rig.Err.str(), "ravuve-cli: cannot read the scene /nonexistent/scene.json (a file of at most 64 KiB)\n");
}

}  // namespace
