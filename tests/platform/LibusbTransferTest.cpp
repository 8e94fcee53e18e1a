// The libusb back end's pipes over a stand-in device beneath its device calls: what a read
// transfer brought reaches the reader also when libusb ended it with a time-out or an
// overflow, every read transfer asks for whole packets, and the bytes a transfer brought
// beyond a read's capacity wait for the next reads, as long as the device is open.
#ifndef _WIN32

#include "platform/HeldPaths.h"
#include "platform/libusb/LibusbBulkPlatform.h"
#include "support/ByteStrings.h"

#include <libusb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kAbsentVendorId = 0xFFF0;
constexpr uint16_t kAbsentProductId = 0xFFFE;
constexpr uint8_t kInPipe = 0x81;
constexpr uint8_t kOutPipe = 0x02;
constexpr uint32_t kEventFetchMs = 5;
const std::string kPath = "usb:7-3.1";

// `count` bytes 00 01 02 …, from `first` on.
std::vector<uint8_t> Counting(size_t count, uint8_t first = 0)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
}

// The device behind the seam. Each IN transfer takes the next scripted answer (none left: a
// time-out with nothing); each OUT transfer takes a scripted count of the bytes offered.
struct StandInDevice {
    struct InAnswer {
        int Result = LIBUSB_SUCCESS;
        std::vector<uint8_t> Bytes;   // what the device sends; more than asked for is cut off
    };
    struct OutAnswer {
        int Result = LIBUSB_SUCCESS;
        int Taken = 0;
    };
    struct Request {
        uint8_t PipeId = 0;
        int Length = 0;
        uint32_t Milliseconds = 0;
        std::vector<uint8_t> Written;
    };

    std::map<uint8_t, uint16_t> MaxPacketSizes{{kInPipe, 64}, {kOutPipe, 64}};
    std::deque<InAnswer> Sends;
    std::deque<OutAnswer> Takes;
    std::vector<Request> Requests;
    int Claims = 0;
    int Releases = 0;

    // The handle the stand-in claim gives: a tag that only these calls see.
    libusb_device_handle* Tag() { return reinterpret_cast<libusb_device_handle*>(this); }

    LibusbBulkPlatform::DeviceCalls Calls()
    {
        LibusbBulkPlatform::DeviceCalls calls;
        calls.Claim = [this](const std::string&) {
            ++Claims;
            LibusbBulkPlatform::ClaimedDevice claim;
            claim.Device = Tag();
            claim.InterfaceNumber = 0;
            claim.MaxPacketSizes = MaxPacketSizes;
            return claim;
        };
        calls.Release = [this](const LibusbBulkPlatform::ClaimedDevice& claim) {
            EXPECT_EQ(claim.Device, Tag());
            ++Releases;
        };
        calls.BulkTransfer = [this](libusb_device_handle* device, uint8_t pipeId, uint8_t* bytes, int length,
                                    int& transferred, uint32_t milliseconds) {
            EXPECT_EQ(device, Tag());
            Request request{pipeId, length, milliseconds, {}};
            if ((pipeId & LIBUSB_ENDPOINT_IN) == 0) {
                request.Written.assign(bytes, bytes + length);
                Requests.push_back(request);
                const OutAnswer answer = Takes.empty() ? OutAnswer{LIBUSB_SUCCESS, length} : Takes.front();
                if (!Takes.empty())
                    Takes.pop_front();
                transferred = std::min(answer.Taken, length);
                return answer.Result;
            }
            Requests.push_back(request);
            if (Sends.empty()) {
                transferred = 0;
                return static_cast<int>(LIBUSB_ERROR_TIMEOUT);
            }
            const InAnswer answer = Sends.front();
            Sends.pop_front();
            transferred = std::min(static_cast<int>(answer.Bytes.size()), length);
            std::copy_n(answer.Bytes.begin(), transferred, bytes);
            return answer.Result;
        };
        return calls;
    }
};

// A platform over the stand-in device; Open opens its path and initialises its USB interface.
class LibusbTransferTest : public ::testing::Test {
protected:
    void Open(const std::map<uint8_t, uint16_t>& maxPacketSizes = {{kInPipe, 64}, {kOutPipe, 64}})
    {
        Device.MaxPacketSizes = maxPacketSizes;
        File = Platform.OpenPath(kPath);
        ASSERT_NE(File, BulkPlatform::kNoHandle);
        Usb = Platform.InitializeUsb(File);
        ASSERT_NE(Usb, BulkPlatform::kNoHandle);
        ASSERT_TRUE(Platform.SetPipeTimeout(Usb, kInPipe, kEventFetchMs));
    }

    // One read of up to `capacity` bytes; `ok` receives ReadPipe's result.
    std::vector<uint8_t> Read(size_t capacity, bool& ok)
    {
        std::vector<uint8_t> buffer(capacity, 0xEE);
        size_t received = 99;
        ok = Platform.ReadPipe(Usb, kInPipe, buffer.data(), buffer.size(), received);
        EXPECT_LE(received, capacity);
        buffer.resize(std::min(received, capacity));
        return buffer;
    }

    size_t Transfers() const { return Device.Requests.size(); }

    StandInDevice Device;
    LibusbBulkPlatform Platform{kAbsentVendorId, kAbsentProductId, Device.Calls()};
    BulkPlatform::Handle File = BulkPlatform::kNoHandle;
    BulkPlatform::Handle Usb = BulkPlatform::kNoHandle;
};

TEST_F(LibusbTransferTest, AReadKeepsTheBytesATransferBroughtAlsoWhenItEndedInATimeOutOrAnOverflow)
{
    struct Row {
        const char* Case;
        StandInDevice::InAnswer Answer;
        bool ExpectedOk;
        std::vector<uint8_t> Expected;
    };
    const std::vector<uint8_t> statusReply = {0x06, 0x00, 0xEE, 0x00, 0x4D, 0x0C};
    const std::vector<Row> rows = {
        {"a short packet ends the transfer", {LIBUSB_SUCCESS, statusReply}, true, statusReply},
        {"a frame that fills its last packet, then the time-out", {LIBUSB_ERROR_TIMEOUT, Counting(64)}, true, Counting(64)},
        {"a frame of two packets, then the time-out", {LIBUSB_ERROR_TIMEOUT, Counting(128)}, true, Counting(128)},
        {"the device's last packet overflowed", {LIBUSB_ERROR_OVERFLOW, Counting(40)}, true, Counting(40)},
        {"the time-out with nothing", {LIBUSB_ERROR_TIMEOUT, {}}, false, {}},
        {"a zero-length packet", {LIBUSB_SUCCESS, {}}, false, {}},
        {"the device went away after some bytes", {LIBUSB_ERROR_NO_DEVICE, Counting(10)}, false, {}},
        {"an I/O error after some bytes", {LIBUSB_ERROR_IO, Counting(10)}, false, {}},
    };
    Open();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Case);
        Device.Requests.clear();
        Device.Sends = {row.Answer};
        bool ok = false;
        const std::vector<uint8_t> read = Read(1032, ok);
        EXPECT_EQ(ok, row.ExpectedOk);
        EXPECT_TRUE(SameBytes(row.Expected, read));
        EXPECT_EQ(Transfers(), 1u);

        // Nothing of it is left for the next read, which meets the device again.
        const std::vector<uint8_t> next = Read(1032, ok);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(next.empty());
        EXPECT_EQ(Transfers(), 2u);
    }
}

TEST_F(LibusbTransferTest, AReadTransferAsksForWholePacketsThatHoldTheLargestFrame)
{
    struct Row {
        const char* Case;
        std::map<uint8_t, uint16_t> MaxPacketSizes;
        size_t Capacity;
        int ExpectedLength;
    };
    const std::vector<Row> rows = {
        {"full speed, 64-byte packets", {{kInPipe, 64}}, 1032, 1088},
        {"high speed, 512-byte packets", {{kInPipe, 512}}, 1032, 1536},
        {"super speed, 1024-byte packets", {{kInPipe, 1024}}, 1032, 2048},
        {"8-byte packets fit the largest frame exactly", {{kInPipe, 8}}, 1032, 1032},
        {"a small read still asks for whole packets", {{kInPipe, 64}}, 5, 1088},
        {"the drain's read of 1000 bytes", {{kInPipe, 512}}, 1000, 1536},
        {"bits above the packet size are not part of it", {{kInPipe, 0x1200}}, 1032, 1536},
        {"a packet size of 0 falls back to 1024", {{kInPipe, 0}}, 1032, 2048},
        {"no descriptor for the pipe falls back to 1024", {{kOutPipe, 64}}, 1032, 2048},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Case);
        Open(row.MaxPacketSizes);
        Device.Requests.clear();
        Device.Sends = {{LIBUSB_SUCCESS, Counting(6)}};
        bool ok = false;
        EXPECT_TRUE(SameBytes(Counting(std::min<size_t>(6, row.Capacity)), Read(row.Capacity, ok)));
        ASSERT_EQ(Transfers(), 1u);
        EXPECT_EQ(Device.Requests[0].PipeId, kInPipe);
        EXPECT_EQ(Device.Requests[0].Length, row.ExpectedLength);
        EXPECT_EQ(Device.Requests[0].Milliseconds, kEventFetchMs);
        Platform.ClosePath(File);
    }
}

TEST_F(LibusbTransferTest, BytesBeyondAReadsCapacityGoToTheNextReadsWithoutANewTransfer)
{
    // An event frame that fills its packet and a status reply behind it, in one transfer.
    Open();
    const std::vector<uint8_t> event = Counting(64, 0x40);
    const std::vector<uint8_t> status = {0x06, 0x00, 0xEE, 0x00, 0x4D, 0x0C};
    std::vector<uint8_t> both = event;
    both.insert(both.end(), status.begin(), status.end());
    Device.Sends = {{LIBUSB_SUCCESS, both}};

    struct Step {
        size_t Capacity;
        bool ExpectedOk;
        std::vector<uint8_t> Expected;
        size_t ExpectedTransfers;
    };
    const Step steps[] = {
        {50, true, std::vector<uint8_t>(both.begin(), both.begin() + 50), 1},
        {10, true, std::vector<uint8_t>(both.begin() + 50, both.begin() + 60), 1},
        {1032, true, std::vector<uint8_t>(both.begin() + 60, both.end()), 1},
        {1032, false, {}, 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "read of " << step.Capacity << " bytes after " << Transfers()
                                        << " transfers");
        bool ok = false;
        const std::vector<uint8_t> read = Read(step.Capacity, ok);
        EXPECT_EQ(ok, step.ExpectedOk);
        EXPECT_TRUE(SameBytes(step.Expected, read));
        EXPECT_EQ(Transfers(), step.ExpectedTransfers);
    }
}

TEST_F(LibusbTransferTest, KeptBytesGoWithTheUsbHandleAndThePath)
{
    struct Row {
        const char* Case;
        bool ClosePath;
    };
    const Row rows[] = {{"the USB handle freed", false}, {"the path closed", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Case);
        Open();
        Device.Requests.clear();
        Device.Sends = {{LIBUSB_SUCCESS, Counting(100)}, {LIBUSB_SUCCESS, Counting(6, 0xA0)}};
        bool ok = false;
        EXPECT_TRUE(SameBytes(Counting(20), Read(20, ok)));

        const int releases = Device.Releases;
        Platform.FreeUsb(Usb);
        if (row.ClosePath) {
            Platform.ClosePath(File);
            EXPECT_EQ(Device.Releases, releases + 1);
            EXPECT_FALSE(HeldPaths::IsHeld(kPath));
            File = Platform.OpenPath(kPath);
        }
        Usb = Platform.InitializeUsb(File);
        ASSERT_NE(Usb, BulkPlatform::kNoHandle);

        // The 80 bytes left of the first transfer are gone: this read is the second transfer.
        EXPECT_TRUE(SameBytes(Counting(6, 0xA0), Read(1032, ok)));
        EXPECT_TRUE(ok);
        EXPECT_EQ(Transfers(), 2u);
        Platform.ClosePath(File);
    }
}

TEST_F(LibusbTransferTest, AWriteReportsTheBytesThatMovedAlsoWhenItEndedShort)
{
    struct Row {
        const char* Case;
        StandInDevice::OutAnswer Answer;
        bool ExpectedOk;
        size_t ExpectedWritten;
    };
    const std::vector<uint8_t> request = {0x05, 0x00, 0x4D, 0xA1, 0xF4};
    const Row rows[] = {
        {"all bytes taken", {LIBUSB_SUCCESS, 5}, true, 5},
        {"a short write", {LIBUSB_SUCCESS, 3}, true, 3},
        {"the time-out after part of the frame", {LIBUSB_ERROR_TIMEOUT, 2}, false, 2},
        {"the time-out with nothing taken", {LIBUSB_ERROR_TIMEOUT, 0}, false, 0},
        {"the device went away", {LIBUSB_ERROR_NO_DEVICE, 0}, false, 0},
    };
    Open();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Case);
        Device.Requests.clear();
        Device.Takes = {row.Answer};
        size_t written = 99;
        EXPECT_EQ(Platform.WritePipe(Usb, kOutPipe, request.data(), request.size(), written), row.ExpectedOk);
        EXPECT_EQ(written, row.ExpectedWritten);
        ASSERT_EQ(Transfers(), 1u);
        EXPECT_EQ(Device.Requests[0].PipeId, kOutPipe);
        EXPECT_TRUE(SameBytes(request, Device.Requests[0].Written)) << "a write is sent as it is, not in packets";
    }
}

} // namespace

#endif
