// The devices' side in the trace: when a device is listed and gone, its descriptors, its HID
// nodes and attributes; and the facts that hold, written again at the top of a file begun anew.
#include "TempDirectory.h"
#include "trace/RotatingTraceFile.h"
#include "trace/TraceFile.h"
#include "trace/TracedBulkPlatform.h"
#include "trace/TracedHidPlatform.h"

#include "hid/K17Ids.h"
#include "hid/VeHID.h"
#include "link/OsdpManager.h"
#include "link/UsbGuid.h"
#include "sim/VirtualClock.h"
#include "sim/hid/SimHidBus.h"
#include "sim/hid/SimK17.h"
#include "sim/usb/SimManager.h"
#include "sim/usb/SimUsbBus.h"
#include "support/TextLines.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The lines after the two header lines, without their time.
std::vector<std::string> DeviceSide(const std::string& trace)
{
    std::vector<std::string> lines;
    for (const std::string& line : TextLines(trace)) {
        if (line[0] != '#')
            lines.push_back(line.substr(25));
    }
    return lines;
}

TEST(TracedPlatforms, TellWhenAManagerCameAndWentAndWhatItShowed)
{
    VirtualClock clock;
    SimUsbBus bus(clock);
    SimManager device(DevIdent{0x1201, 0x003F, 2, 576}, u"1201");
    bus.Plug(device);
    std::ostringstream out;
    TraceFile file(out, clock, "test 1.0");
    TracedBulkPlatform platform(bus, file);
    OsdpManager manager(ManagerInterfaceGuid(), file, platform, clock);
    ASSERT_TRUE(manager.Link());
    manager.Close();
    bus.Unplug(device);
    EXPECT_FALSE(manager.Link());

    const std::vector<std::string> lines = DeviceSide(out.str());
    ASSERT_EQ(lines.size(), 4u) << out.str();
    EXPECT_EQ(lines[0], "manager device present sim-usb:0");
    // The device descriptor, iSerialNumber 3; then string 3, "1201" in UTF-16.
    EXPECT_EQ(lines[1].rfind("manager device descriptor sim-usb:0 1 0 1033 18 12 01 ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], "manager device descriptor sim-usb:0 3 3 1033 10 0A 03 31 00 32 00 30 00 31 00");
    EXPECT_EQ(lines[3], "manager device gone sim-usb:0");
}

TEST(TracedPlatforms, TellTheNodesOfAK17AndItsAttributes)
{
    VirtualClock clock;
    SimHidBus bus(clock);
    SimK17 k17(DevIdent{1717, 0x0042, 2, 0}, SimK17::Layout::TwoNodes);
    bus.Plug(k17);
    std::ostringstream out;
    TraceFile file(out, clock, "test 1.0");
    TracedHidPlatform platform(bus, file);
    VeHID link(kK17VendorId, kK17ProductId, file, platform);
    ASSERT_TRUE(link.Open());

    const std::vector<std::string> lines = DeviceSide(out.str());
    ASSERT_EQ(lines.size(), 3u) << out.str();
    EXPECT_EQ(lines[0].rfind("k17 device present ", 0), 0u);
    EXPECT_NE(lines[0].find(" other"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(" vendor"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2].rfind("k17 device attributes ", 0), 0u);
    char ids[16];
    std::snprintf(ids, sizeof ids, " %04X %04X", kK17VendorId, kK17ProductId);
    EXPECT_EQ(lines[2].substr(lines[2].size() - 10), ids) << lines[2];
}

// A file begun anew past its bound starts with the device facts that hold and the identity
// the link read last, so that it can be played from its own start.
TEST(TracedPlatforms, AFileBegunAnewStartsWithTheFactsThatHold)
{
    TempDirectory directory;
    const std::string path = directory.Path("fault.trace");
    VirtualClock clock;
    SimUsbBus bus(clock);
    SimManager device(DevIdent{0x1201, 0x003F, 2, 576}, u"1201");
    bus.Plug(device);
    RotatingTraceFile output(path, 2000);
    TraceFile file(output, clock, "test 1.0");
    TracedBulkPlatform platform(bus, file);
    OsdpManager manager(ManagerInterfaceGuid(), file, platform, clock);
    ASSERT_TRUE(manager.Link());
    manager.Identify();
    for (int remark = 0; remark < 40; ++remark)
        file.ForLink(TraceLink::Manager).TraceText("remark");

    const std::vector<std::string> lines = DeviceSide(TempDirectory::Content(path));
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "manager device present sim-usb:0");
    EXPECT_EQ(lines[1].rfind("manager device descriptor sim-usb:0 1 0 1033 18 ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], "manager device descriptor sim-usb:0 3 3 1033 10 0A 03 31 00 32 00 30 00 31 00");
    EXPECT_EQ(lines[3], "manager device identity 13 0D 00 CD 01 12 3F 00 02 00 40 02 72 A6");
    EXPECT_EQ(lines[4], "manager note remark");
}

}  // namespace
