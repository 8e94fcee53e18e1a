// The libusb and hidapi back ends on a machine without the devices: they start (or give up
// quietly where there is no USB at all), list nothing and refuse every open.
#ifndef _WIN32

#include "platform/ExclusiveNodeLock.h"
#include "platform/HeldPaths.h"
#include "platform/PermissionNotice.h"
#include "platform/hidapi/HidapiHidPlatform.h"
#include "platform/hidapi/HidrawIdFilter.h"
#include "platform/hidapi/HidrawNodeWatch.h"
#include "platform/libusb/LibusbBulkPlatform.h"
#include "sim/VirtualClock.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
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

#ifdef __linux__
// The K17's node locked by another program (its own open file description) is refused before
// hidapi opens it, and the refusal leaves the path free for this program and the other
// program's lock in place. A plain file stands for the node; hidapi itself is never reached.
TEST(UnixBackEndsTest, HidapiRefusesANodeAnotherProgramHasLocked)
{
    std::string node = (std::filesystem::temp_directory_path() / "ravuve-hidraw-node-XXXXXX").string();
    const int created = mkstemp(node.data());
    ASSERT_GE(created, 0);
    close(created);
    HidapiHidPlatform hid(kAbsentVendorId, kAbsentProductId);

    const int otherProgram = open(node.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(flock(otherProgram, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(hid.OpenPath(node), HidPlatform::kNoHandle);
    EXPECT_FALSE(HeldPaths::IsHeld(node));
    EXPECT_TRUE(ExclusiveNodeLock::LockedElsewhere(node)) << "the other program keeps its lock";
    close(otherProgram);
    std::filesystem::remove(node);
}
#endif

// A sysfs tree in a temporary directory, laid out as the kernel lays out hidraw nodes.
// Report descriptors: a keyboard's application collection (Usage Page Generic Desktop, Usage
// Keyboard, Collection, End Collection), and a vendor-defined one (Usage Page 0xFF00).
const std::string kKeyboardDescriptor("\x05\x01\x09\x06\xA1\x01\xC0", 7);
const std::string kVendorDescriptor("\x06\x00\xFF\x09\x01\xA1\x01\xC0", 8);

class FakeSysfs : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "ravuve-sysfs-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        Root = std::filesystem::canonical(pattern);
        std::filesystem::create_directory(Dev());
    }
    void TearDown() override { std::filesystem::remove_all(Root); }

    // Node `node` of the HID device at `hidDevice` (a directory below the root):
    // class/hidraw/<node> leads to <hidDevice>/hidraw/<node>, whose `device` leads back up.
    // The HID device's uevent carries the bus and IDs of its name (BBBB:VVVV:PPPP.NNNN), as the
    // kernel writes them, and its report_descriptor is `descriptor`. A node already there under
    // that name is replaced at once, as when a device goes and another comes between two looks.
    // Then, as the kernel does, its device node dev/<node> is made (replaced by a rename where
    // it is there).
    void AddNode(const std::string& node, const std::filesystem::path& hidDevice,
                 const std::string& descriptor = kKeyboardDescriptor)
    {
        AddSysfsNode(node, hidDevice, descriptor);
        const std::filesystem::path fresh = Dev() / (node + ".new");
        std::ofstream{fresh};
        std::filesystem::rename(fresh, Dev() / node);
    }
    // The node's device node goes first, then its sysfs entry, as the kernel removes them.
    void RemoveNode(const std::string& node)
    {
        std::filesystem::remove(Dev() / node);
        std::filesystem::remove(Root / "class" / "hidraw" / node);
    }
    std::filesystem::path Dev() const { return Root / "dev"; }

    // AddNode's sysfs part alone.
    void AddSysfsNode(const std::string& node, const std::filesystem::path& hidDevice,
                      const std::string& descriptor = kKeyboardDescriptor)
    {
        namespace fs = std::filesystem;
        const fs::path nodeDir = Root / hidDevice / "hidraw" / node;
        fs::create_directories(nodeDir);
        fs::create_directory_symlink(fs::path("../../..") / hidDevice.filename(), nodeDir / "device");
        unsigned bus = 0;
        unsigned vendor = 0;
        unsigned product = 0;
        if (std::sscanf(hidDevice.filename().c_str(), "%x:%x:%x.", &bus, &vendor, &product) == 3) {
            char hidId[64];
            std::snprintf(hidId, sizeof hidId, "HID_ID=%04X:%08X:%08X\n", bus, vendor, product);
            std::ofstream(Root / hidDevice / "uevent") << "DRIVER=hid-generic\n" << hidId << "HID_NAME=Fake\n";
        }
        std::ofstream(Root / hidDevice / "report_descriptor", std::ios::binary) << descriptor;
        const fs::path classDir = Root / "class" / "hidraw";
        fs::create_directories(classDir);
        const fs::path link = classDir / node;
        const fs::path fresh = classDir / (node + ".new");
        fs::create_directory_symlink(fs::path("../..") / hidDevice / "hidraw" / node, fresh);
        fs::rename(fresh, link);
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

TEST(HidrawIdFilter, ReadsTheIdsOfTheHidIdLine)
{
    struct Row {
        const char* Uevent;
        std::optional<std::pair<uint32_t, uint32_t>> Ids;
    };
    const Row rows[] = {
        {"DRIVER=hid-generic\nHID_ID=0003:0000046D:0000C52B\nHID_NAME=Logitech USB Receiver\n", {{0x046D, 0xC52B}}},
        {"HID_ID=0005:0000054C:000009CC\n", {{0x054C, 0x09CC}}},
        {"HID_ID=0003:0000abcd:0000ef01", {{0xABCD, 0xEF01}}},
        {"DRIVER=hid-generic\nHID_NAME=no id\n", std::nullopt},
        {"XHID_ID=0003:0000046D:0000C52B\n", std::nullopt},
        {"HID_ID=0003:0000046D\n", std::nullopt},
        {"HID_ID=0003:0000046D:0000C52Bx\n", std::nullopt},
        {"HID_ID=0003::0000C52B\n", std::nullopt},
        {"HID_ID=\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Row& row : rows) {
        const auto id = HidrawIdFilter::ReadHidId(row.Uevent);
        ASSERT_EQ(id.has_value(), row.Ids.has_value()) << row.Uevent;
        if (id) {
            EXPECT_EQ(id->VendorId, row.Ids->first) << row.Uevent;
            EXPECT_EQ(id->ProductId, row.Ids->second) << row.Uevent;
        }
    }
}

TEST(HidrawIdFilter, FindsAVendorCollectionAtTheTopLevelOnly)
{
    struct Row {
        const char* Case;
        std::string Descriptor;
        bool Vendor;
    };
    const Row rows[] = {
        {"keyboard", kKeyboardDescriptor, false},
        {"vendor", kVendorDescriptor, true},
        {"keyboard, then vendor", kKeyboardDescriptor + kVendorDescriptor, true},
        {"a Usage of four bytes names its page", std::string("\x05\x01\x0B\x01\x00\x00\xFF\xA1\x01\xC0", 10), true},
        {"a vendor collection inside a keyboard's",
         std::string("\x05\x01\x09\x06\xA1\x01\x06\x00\xFF\x09\x01\xA1\x02\xC0\xC0", 15), false},
        {"the Usage taken by an Input before the collection",
         std::string("\x06\x00\xFF\x09\x01\x81\x02\xA1\x01\xC0", 10), false},
        {"a long item skipped", std::string("\xFE\x02\x10\xA1\xA1", 5) + kVendorDescriptor, true},
        {"a long item running past the end", std::string("\xFE\x7F\x10", 3) + kVendorDescriptor, false},
        {"a Usage Page cut short", std::string("\x06\x00", 2), false},
        {"empty", "", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(HidrawIdFilter::HasVendorCollection(row.Descriptor), row.Vendor) << row.Case;
}

// A desktop's HID devices below one USB controller: a keyboard with two interfaces, a mouse, a
// headset, and the K17 (IDs 0x1234:0x0017 here) with its keyboard and vendor interfaces.
constexpr uint16_t kK17Vendor = 0x1234;
constexpr uint16_t kK17Product = 0x0017;
const std::string kUsb = "devices/pci0000:00/0000:00:14.0/usb1";
// The filter's device-node watch looks at each scan, so that a test sees at once what it did.
constexpr DescriptorWatch::Looking kPolled = DescriptorWatch::Looking::ByPolling;

class FakeHidraw : public FakeSysfs {
protected:
    void AddDesktop()
    {
        AddNode("hidraw0", kUsb + "/1-1/1-1:1.0/0003:046D:C31C.0001");
        AddNode("hidraw1", kUsb + "/1-1/1-1:1.1/0003:046D:C31C.0002");
        AddNode("hidraw2", kUsb + "/1-2/1-2:1.0/0003:046D:C077.0003");
        AddNode("hidraw3", kUsb + "/1-3/1-3:1.3/0003:0D8C:0014.0004");
    }
    // Its keyboard interface on node `first`, its vendor interface on `second`.
    void AddK17(const std::string& first, const std::string& second)
    {
        AddNode(first, kUsb + "/1-4/1-4:1.0/0003:1234:0017.0005");
        AddNode(second, kUsb + "/1-4/1-4:1.1/0003:1234:0017.0006", kVendorDescriptor);
    }
};

TEST_F(FakeHidraw, TellsWhetherAnyNodeIsOfTheIds)
{
    HidrawIdFilter filter(Root, Dev(), kK17Vendor, kK17Product, kPolled);
    EXPECT_EQ(filter.Scan(), HidrawIdFilter::Answer::Unknown) << "no class/hidraw: sysfs cannot tell";
    std::filesystem::create_directories(Root / "class" / "hidraw");
    EXPECT_EQ(filter.Scan(), HidrawIdFilter::Answer::None) << "no node at all";
    AddDesktop();
    EXPECT_EQ(filter.Scan(), HidrawIdFilter::Answer::None) << "foreign nodes only";
    AddK17("hidraw4", "hidraw5");
    EXPECT_EQ(filter.Scan(), HidrawIdFilter::Answer::Some);
    RemoveNode("hidraw4");
    EXPECT_EQ(filter.Scan(), HidrawIdFilter::Answer::Some) << "one node of the K17 is enough";
    RemoveNode("hidraw5");
    EXPECT_EQ(filter.Scan(), HidrawIdFilter::Answer::None) << "the K17 unplugged";

    EXPECT_EQ(HidrawIdFilter(Root, Dev(), 0, 0, kPolled).Scan(), HidrawIdFilter::Answer::Some)
        << "IDs 0 match every node";
    EXPECT_EQ(HidrawIdFilter(Root, Dev(), 0x046D, 0, kPolled).Scan(), HidrawIdFilter::Answer::Some);
    EXPECT_EQ(HidrawIdFilter(Root, Dev(), 0x046D, 0x0017, kPolled).Scan(), HidrawIdFilter::Answer::None);
}

TEST_F(FakeHidraw, ListsTheNodesOfTheIdsInTheOrderOfTheirDevices)
{
    AddDesktop();
    // The vendor interface's node made first, under the lower number.
    AddK17("hidraw5", "hidraw4");
    HidrawIdFilter filter(Root, Dev(), kK17Vendor, kK17Product, kPolled);
    ASSERT_EQ(filter.Scan(), HidrawIdFilter::Answer::Some);
    const auto& nodes = filter.Matching();
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0].Name, "hidraw5") << "interface 0 first, as udev lists them";
    EXPECT_FALSE(nodes[0].VendorCollection);
    EXPECT_EQ(nodes[1].Name, "hidraw4");
    EXPECT_TRUE(nodes[1].VendorCollection);
    for (const auto& node : nodes) {
        EXPECT_EQ(node.VendorId, kK17Vendor);
        EXPECT_EQ(node.ProductId, kK17Product);
    }
    RemoveNode("hidraw4");
    RemoveNode("hidraw5");
    EXPECT_EQ(filter.Scan(), HidrawIdFilter::Answer::None);
    EXPECT_TRUE(filter.Matching().empty());
}

TEST_F(FakeHidraw, ANodeWhoseFilesCannotBeReadIsLeftOutAndReadAgain)
{
    AddDesktop();
    // A node whose HID device shows no uevent.
    AddNode("hidraw9", kUsb + "/1-5/1-5:1.0/not-a-hid-name");
    HidrawIdFilter filter(Root, Dev(), kK17Vendor, kK17Product, kPolled);
    EXPECT_EQ(filter.Scan(), HidrawIdFilter::Answer::Unknown);
    AddK17("hidraw4", "hidraw5");
    EXPECT_EQ(filter.Scan(), HidrawIdFilter::Answer::Some);
    EXPECT_EQ(filter.Matching().size(), 2u);
    RemoveNode("hidraw4");
    RemoveNode("hidraw5");
    RemoveNode("hidraw9");
    EXPECT_EQ(filter.Scan(), HidrawIdFilter::Answer::None);

    // A K17 caught while it goes: its vendor interface's HID device is gone from sysfs, its
    // hidraw entry not yet.
    const std::string vendorInterface = kUsb + "/1-4/1-4:1.1/0003:1234:0017.0008";
    AddNode("hidraw4", kUsb + "/1-4/1-4:1.0/0003:1234:0017.0007");
    AddNode("hidraw5", vendorInterface, kVendorDescriptor);
    std::filesystem::remove(Root / vendorInterface / "uevent");
    EXPECT_EQ(filter.Scan(), HidrawIdFilter::Answer::Some);
    ASSERT_EQ(filter.Matching().size(), 1u);
    EXPECT_EQ(filter.Matching()[0].Name, "hidraw4");
    // Caught while it comes: its report descriptor not there yet.
    AddNode("hidraw5", kUsb + "/1-4/1-4:1.1/0003:1234:0017.0009", kVendorDescriptor);
    std::filesystem::remove(Root / kUsb / "1-4/1-4:1.1/0003:1234:0017.0009/report_descriptor");
    EXPECT_EQ(filter.Scan(), HidrawIdFilter::Answer::Some);
    EXPECT_EQ(filter.Matching().size(), 1u);
    std::ofstream(Root / kUsb / "1-4/1-4:1.1/0003:1234:0017.0009/report_descriptor", std::ios::binary)
        << kVendorDescriptor;
    EXPECT_EQ(filter.Scan(), HidrawIdFilter::Answer::Some);
    ASSERT_EQ(filter.Matching().size(), 2u) << "read again";
    EXPECT_TRUE(filter.Matching()[1].VendorCollection);
}

TEST_F(FakeHidraw, ANodeNameTakenOverByTheK17BetweenTwoScansIsReadAnew)
{
    AddDesktop();
    HidrawIdFilter filter(Root, Dev(), kK17Vendor, kK17Product, kPolled);
    ASSERT_EQ(filter.Scan(), HidrawIdFilter::Answer::None);
    // The mouse goes and the K17 comes before the next look, under the mouse's node names.
    AddK17("hidraw2", "hidraw3");
    EXPECT_EQ(filter.Scan(), HidrawIdFilter::Answer::Some);
    AddNode("hidraw2", kUsb + "/1-2/1-2:1.0/0003:046D:C077.0007");
    AddNode("hidraw3", kUsb + "/1-3/1-3:1.3/0003:0D8C:0014.0008");
    EXPECT_EQ(filter.Scan(), HidrawIdFilter::Answer::None);
}

TEST_F(FakeHidraw, AfterNoNodeOfTheIdsSysfsIsReadAgainOnlyWhenAHidrawNodeComesOrGoes)
{
    AddDesktop();
    HidrawIdFilter filter(Root, Dev(), kK17Vendor, kK17Product, kPolled);
    ASSERT_EQ(filter.Scan(), HidrawIdFilter::Answer::None);
    // Only the watch's view shows here: a K17 in sysfs whose device nodes nobody has made.
    AddSysfsNode("hidraw4", kUsb + "/1-4/1-4:1.0/0003:1234:0017.0005");
    EXPECT_EQ(filter.Scan(), HidrawIdFilter::Answer::None) << "no hidraw node came: sysfs is not read";
    std::ofstream{Dev() / "ttyUSB0"};
    EXPECT_EQ(filter.Scan(), HidrawIdFilter::Answer::None) << "another device node";
    std::ofstream{Dev() / "hidraw4"};
    EXPECT_EQ(filter.Scan(), HidrawIdFilter::Answer::Some) << "its node came";
    EXPECT_EQ(filter.Scan(), HidrawIdFilter::Answer::Some) << "while the K17 is there, every scan reads sysfs";
    RemoveNode("hidraw4");
    EXPECT_EQ(filter.Scan(), HidrawIdFilter::Answer::None);
    AddK17("hidraw2", "hidraw3");
    EXPECT_EQ(filter.Scan(), HidrawIdFilter::Answer::Some) << "nodes replaced under their names";
    RemoveNode("hidraw2");
    RemoveNode("hidraw3");
    EXPECT_EQ(filter.Scan(), HidrawIdFilter::Answer::None);

    // The directory goes: the watch can tell no more, and every scan reads sysfs.
    std::filesystem::remove_all(Dev());
    EXPECT_EQ(filter.Scan(), HidrawIdFilter::Answer::None);
    AddSysfsNode("hidraw6", kUsb + "/1-5/1-5:1.0/0003:1234:0017.0009");
    EXPECT_EQ(filter.Scan(), HidrawIdFilter::Answer::Some);
}

TEST_F(FakeHidraw, WithoutADeviceDirectoryToWatchEveryScanReadsSysfs)
{
    AddDesktop();
    HidrawIdFilter filter(Root, Root / "no-dev", kK17Vendor, kK17Product, kPolled);
    ASSERT_EQ(filter.Scan(), HidrawIdFilter::Answer::None);
    AddSysfsNode("hidraw4", kUsb + "/1-4/1-4:1.0/0003:1234:0017.0005");
    EXPECT_EQ(filter.Scan(), HidrawIdFilter::Answer::Some);
}

TEST_F(FakeHidraw, OnItsThreadTheWatchTellsOfANodeThatCame)
{
    HidrawNodeWatch watch(Dev());
    EXPECT_FALSE(watch.Changed()) << "nothing came";
    std::ofstream{Dev() / "hidraw7"};
    bool changed = false;
    for (const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         !changed && std::chrono::steady_clock::now() < limit; std::this_thread::yield())
        changed = watch.Changed();
    EXPECT_TRUE(changed);
    EXPECT_FALSE(watch.Changed()) << "told once";
}

#ifdef __linux__
TEST_F(FakeHidraw, OnLinuxTheListingIsReadFromSysfs)
{
    AddDesktop();
    AddK17("hidraw4", "hidraw5");
    HidapiHidPlatform platform(kK17Vendor, kK17Product, nullptr, Root, Dev());
    std::vector<HidNode> nodes = platform.ListHidNodes();
    ASSERT_EQ(nodes.size(), 2u) << "nodes only this tree has: no enumeration of the machine's";
    EXPECT_EQ(nodes[0].Path, (Dev() / "hidraw4").string());
    EXPECT_FALSE(nodes[0].VendorCollection);
    EXPECT_EQ(nodes[1].Path, (Dev() / "hidraw5").string());
    EXPECT_TRUE(nodes[1].VendorCollection);
    for (const HidNode& node : nodes) {
        EXPECT_EQ(node.Device, (Root / kUsb / "1-4").string());
        EXPECT_FALSE(node.Held);
    }
    // The state in which hidapi's enumeration dies: the K17 caught while it goes, its vendor
    // interface's HID device gone from sysfs, the hidraw entry not yet.
    std::filesystem::remove_all(Root / kUsb / "1-4/1-4:1.1/0003:1234:0017.0006");
    HidapiHidPlatform fresh(kK17Vendor, kK17Product, nullptr, Root, Dev());
    nodes = fresh.ListHidNodes();
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].Path, (Dev() / "hidraw4").string());
}
#endif

TEST_F(FakeHidraw, WithoutAK17NodeTheListingIsEmptyAndEndsARefusalEpisode)
{
    AddDesktop();
    std::ostringstream out;
    VirtualClock clock;
    auto notice = std::make_unique<PermissionNotice>("ravuve-config", "VE-K17", UdevRules{"rules", "command"}, clock, out);
    PermissionNotice& told = *notice;
    HidapiHidPlatform platform(kK17Vendor, kK17Product, std::move(notice), Root, Dev());
    told.Refused("/dev/hidraw4");
    ASSERT_FALSE(out.str().empty());
    out.str("");
    told.Refused("/dev/hidraw4");
    ASSERT_TRUE(out.str().empty()) << "told once per episode";

    EXPECT_TRUE(platform.ListHidNodes().empty());
    told.Refused("/dev/hidraw4");
    EXPECT_FALSE(out.str().empty()) << "the K17 was gone from the listing: a new refusal is told again";
}

} // namespace

#endif
