// Records the traces of tests/replay's kernel situations: ravuve-cli, whole, on the real back
// ends (libusb, hidapi-hidraw) through the guest kernel's USB and HID stack, with --trace and
// the default masking. Each trace is written to the console between the lines
// "E2E-TRACE-BEGIN NAME" and "E2E-TRACE-END", from which run-rig.sh takes it into
// RUN_DIR/traces/NAME.trace. Each test starts from the scenario's state and leaves it so.
#include "BuildSettings.h"
#include "CliInstallation.h"
#include "CliRun.h"
#include "GuestControl.h"
#include "hid/K17Ids.h"
#include "platform/hidapi/HidapiHidPlatform.h"
#include "platform/libusb/LibusbBulkPlatform.h"
#include "replay/KernelSituations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

constexpr const char* kTraceFolder = "/tmp/traces";

size_t ListedManagers()
{
    LibusbBulkPlatform platform(RAVUVE_MANAGER_VID_VALUE, RAVUVE_MANAGER_PID_VALUE);
    return platform.ListInterfacePaths(UsbGuid{}).size();
}

size_t ListedK17Nodes()
{
    HidapiHidPlatform platform(kK17VendorId, kK17ProductId);
    return platform.ListHidNodes().size();
}

bool WaitForListing(size_t managers, size_t k17Nodes)
{
    return WaitUntil([&] { return ListedManagers() == managers && ListedK17Nodes() == k17Nodes; }, kDeviceSettle);
}

class KernelTrace : public testing::TestWithParam<KernelSituation> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(GuestControl::Step("reset"), "ok");
        ASSERT_TRUE(WaitForListing(1, 1)) << "the scenario's one manager and one K17 are not listed";
    }
    void TearDown() override { GuestControl::Step("reset"); }
};

TEST_P(KernelTrace, IsRecordedThroughTheRealBackEnds)
{
    const KernelSituation& situation = GetParam();
    for (const KernelSituation::RigStep& step : situation.RigSteps) {
        ASSERT_EQ(GuestControl::Step(step.Step), "ok") << step.Step;
        ASSERT_TRUE(WaitForListing(step.Managers, step.K17Nodes)) << "after " << step.Step;
    }

    std::filesystem::create_directories(kTraceFolder);
    const std::string path = std::string(kTraceFolder) + "/" + situation.Name + ".trace";
    std::filesystem::remove(path);
    std::vector<std::string> arguments = {"--trace", path};
    arguments.insert(arguments.end(), situation.Arguments.begin(), situation.Arguments.end());
    RealInstallation installation;
    std::ostringstream out;
    std::ostringstream err;
    CliEnvironment environment{.Installation = [&](bool) -> CliInstallation& { return installation; },
                               .OpenTrace = {},
                               .Out = out,
                               .Err = err};
    const int exitCode = RunCli(arguments, environment);
    std::cout << out.str() << err.str();
    EXPECT_EQ(exitCode, situation.ExitCode);

    std::ifstream file(path);
    ASSERT_TRUE(file.good()) << "no trace at " << path;
    const std::string trace{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::cout << "E2E-TRACE-BEGIN " << situation.Name << "\n" << trace << "E2E-TRACE-END" << std::endl;
}

INSTANTIATE_TEST_SUITE_P(Situations, KernelTrace, testing::ValuesIn(KernelSituations()),
                         [](const testing::TestParamInfo<KernelSituation>& info) {
                             std::string name = info.param.Name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
