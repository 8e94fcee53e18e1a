#include "link/VeWUsbBulkD.h"

#include "device/ByteOrder.h"
#include "diag/TraceSet.h"
#include "frame/CommandFrame.h"
#include "frame/FirmwareBlock.h"
#include "link/ManagerCommands.h"
#include "link/WUsbErr.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kStatusLength = 1;
constexpr uint8_t kStatusAccepted = 0;
constexpr int kSendsPerExchange = 2;  // the request and its one resend
constexpr const char* kShortWriteText = "Nie wszystkie bajty zostały wysłane.";

[[noreturn]] void Fail(int32_t code, uint8_t letter) { throw WUsbErr{code, letter}; }

}  // namespace

void VeWUsbBulkD::ForgetLinkInput()
{
    KeptFrames.clear();
    Assembler.Clear();
    StaleReplyTimeoutMs = 0;
}

bool VeWUsbBulkD::SendBytes(const uint8_t* bytes, size_t count)
{
    if (!IsOpen)
        Fail(wusberr::kNotOpen, 0);
    if (!Drained) {
        // Whatever the device queued before this link was opened is thrown away, once.
        ForgetLinkInput();
        uint8_t scratch[kDrainBufferSize];
        size_t reads = 0;
        while (reads < kMaxDrainReads && ReadBytes(scratch, sizeof scratch) != 0)
            ++reads;
        Drained = true;
    }
    Trace.TraceData(TraceSet::kToDevice, static_cast<int32_t>(count), bytes, SerialNumber, TraceSet::kTraceClass);
    size_t written = 0;
    if (!Platform.WritePipe(UsbHandle, static_cast<uint8_t>(OutPipe), bytes, count, written))
        return false;
    if (written < count)
        Trace.TraceText(kShortWriteText);
    return written >= count;
}

size_t VeWUsbBulkD::ReadBytes(uint8_t* buffer, size_t capacity)
{
    if (!IsOpen)
        Fail(wusberr::kNotOpen, 0);
    size_t received = 0;
    if (!Platform.ReadPipe(UsbHandle, static_cast<uint8_t>(InPipe), buffer, capacity, received))
        received = 0;
    received = std::min(received, capacity);
    Trace.TraceData(TraceSet::kFromDevice, static_cast<int32_t>(received), buffer, SerialNumber,
                    TraceSet::kTraceClass);
    return received;
}

size_t VeWUsbBulkD::ReceiveFrame(uint8_t* buffer)
{
    size_t readsLeft = kMaxReadsPerWait;
    return ReceiveFrame(buffer, readsLeft);
}

size_t VeWUsbBulkD::ReceiveFrame(uint8_t* buffer, size_t& readsLeft)
{
    for (;;) {
        // A frame left behind another in an earlier read comes first.
        if (const size_t count = Assembler.Next(buffer))
            return count;
        if (readsLeft == 0)
            return 0;
        --readsLeft;
        uint8_t read[frame::kMaxLength];
        const size_t count = ReadBytes(read, sizeof read);
        if (count == 0) {
            // The pipe went quiet: a frame begun earlier has lost its end.
            Assembler.Clear();
            return 0;
        }
        Assembler.Add(read, count);
    }
}

void VeWUsbBulkD::SendFrame(uint8_t letter, const uint8_t* payload, size_t length)
{
    uint8_t out[frame::kMaxLength];
    const size_t count = frame::Build(letter, payload, length, out);
    // A failed or short write shows up as a missing reply.
    if (count != 0)
        SendBytes(out, count);
}

size_t VeWUsbBulkD::CopyPayload(const uint8_t* payload, size_t length, uint8_t* buffer, size_t capacity)
{
    if (length > 0 && capacity > 0)
        std::memcpy(buffer, payload, std::min(length, capacity));
    return length;
}

std::optional<size_t> VeWUsbBulkD::WaitMatching(uint8_t letter, const uint8_t* prefix, size_t prefixLength,
                                                uint8_t* buffer, size_t capacity)
{
    if (KeptLetter == letter && prefixLength == 0 && !KeptFrames.empty()) {
        const std::vector<uint8_t> kept = std::move(KeptFrames.front());
        KeptFrames.pop_front();
        return CopyPayload(kept.data(), kept.size(), buffer, capacity);
    }
    uint8_t received[frame::kMaxLength];
    size_t readsLeft = kMaxReadsPerWait;
    for (;;) {
        const size_t count = ReceiveFrame(received, readsLeft);
        if (count == 0)
            return std::nullopt;
        const uint8_t receivedLetter = received[frame::kLetterAt];
        const uint8_t* payload = received + frame::kPayloadAt;
        const size_t payloadLength = count - frame::kOverhead;
        if (receivedLetter != letter && receivedLetter == KeptLetter) {
            KeepIfUnasked(received, count);
            continue;
        }
        // Other frames that do not match are lost to everybody.
        if (receivedLetter != letter || payloadLength < prefixLength ||
            (prefixLength > 0 && std::memcmp(payload, prefix, prefixLength) != 0))
            continue;
        return CopyPayload(payload + prefixLength, payloadLength - prefixLength, buffer, capacity);
    }
}

size_t VeWUsbBulkD::WaitReply(uint8_t letter, uint8_t* buffer, size_t capacity)
{
    // A plain frame that arrived carries at least one payload byte, so 0 means none came.
    return WaitMatching(letter, nullptr, 0, buffer, capacity).value_or(0);
}

void VeWUsbBulkD::DropStaleReplies()
{
    const uint32_t timeoutMs = PipeTimeout;
    SetPipeTimeout(StaleReplyTimeoutMs);
    StaleReplyTimeoutMs = 0;
    uint8_t received[frame::kMaxLength];
    size_t readsLeft = kMaxDrainReads;
    while (const size_t count = ReceiveFrame(received, readsLeft))
        KeepIfUnasked(received, count);
    SetPipeTimeout(timeoutMs);
}

void VeWUsbBulkD::KeepIfUnasked(const uint8_t* received, size_t count)
{
    if (received[frame::kLetterAt] != KeptLetter)
        return;
    if (KeptFrames.size() == kMaxKeptFrames)
        KeptFrames.pop_front();
    const uint8_t* payload = received + frame::kPayloadAt;
    KeptFrames.emplace_back(payload, payload + (count - frame::kOverhead));
}

size_t VeWUsbBulkD::Transact(uint8_t letter, const uint8_t* payload, size_t length, size_t prefixLength,
                             uint8_t* reply, size_t capacity)
{
    // A reply that came too late for an earlier request carries the same letter as the next
    // request of its kind: it must be gone before that request is sent.
    if (StaleReplyTimeoutMs != 0)
        DropStaleReplies();
    const auto replyLetter = static_cast<uint8_t>(letter | frame::kReplyBit);
    for (int send = 0; send < kSendsPerExchange; ++send) {
        SendFrame(letter, payload, length);
        if (const auto received = WaitMatching(replyLetter, payload, prefixLength, reply, capacity))
            return *received;
        StaleReplyTimeoutMs = std::max(StaleReplyTimeoutMs, PipeTimeout);
    }
    Fail(wusberr::kNoReply, letter);
}

size_t VeWUsbBulkD::Exchange(uint8_t letter, const uint8_t* payload, size_t length, uint8_t* reply, size_t capacity,
                             uint32_t timeoutMs)
{
    SetPipeTimeout(timeoutMs);
    return Transact(letter, payload, length, 0, reply, capacity);
}

void VeWUsbBulkD::Command(uint8_t letter, const uint8_t* payload, size_t length, uint32_t timeoutMs)
{
    if (CommandStatus(letter, payload, length, timeoutMs) != kStatusAccepted)
        Fail(wusberr::kNoAck, letter);
}

uint8_t VeWUsbBulkD::CommandStatus(uint8_t letter, const uint8_t* payload, size_t length, uint32_t timeoutMs)
{
    uint8_t status = 0;
    if (Exchange(letter, payload, length, &status, kStatusLength, timeoutMs) != kStatusLength)
        Fail(wusberr::kBadReply, letter);
    return status;
}

void VeWUsbBulkD::Identify()
{
    uint8_t reply[DevIdent::kSize];
    const uint8_t letter = Letter(ManagerCommand::Identify);
    if (Exchange(letter, nullptr, 0, reply, sizeof reply, kIdentifyTimeoutMs) != DevIdent::kSize)
        Fail(wusberr::kBadReply, letter);
    Ident = DevIdent::FromBytes(reply);
}

void VeWUsbBulkD::StartUpgrade(const uint8_t* header)
{
    Command(Letter(ManagerCommand::UpgradeStart), header, kFirmwareHeaderSize, kUpgradeStartTimeoutMs);
}

void VeWUsbBulkD::WriteBlock(uint16_t index, const uint8_t* block)
{
    const BlockPayload payload = MakeBlockPayload(index, block);
    Command(Letter(ManagerCommand::UpgradeBlock), payload.data(), payload.size(), kBlockTimeoutMs);
}

void VeWUsbBulkD::FinishUpgrade(const uint8_t* tableEntry)
{
    Command(Letter(ManagerCommand::UpgradeFinish), tableEntry, kDeviceTableEntrySize, kUpgradeFinishTimeoutMs);
}
