// The manager link against a device whose every answer comes from the input. The device is
// reactive: each request it takes draws its answer from the input, so that the answer can be a
// well-formed reply to that very request (its letter with bit 7 set, for a pass-through request
// the request's own key in front, length and CRC right) and every command and every
// pass-through reply is reached, or any of the ways a reply goes wrong: silence, raw bytes, a
// frame of another letter or key, a frame cut over two reads, a late reply, a bad CRC or length
// field, a failed or short write, a refused pipe time-out; pushed event frames may come first,
// naming the readers the device last listed, or more transfers than a wait reads. The input also
// picks the operations, a run of the manager object's commands as the tool calls them, and
// closings of the link; a link failure closes the link and opens it again, as the poll does. Any outcome other than a return (a crash, a sanitizer report, a
// hang, a broken contract of the reader table) is a finding.
#include "device/ByteOrder.h"
#include "link/BulkPlatform.h"
#include "frame/CommandFrame.h"
#include "frame/Crc16.h"
#include "frame/FirmwareBlock.h"
#include "link/ManagerCommands.h"
#include "link/OsdpManager.h"
#include "readers/ReaderSettings.h"
#include "link/UsbGuid.h"
#include "link/WUsbErr.h"
#include "sim/VirtualClock.h"
#include "support/FuzzSupport.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

namespace {

constexpr int kMaxOperations = 16;
constexpr size_t kMaxStaleTransfers = 2;
constexpr size_t kMaxPushedFrames = 3;
constexpr size_t kMaxEventData = 300;       // beyond the 256 bytes of event data a frame may carry
constexpr size_t kMaxAnyPayload = 1100;     // beyond the largest frame
constexpr size_t kMaxRawTransfer = 1100;
constexpr uint64_t kLatestStartSeconds = 1ULL << 36;  // far beyond 2106, where the 32-bit clock wraps
constexpr size_t kKeySize = 4;
constexpr size_t kStatusSize = 1;
constexpr size_t kPageSize = 8;

// How the device answers one request.
enum class Answer : uint8_t {
    Expected,     // a sound reply of the length the command expects
    AnyLength,    // a sound reply of any length
    Silent,
    OtherLetter,  // a sound frame with a letter (and, for a pass-through, a key) from the input
    Raw,          // bytes from the input as one transfer
    Split,        // a sound reply cut over two reads
    Late,         // a sound reply held back until the next request has come
    BadCrc,
    WrongLength,  // the length field off by an amount from the input, CRC sound
    FailedWrite,  // the request's write fails; nothing comes
    ShortWrite,   // the request is taken only in part; nothing comes
    RefuseTimeout,  // a sound reply; the next change of the pipe time-out is refused
    Flood,        // more one-byte transfers than a wait reads, or more events than the link keeps
};
constexpr uint8_t kLastAnswer = static_cast<uint8_t>(Answer::Flood);
constexpr size_t kFloodTransfers = VeWUsbBulkD::kMaxReadsPerWait + 8;

bool IsPassThrough(uint8_t letter)
{
    for (ReaderCommand command : {ReaderCommand::SetAddress, ReaderCommand::Show, ReaderCommand::ReadPage,
                                  ReaderCommand::WritePage, ReaderCommand::Upgrade})
        if (Letter(command) == letter)
            return true;
    return false;
}

// A frame of any payload; the length field wraps past 65535 like a device's 16-bit counter.
std::vector<uint8_t> Frame(uint8_t letter, const std::vector<uint8_t>& payload)
{
    const size_t total = payload.size() + frame::kOverhead;
    std::vector<uint8_t> bytes(total);
    byteorder::WriteLe16(bytes.data(), static_cast<uint16_t>(total));
    bytes[frame::kLetterAt] = letter;
    std::copy(payload.begin(), payload.end(), bytes.begin() + frame::kPayloadAt);
    byteorder::WriteLe16(bytes.data() + total - 2, Crc16(bytes.data(), total - 2, kCrc16Initial));
    return bytes;
}

std::vector<uint8_t> Bytes(FuzzedDataProvider& input, size_t count)
{
    std::vector<uint8_t> bytes = input.ConsumeBytes<uint8_t>(count);
    bytes.resize(count, 0);
    return bytes;
}

// The manager on the other end of the bulk seam: one device path, sound descriptors and pipes
// (their checks have a target of their own), and answers drawn from the input.
class ScriptedManager : public BulkPlatform {
public:
    explicit ScriptedManager(FuzzedDataProvider& input) : Input(input) {}

    // Transfers the device queued before the program opened it.
    void QueueStale()
    {
        for (size_t i = Input.ConsumeIntegralInRange<size_t>(0, kMaxStaleTransfers); i > 0; --i)
            Queue(Input.ConsumeBytes<uint8_t>(Input.ConsumeIntegralInRange<size_t>(1, kMaxRawTransfer)));
    }

    std::vector<std::string> ListInterfacePaths(const UsbGuid&) override { return {kPath}; }
    Handle OpenPath(const std::string& path) override
    {
        if (FileOpen || path != kPath)
            return kNoHandle;
        FileOpen = true;
        return kFile;
    }
    void ClosePath(Handle file) override
    {
        if (file == kFile)
            FileOpen = false;
    }
    Handle InitializeUsb(Handle file) override
    {
        if (file != kFile || UsbOpen)
            return kNoHandle;
        UsbOpen = true;
        return kUsb;
    }
    void FreeUsb(Handle usb) override
    {
        if (usb == kUsb)
            UsbOpen = false;
    }
    bool GetDescriptor(Handle usb, uint8_t type, uint8_t, uint16_t, uint8_t* buffer, size_t capacity,
                       size_t& count) override
    {
        static constexpr uint8_t kDevice[] = {18, 1, 0, 2, 0xFF, 0, 0, 64, 0xF0, 0xFF, 1, 0, 0, 1, 1, 2, 3, 1};
        static constexpr uint8_t kSerial[] = {4, 3, '1', 0};
        if (usb != kUsb)
            return false;
        const uint8_t* descriptor = type == kDeviceDescriptor ? kDevice : kSerial;
        count = std::min(capacity, type == kDeviceDescriptor ? sizeof kDevice : sizeof kSerial);
        std::memcpy(buffer, descriptor, count);
        return true;
    }
    bool QueryInterfaceSettings(Handle usb, uint8_t, uint8_t& endpointCount) override
    {
        endpointCount = 2;
        return usb == kUsb;
    }
    bool QueryPipe(Handle usb, uint8_t, uint8_t pipeIndex, PipeInfo& pipe) override
    {
        pipe = PipeInfo{kPipeTypeBulk, pipeIndex == 0 ? kInPipe : kOutPipe};
        return usb == kUsb && pipeIndex < 2;
    }
    bool SetPipeTimeout(Handle usb, uint8_t pipeId, uint32_t) override
    {
        if (usb != kUsb || pipeId != kInPipe)
            return false;
        return !std::exchange(RefuseNextTimeout, false);
    }
    bool WritePipe(Handle usb, uint8_t pipeId, const uint8_t* bytes, size_t count, size_t& written) override
    {
        written = 0;
        if (usb != kUsb || pipeId != kOutPipe)
            return false;
        // A reply held back for the request before comes ahead of anything this one brings.
        if (!Held.empty())
            Pending.push_back(std::exchange(Held, {}));
        PushFrames();
        const auto answer = static_cast<Answer>(Input.ConsumeIntegralInRange<uint8_t>(0, kLastAnswer));
        if (answer == Answer::FailedWrite)
            return false;
        if (answer == Answer::ShortWrite) {
            written = count / 2;
            return true;
        }
        written = count;
        if (count < frame::kOverhead)
            return true;
        Respond(answer, bytes[frame::kLetterAt], bytes + frame::kPayloadAt, count - frame::kOverhead);
        return true;
    }
    bool ReadPipe(Handle usb, uint8_t pipeId, uint8_t* buffer, size_t capacity, size_t& received) override
    {
        received = 0;
        if (usb != kUsb || pipeId != kInPipe || Pending.empty())
            return false;
        std::vector<uint8_t>& next = Pending.front();
        received = std::min(capacity, next.size());
        std::memcpy(buffer, next.data(), received);
        if (received == next.size())
            Pending.pop_front();
        else
            next.erase(next.begin(), next.begin() + static_cast<std::ptrdiff_t>(received));
        return received > 0;
    }

private:
    static constexpr const char* kPath = "fuzz-usb:0";
    static constexpr Handle kFile = 1;
    static constexpr Handle kUsb = 2;
    static constexpr uint8_t kInPipe = 0x81;
    static constexpr uint8_t kOutPipe = 0x02;

    // A transfer carries at least one byte; an input that has run out brings none.
    void Queue(std::vector<uint8_t> transfer)
    {
        if (!transfer.empty())
            Pending.push_back(std::move(transfer));
    }

    // Event frames pushed unasked, naming a reader of the last list or any key.
    void PushFrames()
    {
        for (size_t i = Input.ConsumeIntegralInRange<size_t>(0, kMaxPushedFrames); i > 0; --i) {
            std::vector<uint8_t> payload(kKeySize);
            if (!Listed.empty() && Input.ConsumeBool())
                byteorder::WriteLe32(payload.data(), Listed[Input.ConsumeIntegralInRange<size_t>(0, Listed.size() - 1)]);
            else
                payload = Bytes(Input, Input.ConsumeIntegralInRange<size_t>(0, kKeySize));
            const std::vector<uint8_t> data = Input.ConsumeBytes<uint8_t>(Input.ConsumeIntegralInRange<size_t>(0, kMaxEventData));
            payload.insert(payload.end(), data.begin(), data.end());
            Pending.push_back(Frame(Letter(ManagerCommand::Event), payload));
        }
    }

    // The payload of a sound reply of the length the command expects.
    std::vector<uint8_t> ExpectedPayload(uint8_t letter)
    {
        switch (letter) {
        case Letter(ManagerCommand::Identify):
            return Bytes(Input, DevIdent::kSize);
        case Letter(ManagerCommand::ReadList): {
            std::vector<uint8_t> list =
                Bytes(Input, kListRecordSize * Input.ConsumeIntegralInRange<size_t>(1, OsdpManager::kMaxReaders));
            Listed.clear();
            for (size_t at = 0; at < list.size(); at += kListRecordSize)
                Listed.push_back(byteorder::ReadLe32(list.data() + at));
            return list;
        }
        case Letter(ReaderCommand::ReadPage):
            return Bytes(Input, Input.ConsumeBool() ? kPageSize : kStatusSize);
        default:
            return Bytes(Input, kStatusSize);
        }
    }

    void Respond(Answer answer, uint8_t letter, const uint8_t* payload, size_t length)
    {
        if (answer == Answer::Silent)
            return;
        if (answer == Answer::Flood) {
            // Bytes that never make a frame, or more pushed events than the link keeps.
            const bool events = Input.ConsumeBool();
            for (size_t i = 0; i < kFloodTransfers; ++i) {
                if (events)
                    Pending.push_back(Frame(Letter(ManagerCommand::Event), Bytes(Input, kKeySize + 1)));
                else
                    Pending.push_back({Input.ConsumeIntegral<uint8_t>()});
            }
            return;
        }
        if (answer == Answer::Raw) {
            Queue(Input.ConsumeBytes<uint8_t>(Input.ConsumeIntegralInRange<size_t>(1, kMaxRawTransfer)));
            return;
        }
        uint8_t replyLetter = static_cast<uint8_t>(letter | frame::kReplyBit);
        std::vector<uint8_t> body;
        // A pass-through reply names the reader the request named.
        if (IsPassThrough(letter) && length >= kKeySize)
            body.assign(payload, payload + kKeySize);
        if (answer == Answer::OtherLetter) {
            replyLetter = Input.ConsumeIntegral<uint8_t>();
            if (!body.empty() && Input.ConsumeBool())
                body = Bytes(Input, kKeySize);
        }
        const std::vector<uint8_t> reply = answer == Answer::AnyLength || answer == Answer::OtherLetter
                                               ? Input.ConsumeBytes<uint8_t>(Input.ConsumeIntegralInRange<size_t>(0, kMaxAnyPayload))
                                               : ExpectedPayload(letter);
        body.insert(body.end(), reply.begin(), reply.end());
        std::vector<uint8_t> out = Frame(replyLetter, body);
        switch (answer) {
        case Answer::Split: {
            const auto cut = static_cast<std::ptrdiff_t>(Input.ConsumeIntegralInRange<size_t>(1, out.size() - 1));
            Pending.emplace_back(out.begin(), out.begin() + cut);
            Pending.emplace_back(out.begin() + cut, out.end());
            return;
        }
        case Answer::Late:
            Held = std::move(out);
            return;
        case Answer::BadCrc:
            out.back() = static_cast<uint8_t>(~out.back());
            break;
        case Answer::WrongLength: {
            const auto lying = static_cast<uint16_t>(byteorder::ReadLe16(out.data()) + Input.ConsumeIntegralInRange<int>(-8, 8));
            byteorder::WriteLe16(out.data(), lying);
            byteorder::WriteLe16(out.data() + out.size() - 2, Crc16(out.data(), out.size() - 2, kCrc16Initial));
            break;
        }
        case Answer::RefuseTimeout:
            RefuseNextTimeout = true;
            break;
        default:
            break;
        }
        Pending.push_back(std::move(out));
    }

    FuzzedDataProvider& Input;
    bool FileOpen = false;
    bool UsbOpen = false;
    bool RefuseNextTimeout = false;
    // The device's IN queue; it outlives an open, as a device's does.
    std::deque<std::vector<uint8_t>> Pending;
    std::vector<uint8_t> Held;
    // The keys of the device's last list reply.
    std::vector<uint32_t> Listed;
};

// After a list read that returned: the table's contract with the window that draws it.
void CheckTable(const OsdpManager& manager, uint32_t mask, int32_t countBefore)
{
    Expect(manager.ReaderCount() >= 0 && manager.ReaderCount() <= OsdpManager::kMaxReaders, "reader count within the table");
    bool anyOnline = false;
    uint32_t maxAddress = 0;
    for (int32_t i = 0; i < manager.ReaderCount(); ++i) {
        const ReaderEntry& entry = manager.Readers()[static_cast<size_t>(i)];
        Expect(entry.Key() != 0, "a listed entry has a key");
        anyOnline = anyOnline || entry.Online;
        maxAddress = std::max<uint32_t>(maxAddress, entry.Address());
    }
    Expect(manager.AnyOnline() == anyOnline, "AnyOnline says whether a listed reader is online");
    Expect(manager.MaxAddress() == maxAddress, "MaxAddress is the highest listed address");
    for (int32_t i = manager.ReaderCount(); i < countBefore; ++i)
        Expect((mask >> i) & 1u, "every row the list no longer reaches is reported");
    Expect((uint64_t{mask} >> std::max(countBefore, manager.ReaderCount() + 1)) == 0,
           "no change reported beyond the rows the list reached before or ends at");
}

int ReaderIndex(FuzzedDataProvider& input) { return input.ConsumeIntegralInRange<int>(-1, OsdpManager::kMaxReaders + 1); }

void RunOperation(OsdpManager& manager, FuzzedDataProvider& input)
{
    static const std::array<uint8_t, kFirmwareBlockSize> block{};
    static const std::array<uint8_t, kFirmwareHeaderSize> header{};
    std::array<uint8_t, kEventDataSize> event{};
    std::array<uint8_t, 8> page{};
    switch (input.ConsumeIntegralInRange<int>(0, 21)) {
    case 0:
        manager.StartConnection();
        break;
    case 1: {
        const int32_t countBefore = manager.ReaderCount();
        const uint32_t mask = manager.ReadReaderList();
        CheckTable(manager, mask, countBefore);
        break;
    }
    case 2:
        // As the poll fetches: until none comes, at most 64 a step.
        for (int i = 0; i < 64; ++i) {
            const uint16_t index = manager.FetchEvent(event.data());
            if (index == OsdpManager::kNoEvent)
                break;
            Expect(index < manager.ReaderCount(), "an event names a listed reader");
        }
        break;
    case 3:
        manager.SetReaderAddress(ReaderIndex(input), input.ConsumeIntegral<uint8_t>());
        break;
    case 4:
        manager.ShowReader(ReaderIndex(input));
        break;
    case 5:
        manager.ReadReaderPage(ReaderIndex(input), input.ConsumeIntegralInRange<uint8_t>(1, 3), page);
        break;
    case 6:
        manager.WriteReaderConfig(ReaderIndex(input), input.ConsumeIntegralInRange<uint8_t>(0, 1), page.data());
        break;
    case 7:
        manager.WriteReaderConfigAll(page.data());
        break;
    case 8:
        manager.StartReaderUpgrade(ReaderIndex(input), header.data());
        break;
    case 9:
        manager.WriteReaderBlock(ReaderIndex(input), input.ConsumeIntegral<uint16_t>(), block.data());
        break;
    case 10:
        // The bus-speed change: 'b', then 'M' for the speed the manager now reports.
        manager.SetBusSpeed(BusSpeeds[input.ConsumeIntegralInRange<size_t>(0, BusSpeeds.size() - 1)]);
        manager.Identify();
        break;
    case 11:
        manager.Identify();
        break;
    case 12:
        manager.StartUpgrade(header.data());
        break;
    case 13:
        manager.WriteBlock(input.ConsumeIntegral<uint16_t>(), block.data());
        break;
    case 14:
        manager.FinishUpgrade(block.data());
        break;
    case 15: {
        // Any capacity and payload length, past the frame's limit too.
        std::vector<uint8_t> payload(input.ConsumeIntegralInRange<size_t>(0, OsdpManager::kMaxPassPayload + 8));
        std::vector<uint8_t> reply(input.ConsumeIntegralInRange<size_t>(0, 16));
        manager.PassExchange(ReaderIndex(input), Letter(ReaderCommand::ReadPage), payload.data(), payload.size(),
                             reply.data(), reply.size());
        break;
    }
    case 16:
        manager.AddressInUse(ReaderIndex(input), input.ConsumeIntegral<uint8_t>());
        break;
    case 17:
        // The commands after this one find the link closed, until a failure opens it again.
        manager.CloseManager();
        break;
    // The commands as ravuve-cli sends them, their status returned.
    case 18:
        manager.CommandStatus(Letter(ManagerCommand::NoOp), nullptr, 0, OsdpManager::kCommandTimeoutMs);
        break;
    case 19:
        manager.BusSpeedStatus(BusSpeeds[input.ConsumeIntegralInRange<size_t>(0, BusSpeeds.size() - 1)]);
        break;
    case 20:
        manager.ShowReaderStatus(ReaderIndex(input));
        break;
    default:
        manager.ClearReaders();
        Expect(manager.ReaderCount() == 0 && !manager.AnyOnline(), "ClearReaders empties the table");
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    VirtualClock clock(input.ConsumeIntegralInRange<uint64_t>(0, kLatestStartSeconds));
    ScriptedManager device(input);
    device.QueueStale();
    ReadingTrace trace;
    OsdpManager manager(ManagerInterfaceGuid(), trace, device, clock);
    Expect(manager.Link(), "the one sound device opens");
    for (int step = 0; step < kMaxOperations && input.remaining_bytes() > 0; ++step) {
        try {
            RunOperation(manager, input);
        } catch (const WUsbErr&) {
            // As the poll's catcher: the link closed, then opened again by the next step.
            manager.CloseManager();
            Expect(manager.Ident == DevIdent{}, "a closed manager has no identity");
            Expect(manager.Link(), "the device opens again after a failure");
        }
    }
    return 0;
}
