/*
 * Checks how the bulk link opens: finding a manager by its interface class, testing it, reading
 * its serial number and pipes, and setting the pipe time-out. A test shapes the USB profile of a
 * simulated device, calls Link, then looks at the object's state and at what the bus saw, such as
 * handles held and platform calls. Link takes the first device in plug order that passes, so the
 * profile has to be shaped before it. An object holds one device at a time, and Close frees it for
 * others.
 */
#include "LinkTestSupport.h"

#include "link/WUsbBulkD.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace linktest;

TEST(ParseSerialNumber, ReadsTheTextAsAnUnsignedHexadecimalNumber)
{
    struct Row {
        std::u16string Text;
        uint32_t Expected;
    };
    // Blanks are skipped, a sign and 0x are accepted, and reading stops at the first character
    // that is no digit, so 12G4 gives 0x12. A minus negates modulo 2^32: -10 is 2^32 - 16, or
    // 0xFFFFFFF0. A number beyond 32 bits gives 0xFFFFFFFF, with or without a minus. Text without
    // digits gives 0.
    const Row rows[] = {
        {u"00A1", 161},
        {u"12G4", 0x12},
        {u"", 0},
        {u"FFFFFFFFF", 0xFFFFFFFF},
        {u"FFFFFFFF", 0xFFFFFFFF},
        {u"000000000012345678", 0x12345678},  // leading zeros do not overflow
        {u"deadBEEF", 0xDEADBEEF},
        {u" \t\r\n\v\f1f", 0x1F},
        {u"+10", 0x10},
        {u"-1", 0xFFFFFFFF},
        {u"-10", 0xFFFFFFF0},
        {u"-FFFFFFFFF", 0xFFFFFFFF},  // overflow wins over the sign
        {u"0x1A", 0x1A},
        {u"0X1a", 0x1A},
        {u"-0x2", 0xFFFFFFFE},
        {u"0x", 0},
        {u"0xG", 0},
        {u"x1", 0},
        {u"+", 0},
        {u"1 2", 1},
        {u"\uFF11", 0},  // a full-width digit is no digit
    };
    for (const Row& row : rows)
        EXPECT_EQ(ParseSerialNumber(row.Text.c_str()), row.Expected)
            << "text of " << row.Text.size() << " units, first " << (row.Text.empty() ? 0 : int(row.Text[0]));
    EXPECT_EQ(ParseSerialNumber(nullptr), 0u);
}

TEST(WUsbBulkD, NoManagerPresentLeavesTheObjectClosed)
{
    VirtualClock clock;
    SimUsbBus bench(clock);
    RecordingTrace trace;
    WUsbBulkD link(ManagerInterfaceGuid(), trace, bench);
    EXPECT_FALSE(link.Link());
    EXPECT_FALSE(link.LinkIsOpen());
    EXPECT_FALSE(link.HasUsbHandle());
    EXPECT_TRUE(trace.Calls.empty());
}

TEST(WUsbBulkD, LinkOpensTheManagerAndReadsItsSerialNumberAndPipes)
{
    LinkRig b;
    // The interrupt pipe is an IN pipe too and comes first, so choosing by the direction bit 0x80
    // alone would pick 0x83; the pipe type has to count as well.
    b.Device.Usb().Pipes = {{3, 0x83}, {BulkPlatform::kPipeTypeBulk, 0x01}, {BulkPlatform::kPipeTypeBulk, 0x82}};
    ASSERT_TRUE(b.Manager.Link());
    EXPECT_TRUE(b.Manager.LinkIsOpen());
    EXPECT_TRUE(b.Manager.HasUsbHandle());
    EXPECT_TRUE(b.Bus.IsHeld(b.Device));
    EXPECT_EQ(b.Manager.DeviceNumber(), 0xA1u);
    EXPECT_EQ(b.Manager.InPipeId(), 0x82);
    EXPECT_EQ(b.Manager.OutPipeId(), 0x01);

    const uint64_t calls = b.Bus.PlatformCalls();
    EXPECT_TRUE(b.Manager.Link());  // open already: the platform is not touched
    EXPECT_EQ(b.Bus.PlatformCalls(), calls);

    b.Manager.Close();
    EXPECT_FALSE(b.Manager.LinkIsOpen());
    EXPECT_FALSE(b.Bus.IsHeld(b.Device));
    const uint64_t afterClose = b.Bus.PlatformCalls();
    b.Manager.Close();  // closing a closed object does nothing
    EXPECT_EQ(b.Bus.PlatformCalls(), afterClose);
}

// Each row spoils a device in front of a sound one: Link passes over it and takes the next.
TEST(WUsbBulkD, LinkPassesOverDevicesThatFailTheChecks)
{
    using Pipe = BulkPlatform::PipeInfo;
    constexpr uint8_t kBulk = BulkPlatform::kPipeTypeBulk;
    constexpr uint8_t kInterrupt = 3;
    constexpr uint8_t kIsochronous = 1;
    struct Row {
        const char* Name;
        std::function<void(SimUsbProfile&)> Spoil;
        bool FirstTaken;
    };
    // A device passes with exactly one bulk IN and one bulk OUT pipe; pipes of other types are
    // ignored. The descriptor cut to 17 bytes is one short of the 18 of a USB device descriptor.
    const Row rows[] = {
        {"sound", [](SimUsbProfile&) {}, true},
        {"only a bulk IN pipe", [](SimUsbProfile& p) { p.Pipes = {Pipe{kBulk, 0x81}}; }, false},
        {"only a bulk OUT pipe", [](SimUsbProfile& p) { p.Pipes = {Pipe{kBulk, 0x02}}; }, false},
        {"two bulk OUT pipes", [](SimUsbProfile& p) { p.Pipes = {{kBulk, 0x81}, {kBulk, 0x02}, {kBulk, 0x03}}; },
         false},
        {"two bulk IN pipes", [](SimUsbProfile& p) { p.Pipes = {{kBulk, 0x81}, {kBulk, 0x82}, {kBulk, 0x02}}; },
         false},
        {"interrupt and isochronous pipes besides",
         [](SimUsbProfile& p) {
             p.Pipes = {{kInterrupt, 0x83}, {kBulk, 0x81}, {kIsochronous, 0x04}, {kInterrupt, 0x05}, {kBulk, 0x02}};
         },
         true},
        {"interrupt pipes instead of bulk", [](SimUsbProfile& p) { p.Pipes = {{kInterrupt, 0x81}, {kInterrupt, 0x02}}; },
         false},
        {"no pipes", [](SimUsbProfile& p) { p.Pipes.clear(); }, false},
        {"not openable", [](SimUsbProfile& p) { p.Openable = false; }, false},
        {"USB initialisation fails", [](SimUsbProfile& p) { p.UsbInitFails = true; }, false},
        {"device descriptor fails", [](SimUsbProfile& p) { p.DeviceDescriptorFails = true; }, false},
        {"device descriptor short", [](SimUsbProfile& p) { p.DeviceDescriptor.resize(17); }, false},
        {"serial descriptor fails", [](SimUsbProfile& p) { p.StringDescriptorFails = true; }, false},
        {"interface query fails", [](SimUsbProfile& p) { p.InterfaceQueryFails = true; }, false},
        {"pipe query fails", [](SimUsbProfile& p) { p.PipeQueryFails = true; }, false},
        {"another interface class", [](SimUsbProfile& p) { p.InterfaceGuid.Data1 ^= 1; }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        VirtualClock clock;
        SimUsbBus bench(clock);
        RecordingTrace trace;
        SimManager first(ManagerIdent(1), u"1");
        SimManager second(ManagerIdent(2), u"2");
        // Spoiled before it is plugged in, and plugged in ahead of the sound one, so it would be
        // taken if it passed. The serial numbers 1 and 2 show which device was.
        row.Spoil(first.Usb());
        bench.Plug(first);
        bench.Plug(second);
        WUsbBulkD link(ManagerInterfaceGuid(), trace, bench);
        ASSERT_TRUE(link.Link());
        EXPECT_EQ(bench.IsHeld(first), row.FirstTaken);
        EXPECT_EQ(bench.IsHeld(second), !row.FirstTaken);
        EXPECT_EQ(link.DeviceNumber(), row.FirstTaken ? 1u : 2u);
        EXPECT_EQ(bench.HeldCount(), 1u);  // a device passed over is released again
    }
}

// The string-descriptor count comes from the device and is checked before the text is read.
TEST(WUsbBulkD, SerialDescriptorCountIsCheckedBeforeUse)
{
    const Bytes twelve = SimUsbProfile::StringDescriptor(u"12");  // 06 03 '1' 00 '2' 00
    Bytes full(254, 0);                                          // 126 units of '7' and no terminator
    full[0] = 254;
    full[1] = 3;
    // The low half of each unit is written and the high half stays zero: 2 + 126 * 2 = 254 bytes.
    // That many digits overflow, hence 0xFFFFFFFF below.
    for (size_t i = 2; i < full.size(); i += 2)
        full[i] = '7';
    struct Row {
        const char* Name;
        Bytes Descriptor;
        // The byte count the device reports, where it is to differ from the size of the
        // descriptor.
        std::optional<size_t> Count;
        uint32_t Expected;
    };
    // In the odd row, 5 bytes are the header, one whole unit and the byte '2'. Taking the sixth
    // byte '0' as well would make the unit 0x3032, which is no digit, and the number would be 1. A
    // count under 2 leaves no text rather than a negative length, and 4000 reads no further than
    // the buffer.
    const Row rows[] = {
        {"whole", twelve, std::nullopt, 0x12},
        // The byte behind an odd count is not the device's: the last unit's high half is zero.
        {"odd count keeps the last byte as a unit's low half", {0x06, 0x03, '1', 0x00, '2', '0'}, 5, 0x12},
        {"count below the header", twelve, 1, 0},
        {"count zero", twelve, 0, 0},
        {"header only", twelve, 2, 0},
        {"count larger than the buffer", full, 4000, 0xFFFFFFFF},
        {"buffer filled to the end", full, std::nullopt, 0xFFFFFFFF},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        LinkRig b;
        b.Device.Usb().SerialDescriptor = row.Descriptor;
        b.Device.Usb().SerialCount = row.Count;
        // A text that yields no number does not turn the device away; its number is just 0. A
        // failing descriptor request does turn it away.
        ASSERT_TRUE(b.Manager.Link());
        EXPECT_EQ(b.Manager.DeviceNumber(), row.Expected);
    }
}

TEST(WUsbBulkD, TwoObjectsOpenTwoManagersAndAThirdFindsNone)
{
    VirtualClock clock;
    SimUsbBus bench(clock);
    RecordingTrace trace;
    SimManager first(ManagerIdent(1), u"10");
    SimManager second(ManagerIdent(2), u"20");
    bench.Plug(first);
    bench.Plug(second);
    // The three share one bus, and a manager held by one object cannot be opened by another, so
    // each Link takes the first that is still free.
    OsdpManager one(ManagerInterfaceGuid(), trace, bench, clock);
    OsdpManager two(ManagerInterfaceGuid(), trace, bench, clock);
    OsdpManager three(ManagerInterfaceGuid(), trace, bench, clock);
    ASSERT_TRUE(one.Link());
    ASSERT_TRUE(two.Link());
    EXPECT_FALSE(three.Link());
    EXPECT_EQ(one.DeviceNumber(), 0x10u);
    EXPECT_EQ(two.DeviceNumber(), 0x20u);
    EXPECT_FALSE(three.LinkIsOpen());

    one.Close();  // the first manager is free again: the third object gets it
    EXPECT_TRUE(three.Link());
    EXPECT_EQ(three.DeviceNumber(), 0x10u);
}

// Link tells a device that is there but cannot be opened from no device, and both from one
// that opened and failed the checks.
TEST(WUsbBulkD, LastLinkResultSaysWhyTheLinkStayedClosed)
{
    using Result = WUsbBulkD::LinkResult;
    struct Row {
        const char* Name;
        std::function<void(LinkRig&, WUsbBulkD& holder)> Arrange;
        Result Expected;
    };
    // Nothing to find on the bus is NoDevice. A device that cannot be opened or initialised is
    // Refused, whether it is held or broken; one that opens and then fails a check is Rejected.
    const Row rows[] = {
        {"no manager", [](LinkRig& b, WUsbBulkD&) { b.Bus.Unplug(b.Device); }, Result::NoDevice},
        {"held by another object", [](LinkRig&, WUsbBulkD& holder) { ASSERT_TRUE(holder.Link()); }, Result::Refused},
        {"not openable", [](LinkRig& b, WUsbBulkD&) { b.Device.Usb().Openable = false; }, Result::Refused},
        {"USB initialisation fails", [](LinkRig& b, WUsbBulkD&) { b.Device.Usb().UsbInitFails = true; },
         Result::Refused},
        {"no pipes", [](LinkRig& b, WUsbBulkD&) { b.Device.Usb().Pipes.clear(); }, Result::Rejected},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        LinkRig b;
        // Declared after the rig, so that it is destroyed before the bus and the trace it refers
        // to.
        WUsbBulkD holder(ManagerInterfaceGuid(), b.Trace, b.Bus);
        row.Arrange(b, holder);
        EXPECT_FALSE(b.Manager.Link());
        EXPECT_EQ(b.Manager.LastLinkResult(), row.Expected);
    }
    LinkRig b;
    ASSERT_TRUE(b.Manager.Link());
    EXPECT_EQ(b.Manager.LastLinkResult(), Result::Open);
}

TEST(WUsbBulkD, SetPipeTimeoutIsCachedAndResetByEveryLink)
{
    LinkRig b;
    b.Manager.SetPipeTimeout(50);  // closed: no call, no throw
    EXPECT_EQ(b.Bus.PipeTimeoutCalls(), 0u);

    ASSERT_TRUE(b.Manager.Link());
    EXPECT_EQ(b.Manager.CurrentPipeTimeout(), 0u);
    b.Manager.SetPipeTimeout(50);
    // Equal to the cached value, so the driver is not called and the count stays at 1.
    b.Manager.SetPipeTimeout(50);
    EXPECT_EQ(b.Bus.PipeTimeoutCalls(), 1u);
    EXPECT_EQ(b.Bus.InPipeTimeoutOf(b.Device), 50u);
    b.Manager.SetPipeTimeout(20);
    EXPECT_EQ(b.Bus.PipeTimeoutCalls(), 2u);
    EXPECT_EQ(b.Manager.CurrentPipeTimeout(), 20u);

    b.Manager.Close();
    // The cached value says nothing about the next handle. Without the reset in Link, setting 20
    // again would be skipped and the new handle would never be given it.
    EXPECT_EQ(b.Manager.CurrentPipeTimeout(), 20u);  // kept until the next Link
    b.Manager.SetPipeTimeout(20);
    EXPECT_EQ(b.Bus.PipeTimeoutCalls(), 2u);
    ASSERT_TRUE(b.Manager.Link());
    EXPECT_EQ(b.Manager.CurrentPipeTimeout(), 0u);
    b.Manager.SetPipeTimeout(20);  // the same value as before the Close reaches the driver
    EXPECT_EQ(b.Bus.PipeTimeoutCalls(), 3u);
    EXPECT_EQ(b.Bus.InPipeTimeoutOf(b.Device), 20u);
}

TEST(WUsbBulkD, SetPipeTimeoutRefusedThrowsCodeZeroAndKeepsTheCache)
{
    LinkRig b;
    ASSERT_TRUE(b.Manager.Link());
    b.Manager.SetPipeTimeout(50);
    b.Device.Usb().PipeTimeoutRefused = true;
    EXPECT_TRUE(ThrowsWUsbErr([&] { b.Manager.SetPipeTimeout(20); }, wusberr::kPipeTimeout, 0));
    // The cache still says 50, the value last accepted. Were it 20, another try with 20 would be
    // skipped as already done.
    EXPECT_EQ(b.Manager.CurrentPipeTimeout(), 50u);
    EXPECT_TRUE(b.Manager.LinkIsOpen());  // no failure closes the link
}

}  // namespace
