// The libusb and hidapi back ends on a machine without the devices: they start (or give up
// quietly where there is no USB at all), list nothing and refuse every open.
#ifndef _WIN32

#include "platform/HeldPaths.h"
#include "platform/hidapi/HidapiHidPlatform.h"
#include "platform/libusb/LibusbBulkPlatform.h"

#include <gtest/gtest.h>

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
    EXPECT_TRUE(platform.ListHidPaths().empty());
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

TEST(UnixBackEndsTest, HidNodesWithAVendorCollectionAreListedFirstEachOnce)
{
    using Collection = HidapiHidPlatform::ListedCollection;
    struct Row {
        const char* Case;
        std::vector<Collection> Listed;
        std::vector<std::string> Paths;
    };
    const std::vector<Row> rows = {
        {"keyboard and vendor on two nodes",
         {{"kbd", 0x0001}, {"vendor", 0xFF00}},
         {"vendor", "kbd"}},
        {"one node with both collections",
         {{"both", 0x0001}, {"both", 0xFF00}},
         {"both"}},
        {"two readers keep their order",
         {{"a-kbd", 0x0001}, {"a-vendor", 0xFFA0}, {"b-kbd", 0x0001}, {"b-vendor", 0xFFA0}},
         {"a-vendor", "b-vendor", "a-kbd", "b-kbd"}},
        {"no vendor collection",
         {{"x", 0x0001}, {"y", 0x000C}, {"x", 0x000C}},
         {"x", "y"}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(HidapiHidPlatform::OrderForFeatureReports(row.Listed), row.Paths) << row.Case;
}

} // namespace

#endif
