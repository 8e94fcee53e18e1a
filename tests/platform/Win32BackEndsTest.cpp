// The Windows back ends with no manager and no K17 attached (under Wine in CI: Wine's WinUSB
// functions are stubs that abort, so nothing here may get as far as a WinUSB call).
#ifdef _WIN32

#include "diag/TraceSet.h"
#include "hid/K17Ids.h"
#include "hid/VeHID.h"
#include "link/UsbGuid.h"
#include "link/WUsbBulkD.h"
#include "platform/HeldPaths.h"
#include "platform/win32/Win32BulkPlatform.h"
#include "platform/win32/Win32HidPlatform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// An interface class nothing registers. Not the configured manager GUID: a build's setting
// may name a class whose devices Wine lists (a cached older placeholder was the HID class
// GUID), and Link would then reach WinUSB.
const UsbGuid kUnregisteredClass = *ParseUsbGuid("{8E5C0F3A-6B1D-4C2E-9A7F-3D4B5C6E7F80}");

TEST(Win32BackEndsTest, LinkFindsNoManager)
{
    TraceSet trace;
    Win32BulkPlatform platform;
    EXPECT_TRUE(platform.ListInterfacePaths(kUnregisteredClass).empty());
    WUsbBulkD manager(kUnregisteredClass, trace, platform);
    EXPECT_FALSE(manager.Link());
    EXPECT_FALSE(manager.HasUsbHandle());
}

TEST(Win32BackEndsTest, K17OpenWalksTheHidDevicesAndMatchesNone)
{
    TraceSet trace;
    Win32HidPlatform platform;
    for (const HidNode& node : platform.ListHidNodes()) {
        const std::string& path = node.Path;
        EXPECT_TRUE(node.Device.empty()) << "each interface is a device of its own: " << path;
        const HidPlatform::Handle device = platform.OpenPath(path);
        uint16_t vendor = 0;
        uint16_t product = 0;
        if (device != HidPlatform::kNoHandle && platform.GetAttributes(device, vendor, product)) {
            EXPECT_FALSE(vendor == kK17VendorId && product == kK17ProductId) << path;
        }
        platform.ClosePath(device);
        EXPECT_FALSE(HeldPaths::IsHeld(path)) << path;
    }
    VeHID k17(kK17VendorId, kK17ProductId, trace, platform);
    EXPECT_FALSE(k17.Open());
}

// A plain file opens like a device path, which shows the exclusive open without a device.
class Win32HeldPathTest : public ::testing::Test {
protected:
    void SetUp() override { std::ofstream(Path) << "x"; }
    void TearDown() override { std::filesystem::remove(Path); }

    const std::string Path = (std::filesystem::temp_directory_path() / "ravuve-held-path.bin").string();
};

TEST_F(Win32HeldPathTest, AHeldPathIsRefusedUntilClosed)
{
    Win32BulkPlatform bulk;
    Win32HidPlatform hid;

    const BulkPlatform::Handle first = bulk.OpenPath(Path);
    ASSERT_NE(first, BulkPlatform::kNoHandle);
    // The bulk sharing mode lets the system open the file again; the record refuses it.
    EXPECT_EQ(bulk.OpenPath(Path), BulkPlatform::kNoHandle);
    EXPECT_EQ(hid.OpenPath(Path), HidPlatform::kNoHandle);
    bulk.ClosePath(first);

    const HidPlatform::Handle device = hid.OpenPath(Path);
    ASSERT_NE(device, HidPlatform::kNoHandle);
    uint16_t vendor = 0;
    uint16_t product = 0;
    EXPECT_FALSE(hid.GetAttributes(device, vendor, product)) << "a file has no HID attributes";
    EXPECT_EQ(hid.OpenPath(Path), HidPlatform::kNoHandle);
    hid.ClosePath(device);
    EXPECT_FALSE(HeldPaths::IsHeld(Path));
}

} // namespace

#endif
