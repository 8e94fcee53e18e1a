// The manager's bulk link on the libusb back end, through the guest kernel's USB stack, against
// the simulated manager the bridge serves (scenario/installation.txt: m1 with three readers,
// m2 and halfpipe unplugged). Each test starts from the scenario's state and leaves it so.
#include "BuildSettings.h"
#include "GuestControl.h"
#include "diag/TraceSet.h"
#include "frame/Crc16.h"
#include "link/OsdpManager.h"
#include "readers/ReaderEvent.h"
#include "link/WUsbErr.h"
#include "platform/SystemClock.h"
#include "platform/libusb/LibusbBulkPlatform.h"
#include "support/ByteStrings.h"
#include "upgrade/FirmwareCatalogue.h"
#include "upgrade/FirmwareUpgrader.h"
#include "upgrade/UpgradeProgressView.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock_ = std::chrono::steady_clock;

// The ids come from the same build settings as the `--open-manager` program, so both look for the
// same device.
constexpr uint16_t kVendorId = RAVUVE_MANAGER_VID_VALUE;
constexpr uint16_t kProductId = RAVUVE_MANAGER_PID_VALUE;
// Bit 7 of a USB endpoint address gives the direction: 0x81 is endpoint 1 towards the host, 0x02
// endpoint 2 towards the device.
constexpr uint8_t kInPipe = 0x81;
constexpr uint8_t kOutPipe = 0x02;
constexpr uint8_t kInterruptPipe = 0x83;
constexpr uint8_t kPipeTypeInterrupt = 3;
constexpr uint32_t kM1Serial = 0xA1;  // its serial-number text is "00A1"
constexpr size_t kLargestFrame = 1032;

// A frame written from the protocol's table: length, letter, payload, CRC-16 low byte first.
std::vector<uint8_t> Frame(uint8_t letter, const std::vector<uint8_t>& payload)
{
    const size_t length = payload.size() + 5;
    std::vector<uint8_t> frame;
    frame.reserve(length);
    frame = {static_cast<uint8_t>(length & 0xFF), static_cast<uint8_t>(length >> 8), letter};
    frame.insert(frame.end(), payload.begin(), payload.end());
    const uint16_t crc = Crc16(frame.data(), frame.size(), kCrc16Initial);
    frame.push_back(static_cast<uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
    return frame;
}

// Bytes that step by 7 modulo 256 and repeat only after 256. The same place one packet of 64 later
// differs by 448 mod 256 = 192, so a lost, doubled or swapped packet shows up in a comparison.
// Different seeds tell queued transfers apart.
std::vector<uint8_t> Pattern(size_t count, uint8_t seed)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(seed + 7 * i);
    return bytes;
}

// Bytes as a bridge step writes them: hexadecimal digits without spaces.
std::string StepBytes(const std::vector<uint8_t>& bytes)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (uint8_t byte : bytes) {
        // The high half comes first and leading zeros stay: 0x0A becomes "0A", two digits for each
        // byte.
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

// A new back end for each count. It counts whatever is listed under the two ids, usable or not:
// the halfpipe device counts as well.
size_t ListedManagers()
{
    LibusbBulkPlatform platform(kVendorId, kProductId);
    return platform.ListInterfacePaths(UsbGuid{}).size();
}

// Waits for exactly `count`, so 0 serves to wait for a device to go as well as others to come.
bool WaitForManagers(size_t count)
{
    return WaitUntil([count] { return ListedManagers() == count; }, kDeviceSettle);
}

// Steps of the bridge; a refused step fails the test where it is asked for.
void Bridge(const std::string& step) { ASSERT_EQ(GuestControl::Step(step), "ok") << step; }

class NoView : public UpgradeProgressView {
public:
    void ShowUpgrade(const std::string&, const std::string&) override {}
    void SetProgress(int) override {}
    void Repaint() override {}
    void CloseView() override {}
};

class ManagerThroughKernel : public testing::Test {
protected:
    // A manager object of the tool on its own libusb back end, as the window builds it.
    struct Tool {
        // The manager is built from the three members above it, so it has to stay last: members
        // are constructed in this order and destroyed in reverse.
        LibusbBulkPlatform Platform{kVendorId, kProductId};
        SystemClock Time;
        TraceSet Trace;
        OsdpManager Manager{ManagerInterfaceGuid(), Trace, Platform, Time};
    };

    // The first listed manager opened on the raw back end, its IN pipe read empty.
    struct RawPipes {
        LibusbBulkPlatform Platform{kVendorId, kProductId};
        BulkPlatform::Handle File = BulkPlatform::kNoHandle;
        BulkPlatform::Handle Usb = BulkPlatform::kNoHandle;

        bool Open()
        {
            // The first path is m1 only because SetUp has waited until it is the one device
            // listed.
            const auto paths = Platform.ListInterfacePaths(UsbGuid{});
            if (paths.empty())
                return false;
            File = Platform.OpenPath(paths.front());
            Usb = File != BulkPlatform::kNoHandle ? Platform.InitializeUsb(File) : BulkPlatform::kNoHandle;
            // The short time-out of 20 ms also sets how long the emptying loop below waits once
            // nothing is left.
            if (Usb == BulkPlatform::kNoHandle || !Platform.SetPipeTimeout(Usb, kInPipe, 20))
                return false;
            std::vector<uint8_t> scratch(kLargestFrame);
            size_t received = 0;
            // Ends at the first read that fails or brings nothing. The buffer holds the largest
            // frame, so a leftover frame fits in one read.
            while (Platform.ReadPipe(Usb, kInPipe, scratch.data(), scratch.size(), received) && received > 0) {
            }
            return true;
        }
        // The outcome of the read is left aside and only the byte count used: a time-out gives an
        // empty vector, an overflowing read the bytes that did arrive.
        std::vector<uint8_t> Read(size_t capacity)
        {
            std::vector<uint8_t> buffer(capacity);
            size_t received = 0;
            Platform.ReadPipe(Usb, kInPipe, buffer.data(), capacity, received);
            buffer.resize(received);
            return buffer;
        }
    };

    // Back to the scenario: m1 alone, listed and answering. A listing of one device alone
    // may still be the last of another going.
    void SetUp() override
    {
        Bridge("reset");
        ASSERT_TRUE(WaitUntil(
            [] {
                // Each attempt builds its own manager and destroys it on return, so the device is
                // not held when the test opens its own. Link is tried only once a single device is
                // listed.
                Tool tool;
                return ListedManagers() == 1 && tool.Manager.Link() && tool.Manager.DeviceNumber() == kM1Serial;
            },
            kDeviceSettle))
            << "the scenario's one manager is not listed";
    }
    // The result is not checked here, since the next SetUp resets again and insists on "ok".
    void TearDown() override { GuestControl::Step("reset"); }
};

TEST_F(ManagerThroughKernel, IsFoundByItsIdsWithItsSerialNumberAndIdentity)
{
    Tool tool;
    ASSERT_TRUE(tool.Platform.Started());
    ASSERT_TRUE(tool.Manager.Link());
    // The serial number is there after Link alone; the fields of Ident are read after
    // StartConnection.
    EXPECT_EQ(tool.Manager.DeviceNumber(), kM1Serial);
    tool.Manager.StartConnection();
    EXPECT_EQ(tool.Manager.Ident.Nr, 0x1201);
    EXPECT_EQ(tool.Manager.Ident.Type, 0x003F);
    EXPECT_EQ(tool.Manager.Ident.Soft, 2);
    // 576 units of 100 baud are 57600 baud.
    EXPECT_EQ(tool.Manager.Ident.Aux, 576) << "the bus speed, in units of 100 baud";
}

TEST_F(ManagerThroughKernel, AnInterfaceWithoutABulkOutPipeIsPassedOver)
{
    Bridge("unplug m1");
    Bridge("plug halfpipe");
    ASSERT_TRUE(WaitForManagers(1));
    {
        // The inner scope destroys the raw back end before the tool tries the same device, so the
        // refusal further down can be put down to the missing pipe and not to an interface still
        // in use.
        RawPipes raw;
        const auto paths = raw.Platform.ListInterfacePaths(UsbGuid{});
        ASSERT_EQ(paths.size(), 1u);
        raw.File = raw.Platform.OpenPath(paths.front());
        raw.Usb = raw.Platform.InitializeUsb(raw.File);
        uint8_t endpoints = 0;
        ASSERT_TRUE(raw.Platform.QueryInterfaceSettings(raw.Usb, 0, endpoints));
        // Two endpoints are there, as the next checks show: the bulk IN pipe, and an interrupt
        // pipe that also points towards the host. Nothing can carry a request out.
        ASSERT_EQ(endpoints, 2);
        BulkPlatform::PipeInfo pipe;
        ASSERT_TRUE(raw.Platform.QueryPipe(raw.Usb, 0, 0, pipe));
        EXPECT_EQ(pipe.Type, BulkPlatform::kPipeTypeBulk);
        EXPECT_EQ(pipe.PipeId, kInPipe);
        ASSERT_TRUE(raw.Platform.QueryPipe(raw.Usb, 0, 1, pipe));
        EXPECT_EQ(pipe.Type, kPipeTypeInterrupt);
        EXPECT_EQ(pipe.PipeId, kInterruptPipe);
    }
    Tool tool;
    EXPECT_FALSE(tool.Manager.Link()) << "a manager without a bulk OUT pipe is no manager";

    Bridge("plug m1");
    // The halfpipe device stays plugged, so Link has two candidates and must go past the unusable
    // one whatever its place in the list.
    ASSERT_TRUE(WaitForManagers(2));
    Tool again;
    ASSERT_TRUE(again.Manager.Link());
    EXPECT_EQ(again.Manager.DeviceNumber(), kM1Serial) << "the sound manager is taken, wherever it is listed";
}

TEST_F(ManagerThroughKernel, AManagerHeldOpenIsRefusedToASecondObjectAndAnotherProgram)
{
    char self[4096] = {};
    // readlink writes no terminating zero. The zeroed buffer, with one byte held back, supplies
    // it.
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    // The test program starts itself again; its main handles the option and exits with 0 when the
    // open succeeded, 1 when it was refused.
    const std::string otherProgram = std::string(self) + " --open-manager";
    const auto otherProgramOpens = [&] {
        const int status = std::system(otherProgram.c_str());
        // std::system returns a wait status, in which the exit code means something only after a
        // normal exit. A crash or a program that could not be started therefore also reads as "not
        // opened".
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };

    // This success shows that the other program runs and can open the manager, which gives the
    // later failure its meaning as a refusal.
    EXPECT_TRUE(otherProgramOpens()) << "nobody holds it yet";
    Tool first;
    ASSERT_TRUE(first.Manager.Link());
    Tool second;
    EXPECT_FALSE(second.Manager.Link()) << "this program holds it";
    EXPECT_FALSE(otherProgramOpens()) << "the claimed interface is refused to another program";

    // `first` stays alive, so it is CloseManager and not a destructor that has to give the
    // interface back.
    first.Manager.CloseManager();
    EXPECT_TRUE(second.Manager.Link());
}

TEST_F(ManagerThroughKernel, APipeTimeOutBoundsAReadThatGetsNothing)
{
    RawPipes raw;
    ASSERT_TRUE(raw.Open());
    // Two values, so that a fixed wait inside the back end cannot pass for the time-out that was
    // set: 20 ms of waiting would fail the row of 300.
    for (const uint32_t timeout : {20u, 300u}) {
        SCOPED_TRACE(timeout);
        ASSERT_TRUE(raw.Platform.SetPipeTimeout(raw.Usb, kInPipe, timeout));
        std::vector<uint8_t> buffer(kLargestFrame);
        // Starts at a value no empty read should leave, so the check for 0 proves that the read
        // writes the count even when it fails.
        size_t received = 99;
        const auto started = Clock_::now();
        EXPECT_FALSE(raw.Platform.ReadPipe(raw.Usb, kInPipe, buffer.data(), buffer.size(), received));
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock_::now() - started);
        EXPECT_EQ(received, 0u);
        EXPECT_GE(waited.count(), timeout);
        // The margin of 2000 ms is for a slow guest: the read may take up to 2020 or 2300 ms, but
        // must not hang.
        EXPECT_LT(waited.count(), timeout + 2000) << "the read ends with its time-out";
    }
}

TEST_F(ManagerThroughKernel, TransfersArriveWholeAcrossPacketsAndSplitOnlyAtWholePackets)
{
    RawPipes raw;
    ASSERT_TRUE(raw.Open());
    // One case: the transfers queued together, the buffer size used for each read, and what the
    // successive reads must return.
    struct Row {
        const char* Case;
        std::vector<std::vector<uint8_t>> Queued;
        size_t Capacity;
        std::vector<std::vector<uint8_t>> Reads;
    };
    // A payload of 1027 and 5 bytes around it make 1032, which is 16 packets of 64 and a last one
    // of 8.
    const std::vector<uint8_t> largest = Frame('e', Pattern(kLargestFrame - 5, 1));
    // A transfer of exactly 64 bytes has no short packet to mark its end. If that end were missed,
    // the first read would return 74 bytes, the next transfer's 10 joined on.
    const std::vector<uint8_t> onePacket = Pattern(64, 2);
    // With a buffer of 64 the 100 bytes come as 64 and then 36; nothing may be lost between the
    // two reads.
    const std::vector<uint8_t> hundred = Pattern(100, 3);
    const std::vector<Row> rows = {
        {"the largest frame, 17 packets", {largest}, kLargestFrame, {largest}},
        {"a transfer of one whole packet ends where the device ends it", {onePacket, Pattern(10, 4)}, kLargestFrame,
         {onePacket, Pattern(10, 4)}},
        {"a buffer of whole packets takes what fits, the rest comes next",
         {hundred},
         64,
         {std::vector<uint8_t>(hundred.begin(), hundred.begin() + 64),
          std::vector<uint8_t>(hundred.begin() + 64, hundred.end())}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Case);
        // Everything is queued before the first read, so the borders between transfers cannot come
        // from timing.
        for (const auto& transfer : row.Queued)
            Bridge("queue m1 " + StepBytes(transfer));
        for (const auto& expected : row.Reads)
            EXPECT_TRUE(SameBytes(expected, raw.Read(row.Capacity)));
        // Surplus bytes would otherwise turn up in the next row's first read. This one runs into
        // the 20 ms time-out set by Open.
        EXPECT_TRUE(raw.Read(kLargestFrame).empty()) << "nothing more";
    }
}

TEST_F(ManagerThroughKernel, AReadThatOverflowsKeepsTheBytesThatArrived)
{
    RawPipes raw;
    ASSERT_TRUE(raw.Open());
    // The buffer of 40 is no multiple of the packet size, so the host sees an overflow; the part
    // that fitted must still be handed over.
    const std::vector<uint8_t> hundred = Pattern(100, 5);
    Bridge("queue m1 " + StepBytes(hundred));
    // 40 bytes of buffer: the first packet of 64 bytes does not fit and babbles.
    EXPECT_TRUE(SameBytes(std::vector<uint8_t>(hundred.begin(), hundred.begin() + 40), raw.Read(40)));
}

TEST_F(ManagerThroughKernel, StaleBytesAreDrainedAndASilentRequestIsSentAgain)
{
    Tool tool;
    ASSERT_TRUE(tool.Manager.Link());
    // Queued after Link, so that the leftovers are waiting when StartConnection sends its request.
    // These 30 bytes are no frame at all.
    Bridge("queue m1 " + StepBytes(Pattern(30, 6)));
    // A well-formed reply with a valid CRC: the letter with 0x80 added marks a reply, 0x4D
    // becoming 0xCD. Its contents cannot give it away, so it has to be drained before the request
    // goes out.
    Bridge("queue m1 " + StepBytes(Frame('M' | 0x80, {1, 2, 3, 4, 5, 6, 7, 8})));
    Bridge("fault m1 no-reply M");
    // Only the difference is checked, so requests made before this point do not matter.
    const int before = std::stoi(GuestControl::Ask("ask m1 count M"));
    tool.Manager.StartConnection();
    EXPECT_EQ(tool.Manager.Ident.Nr, 0x1201) << "not the stale identity 0x0201";
    EXPECT_EQ(std::stoi(GuestControl::Ask("ask m1 count M")) - before, 2) << "the silent request and its resend";
}

TEST_F(ManagerThroughKernel, AFaultyReplyIsOutlivedByTheResend)
{
    Tool tool;
    ASSERT_TRUE(tool.Manager.Link());
    tool.Manager.StartConnection();
    // Not late-reply: the simulator makes a reply late by the program's IN-pipe time-out, which
    // a device on the bus does not know.
    for (const char* fault : {"no-reply", "bad-crc", "wrong-length", "wrong-letter"}) {
        SCOPED_TRACE(fault);
        Bridge(std::string("fault m1 ") + fault + " N");
        const int before = std::stoi(GuestControl::Ask("ask m1 count N"));
        EXPECT_NO_THROW(tool.Manager.ReadReaderList());
        EXPECT_EQ(tool.Manager.ReaderCount(), 3);
        EXPECT_EQ(std::stoi(GuestControl::Ask("ask m1 count N")) - before, 2) << "the request and its resend";
    }
}

TEST_F(ManagerThroughKernel, PassThroughReachesTheReadersAndPushedEventsTheLink)
{
    Tool tool;
    ASSERT_TRUE(tool.Manager.Link());
    tool.Manager.StartConnection();
    tool.Manager.ReadReaderList();
    ASSERT_EQ(tool.Manager.ReaderCount(), 3);
    EXPECT_EQ(tool.Manager.Readers()[0].Ident.Nr, 1001);
    EXPECT_EQ(tool.Manager.Readers()[1].Ident.Nr, 1002);
    EXPECT_EQ(tool.Manager.Readers()[2].Ident.Nr, 310);
    EXPECT_TRUE(tool.Manager.Readers()[0].Online);
    EXPECT_FALSE(tool.Manager.Readers()[2].Online);

    const uint8_t options[8] = {0x06, 0x20, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(tool.Manager.WriteReaderConfig(1, 0, options));
    EXPECT_EQ(GuestControl::Ask("ask m1 options 1002"), "062000");

    Bridge("card m1 1002 DEADBEEF00112233");
    std::array<uint8_t, kEventDataSize> event{};
    uint16_t index = OsdpManager::kNoEvent;
    ASSERT_TRUE(WaitUntil([&] { return (index = tool.Manager.FetchEvent(event.data())) != OsdpManager::kNoEvent; },
                          2000ms));
    EXPECT_EQ(index, 1);
    EXPECT_TRUE(SameBytes({0, 0, 0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x11, 0x22, 0x33},
                          std::vector<uint8_t>(event.begin(), event.begin() + 10)));
}

TEST_F(ManagerThroughKernel, AnUpgradeRestartsTheManagerWhichComesBackWithTheNewVersion)
{
    Bridge("soft m1 1");
    Tool tool;
    ASSERT_TRUE(tool.Manager.Link());
    tool.Manager.StartConnection();
    ASSERT_EQ(tool.Manager.Ident.Soft, 1);

    NoView view;
    FirmwareUpgrader upgrader(view, StoredFirmware(), tool.Time);
    const int restarts = std::stoi(GuestControl::Ask("ask m1 restarts"));
    EXPECT_TRUE(upgrader.UpgradeManager(tool.Manager, "RaVUVE Manager").Upgraded());
    EXPECT_FALSE(tool.Manager.LinkIsOpen());
    EXPECT_EQ(std::stoi(GuestControl::Ask("ask m1 restarts")), restarts + 1);

    ASSERT_TRUE(WaitUntil([&] { return tool.Manager.Link(); }, kDeviceSettle)) << "re-enumerated";
    tool.Manager.StartConnection();
    EXPECT_EQ(tool.Manager.Ident.Soft, 2);
}

TEST_F(ManagerThroughKernel, AnUnplugInTheMiddleOfAnExchangeFailsItAndTheManagerIsFoundAgain)
{
    Tool tool;
    ASSERT_TRUE(tool.Manager.Link());
    tool.Manager.StartConnection();
    Bridge("fault m1 unplug-mid-exchange N");
    EXPECT_THROW(tool.Manager.ReadReaderList(), WUsbErr);
    tool.Manager.CloseManager();
    EXPECT_TRUE(WaitForManagers(0));
    EXPECT_FALSE(tool.Manager.Link());

    Bridge("plug m1");
    ASSERT_TRUE(WaitUntil([&] { return tool.Manager.Link(); }, kDeviceSettle));
    tool.Manager.StartConnection();
    tool.Manager.ReadReaderList();
    EXPECT_EQ(tool.Manager.ReaderCount(), 3);
}

}  // namespace
