// The libusb and hidapi back ends on a machine without the devices: they start (or give up
// quietly where there is no USB at all), list nothing and refuse every open.
#ifndef _WIN32

#include "platform/HeldPaths.h"
#include "platform/hidapi/HidapiHidPlatform.h"
#include "platform/libusb/LibusbBulkPlatform.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// IDs that no device on a test machine carries.
constexpr uint16_t kAbsentVendorId = 0xFFF0;
constexpr uint16_t kAbsentProductId = 0xFFFE;

TEST(UnixBackEndsTest, LibusbListsNothingAndRefusesEveryOperation)
{
    LibusbBulkPlatform platform(kAbsentVendorId, kAbsentProductId);
    EXPECT_TRUE(platform.ListInterfacePaths(UsbGuid{}).empty());
    EXPECT_EQ(platform.OpenPath("usb:1-1"), BulkPlatform::kNoHandle);
    EXPECT_FALSE(HeldPaths::IsHeld("usb:1-1")) << "a refused open holds nothing";
    EXPECT_EQ(platform.InitializeUsb(1), BulkPlatform::kNoHandle);

    uint8_t buffer[32] = {};
    size_t count = 99;
    EXPECT_FALSE(platform.GetDescriptor(1, BulkPlatform::kDeviceDescriptor, 0, BulkPlatform::kLanguageUsEnglish,
                                        buffer, sizeof buffer, count));
    EXPECT_EQ(count, 0u);
    uint8_t endpoints = 0;
    EXPECT_FALSE(platform.QueryInterfaceSettings(1, 0, endpoints));
    BulkPlatform::PipeInfo pipe;
    EXPECT_FALSE(platform.QueryPipe(1, 0, 0, pipe));
    EXPECT_FALSE(platform.SetPipeTimeout(1, 0x81, 20));
    count = 99;
    EXPECT_FALSE(platform.WritePipe(1, 0x01, buffer, sizeof buffer, count));
    EXPECT_EQ(count, 0u);
    count = 99;
    EXPECT_FALSE(platform.ReadPipe(1, 0x81, buffer, sizeof buffer, count));
    EXPECT_EQ(count, 0u);
    platform.FreeUsb(1);
    platform.ClosePath(1);
}

TEST(UnixBackEndsTest, DescriptorRequestsAskForALanguageOnlyForStrings)
{
    struct Row {
        uint8_t Type;
        uint8_t Index;
        uint16_t ExpectedValue;
        uint16_t ExpectedIndex;
    };
    const Row rows[] = {
        {BulkPlatform::kDeviceDescriptor, 0, 0x0100, 0},
        {BulkPlatform::kStringDescriptor, 3, 0x0303, BulkPlatform::kLanguageUsEnglish},
        {BulkPlatform::kStringDescriptor, 0xEE, 0x03EE, BulkPlatform::kLanguageUsEnglish},
    };
    for (const Row& row : rows) {
        const auto request =
            LibusbBulkPlatform::GetDescriptorRequest(row.Type, row.Index, BulkPlatform::kLanguageUsEnglish);
        EXPECT_EQ(request.Value, row.ExpectedValue) << std::hex << "type 0x" << +row.Type << " index 0x" << +row.Index;
        EXPECT_EQ(request.Index, row.ExpectedIndex) << std::hex << "type 0x" << +row.Type << " index 0x" << +row.Index;
    }
}

TEST(UnixBackEndsTest, HidapiListsNothingAndRefusesEveryOperation)
{
    HidapiHidPlatform platform(kAbsentVendorId, kAbsentProductId);
    EXPECT_TRUE(platform.ListHidNodes().empty());
    EXPECT_EQ(platform.OpenPath("/dev/hidraw-absent"), HidPlatform::kNoHandle);
    EXPECT_FALSE(HeldPaths::IsHeld("/dev/hidraw-absent"));

    uint16_t vendor = 0;
    uint16_t product = 0;
    EXPECT_FALSE(platform.GetAttributes(1, vendor, product));
    uint8_t report[63] = {0x41};
    EXPECT_FALSE(platform.SetFeature(1, report, sizeof report));
    EXPECT_FALSE(platform.GetFeature(1, report, sizeof report));
    platform.ClosePath(1);
}

TEST(UnixBackEndsTest, RefusingAHeldPathLeavesItHeld)
{
    // Held through another back-end object; the refusal must not free it for a third one.
    LibusbBulkPlatform bulk(kAbsentVendorId, kAbsentProductId);
    HidapiHidPlatform hid(kAbsentVendorId, kAbsentProductId);
    for (const std::string path : {"usb:1-2", "/dev/hidraw-held"}) {
        ASSERT_TRUE(HeldPaths::Claim(path));
        EXPECT_EQ(bulk.OpenPath(path), BulkPlatform::kNoHandle);
        EXPECT_EQ(hid.OpenPath(path), HidPlatform::kNoHandle);
        EXPECT_TRUE(HeldPaths::IsHeld(path)) << path;
        HeldPaths::Release(path);
    }
}

// A sysfs tree in a temporary directory, laid out as the kernel lays out hidraw nodes.
class FakeSysfs : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "ravuve-sysfs-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        Root = std::filesystem::canonical(pattern);
    }
    void TearDown() override { std::filesystem::remove_all(Root); }

    // Node `node` of the HID device at `hidDevice` (a directory below the root):
    // class/hidraw/<node> leads to <hidDevice>/hidraw/<node>, whose `device` leads back up.
    void AddNode(const std::string& node, const std::filesystem::path& hidDevice)
    {
        namespace fs = std::filesystem;
        const fs::path nodeDir = Root / hidDevice / "hidraw" / node;
        fs::create_directories(nodeDir);
        fs::create_directory_symlink(fs::path("../../..") / hidDevice.filename(), nodeDir / "device");
        fs::create_directories(Root / "class" / "hidraw");
        fs::create_directory_symlink(fs::path("../..") / hidDevice / "hidraw" / node, Root / "class" / "hidraw" / node);
    }

    std::filesystem::path Root;
};

TEST_F(FakeSysfs, AHidrawNodeIsKeyedByTheUsbDeviceItHangsOff)
{
    const std::string bus = "devices/pci0000:00/0000:00:14.0/usb1";
    AddNode("hidraw0", bus + "/1-2/1-2:1.0/0003:1234:5678.0001");
    AddNode("hidraw1", bus + "/1-2/1-2:1.1/0003:1234:5678.0002");
    AddNode("hidraw2", bus + "/1-3/1-3:1.0/0003:1234:5678.0003");
    AddNode("hidraw3", bus + "/1-4/1-4.2/1-4.2:1.0/0003:1234:5678.0004");
    AddNode("hidraw4", "devices/virtual/misc/uhid/0005:1234:5678.0005");
    AddNode("hidraw5", "devices/virtual/misc/uhid/0003:1234:5678.0006");

    struct Row {
        const char* Node;
        std::string Key;  // below the root; empty: no key
    };
    const std::vector<Row> rows = {
        {"/dev/hidraw0", bus + "/1-2"},
        {"/dev/hidraw1", bus + "/1-2"},
        {"/dev/hidraw2", bus + "/1-3"},
        {"/dev/hidraw3", bus + "/1-4/1-4.2"},  // behind a hub
        {"/dev/hidraw4", ""},                  // Bluetooth
        {"/dev/hidraw5", ""},                  // a virtual device: no USB interface above it
        {"/dev/hidraw9", ""},                  // not in the tree
        {"/dev/", ""},
        {"..", ""},
    };
    for (const Row& row : rows) {
        const std::string expected = row.Key.empty() ? std::string() : (Root / row.Key).string();
        EXPECT_EQ(HidapiHidPlatform::UsbDeviceKey(Root, row.Node), expected) << row.Node;
    }
}

} // namespace

#endif
