// The guest's platform tests. Besides the tests, the program serves as the "other program"
// of the exclusive-use checks: with --open-manager it tries to open the first manager the
// libusb back end lists, and exits 0 when that open succeeded, 1 when it was refused.
#include "BuildSettings.h"
#include "platform/libusb/LibusbBulkPlatform.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr int kOpened = 0;
constexpr int kRefused = 1;

int OpenFirstManager()
{
    LibusbBulkPlatform platform(RAVUVE_MANAGER_VID_VALUE, RAVUVE_MANAGER_PID_VALUE);
    const auto paths = platform.ListInterfacePaths(UsbGuid{});
    return !paths.empty() && platform.OpenPath(paths.front()) != BulkPlatform::kNoHandle ? kOpened : kRefused;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--open-manager") == 0)
        return OpenFirstManager();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
