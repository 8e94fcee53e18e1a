#include "sim/usb/SimManager.h"

#include "device/ByteOrder.h"
#include "frame/Crc16.h"
#include "readers/ReaderEvent.h"
#include "sim/usb/SimReader.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr ReaderCommand kPassCommands[] = {ReaderCommand::SetAddress, ReaderCommand::Show, ReaderCommand::ReadPage,
                                           ReaderCommand::WritePage, ReaderCommand::Upgrade};
constexpr size_t kFrameOverhead = 5;  // length field, letter, CRC
constexpr size_t kLetterAt = 2;
constexpr size_t kPayloadAt = 3;
constexpr uint8_t kReplyBit = 0x80;
constexpr size_t kKeySize = 4;
constexpr size_t kClockPayloadSize = 4;
constexpr size_t kSpeedPayloadSize = 2;
constexpr size_t kIdentSize = 8;
constexpr size_t kEventNumberAt = 2;
// Without a speed set the bus runs at the slowest speed.
constexpr uint64_t kFallbackBaud = 9600;
constexpr uint64_t kBaudUnit = 100;
constexpr uint64_t kBitsPerByte = 10;  // start bit, 8 data bits, stop bit

void AppendLe32(std::vector<uint8_t>& out, uint32_t value)
{
    uint8_t bytes[kKeySize];
    byteorder::WriteLe32(bytes, value);
    out.insert(out.end(), bytes, bytes + kKeySize);
}

// A frame of any size; the length field wraps past 65535 like a device's 16-bit counter.
std::vector<uint8_t> BuildFrame(uint8_t letter, const std::vector<uint8_t>& payload)
{
    // A payload of 65531 bytes makes 65536 in all, so the length field reads 0 while the frame
    // keeps its full size.
    const size_t total = payload.size() + kFrameOverhead;
    std::vector<uint8_t> frame(total);
    byteorder::WriteLe16(frame.data(), static_cast<uint16_t>(total));
    frame[kLetterAt] = letter;
    std::copy(payload.begin(), payload.end(), frame.begin() + kPayloadAt);
    byteorder::WriteLe16(frame.data() + total - 2, Crc16(frame.data(), total - 2, kCrc16Initial));
    return frame;
}

// Requests may carry no payload ('M', 'n', 'N'), so five bytes are a whole request.
bool IsWholeRequest(const uint8_t* bytes, size_t count)
{
    // The size test comes first so that the length field is not read from a transfer too short to
    // hold it. That field counts the whole frame, itself and the CRC included.
    return count >= kFrameOverhead && byteorder::ReadLe16(bytes) == count && Crc16(bytes, count, kCrc16Initial) == 0;
}

bool IsPassThrough(uint8_t letter)
{
    return std::any_of(std::begin(kPassCommands), std::end(kPassCommands),
                       [letter](ReaderCommand command) { return Letter(command) == letter; });
}

std::vector<uint8_t> Status(uint8_t status) { return {status}; }

}  // namespace

SimManager::SimManager(const DevIdent& ident, std::u16string serialNumber)
    : Identity(ident), Serial(std::move(serialNumber))
{
}

size_t SimManager::RequestCount(uint8_t letter) const
{
    return static_cast<size_t>(std::count_if(Received.begin(), Received.end(), [letter](const auto& request) {
        // Three bytes are enough to be counted, so a cut-off request can appear here although
        // PayloadsOf leaves it out.
        return request.size() > kLetterAt && request[kLetterAt] == letter;
    }));
}

std::vector<std::vector<uint8_t>> SimManager::PayloadsOf(uint8_t letter) const
{
    std::vector<std::vector<uint8_t>> payloads;
    // Only the size and letter are checked: a request with a bad CRC still yields its payload.
    for (const auto& request : Received)
        if (request.size() >= kFrameOverhead && request[kLetterAt] == letter)
            payloads.emplace_back(request.begin() + kPayloadAt, request.end() - 2);
    return payloads;
}

void SimManager::QueueRaw(std::vector<uint8_t> transfer)
{
    // The ready time of 0 makes the transfer due at once, yet it still waits behind those queued
    // earlier.
    if (Powered && !transfer.empty())
        InQueue.push_back(Transfer{std::move(transfer), 0});
}

void SimManager::QueueFrame(uint8_t letter, const std::vector<uint8_t>& payload) { QueueRaw(BuildFrame(letter, payload)); }

// Events carry the bare letter without the reply bit and do not pass through Reply, so planned
// faults leave them untouched. Only the reader's key is used; the reader need not be attached to
// this bus.
void SimManager::PushEvent(const SimReader& reader, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> payload;
    AppendLe32(payload, reader.Key());
    payload.insert(payload.end(), data.begin(), data.end());
    QueueFrame(Letter(ManagerCommand::Event), payload);
}

void SimManager::PushCard(const SimReader& reader, const std::array<uint8_t, 8>& number)
{
    // Byte 1 stays 0. The data is 10 bytes long, which with the key and the frame overhead gives a
    // 19-byte transfer.
    std::vector<uint8_t> data(kEventNumberAt + number.size(), 0);
    data[0] = kEventCard;
    std::copy(number.begin(), number.end(), data.begin() + kEventNumberAt);
    PushEvent(reader, data);
}

void SimManager::PushPhoneId(const SimReader& reader, const std::array<uint8_t, 8>& identifier)
{
    std::vector<uint8_t> data(kEventNumberAt + identifier.size(), 0);
    data[0] = kEventPhoneId;
    std::copy(identifier.begin(), identifier.end(), data.begin() + kEventNumberAt);
    PushEvent(reader, data);
}

void SimManager::PushPin(const SimReader& reader, const std::string& pin)
{
    std::vector<uint8_t> data{kEventPin};
    data.insert(data.end(), pin.begin(), pin.end());
    data.push_back(0);
    PushEvent(reader, data);
}

void SimManager::PushStatus(const SimReader& reader, uint8_t tamperBits, uint8_t powerBits)
{
    PushEvent(reader, {kEventStatus, tamperBits, powerBits});
}

void SimManager::PushListChanged(const SimReader& reader) { PushEvent(reader, {kEventListChanged}); }

void SimManager::PowerDown()
{
    // RestartPending is kept, so an upgrade completed before the power went can still be reported
    // as a restart afterwards.
    Powered = false;
    UnplugPending = false;
    InQueue.clear();
}

void SimManager::Restarted()
{
    RestartPending = false;
    // The identity shows the old version up to this point.
    Identity.Soft = SoftAfterRestart;
    ++RestartCount;
}

std::vector<uint8_t> SimManager::SerialDescriptor() const
{
    return Profile.SerialDescriptor ? *Profile.SerialDescriptor : SimUsbProfile::StringDescriptor(Serial);
}

size_t SimManager::TakeTransfer(uint8_t* buffer, size_t capacity)
{
    if (InQueue.empty())
        return 0;
    std::vector<uint8_t>& bytes = InQueue.front().Bytes;
    // A 19-byte frame read with a capacity of 8 leaves in pieces of 8, 8 and 3 bytes. ReadyAtMs is
    // not looked at here; a caller that honours it must check NextTransfer first.
    const size_t count = std::min(bytes.size(), capacity);
    std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count), buffer);
    if (count == bytes.size())
        InQueue.pop_front();
    else
        bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
    return count;
}

SimManager::BusEvent SimManager::TakeBusEvent()
{
    // An unplug is reported once and goes before a restart, which is reported again on later calls
    // until Restarted clears it.
    if (UnplugPending) {
        UnplugPending = false;
        return BusEvent::Unplug;
    }
    // The manager restarts once the program has read the reply that completed the upgrade.
    if (RestartPending && InQueue.empty())
        return BusEvent::Restart;
    return BusEvent::None;
}

bool SimManager::Receive(const uint8_t* bytes, size_t count, const ReplyTimes& times, size_t& accepted)
{
    // Erasing at the front moves everything that stays, so half the record goes in one step
    // instead of one entry per request.
    if (Received.size() == kMaxRecordedRequests)
        Received.erase(Received.begin(), Received.begin() + kMaxRecordedRequests / 2);
    Received.emplace_back(bytes, bytes + count);
    const uint8_t letter = count > kLetterAt ? bytes[kLetterAt] : 0;
    // The plan is consulted before the frame is checked, so malformed requests count for it too; a
    // transfer too short to hold a letter is looked up as letter 0.
    const SimFaultPlan::Hits hits = FaultPlan.Take(letter);
    accepted = 0;
    if (hits.Has(SimFault::FailedWrite))
        return false;
    if (hits.Has(SimFault::ShortWrite)) {
        // A 9-byte request reports 4 bytes taken and is not carried out, though all 9 are on
        // record.
        accepted = count / 2;
        return true;
    }
    accepted = count;
    // The write still succeeds with its full count, so the sender notices a malformed frame only
    // by the missing reply.
    if (!IsWholeRequest(bytes, count))
        return true;

    if (hits.Has(SimFault::UnplugMidExchange)) {
        UnplugPending = true;
        return true;
    }
    // The request is not carried out either: a clock or speed it would have set stays as it was.
    if (hits.Has(SimFault::NoReply))
        return true;
    const uint8_t* payload = bytes + kPayloadAt;
    const size_t length = count - kFrameOverhead;
    if (IsPassThrough(letter)) {
        Forward(letter, payload, length, hits, times);
        return true;
    }
    // A planned payload stands in for carrying the request out, so the manager's state does not
    // change.
    const auto reply = hits.Payload ? hits.Payload : CarryOut(letter, payload, length);
    if (reply)
        Reply(letter, *reply, hits.Faults, times);
    return true;
}

void SimManager::Forward(uint8_t letter, const uint8_t* payload, size_t length, const SimFaultPlan::Hits& hits,
                         const ReplyTimes& times)
{
    if (length < kKeySize)
        return;  // no key: nobody to forward to
    const uint32_t key = byteorder::ReadLe32(payload);
    uint32_t faults = hits.Faults;
    std::optional<std::vector<uint8_t>> answer = hits.Payload;
    // With a planned payload the bus is not searched, so even a key that no reader has gets an
    // answer, and the reader records nothing.
    if (!answer) {
        SimReader* reader = OsdpBus.Find(key);
        if (reader == nullptr)
            return;
        uint32_t readerFaults = 0;
        answer = reader->Receive(letter, payload + kKeySize, length - kKeySize, readerFaults);
        // The reader builds no frame itself, so its frame faults are joined with the manager's and
        // applied in Reply.
        faults |= readerFaults;
    }
    if (!answer)
        return;
    std::vector<uint8_t> body;
    AppendLe32(body, (faults & SimFaultPlan::Bit(SimFault::WrongKey)) != 0 ? key + 1 : key);
    body.insert(body.end(), answer->begin(), answer->end());
    // Setting an address takes 4 key bytes, 1 payload byte and 5 of overhead; its reply is the
    // same size, so 20 bytes cross the bus.
    const size_t busBytes = (length + kFrameOverhead) + (body.size() + kFrameOverhead);
    Reply(letter, body, faults, times.After(BusTiming ? BusTimeMs(busBytes) : 0));
}

std::optional<std::vector<uint8_t>> SimManager::CarryOut(uint8_t letter, const uint8_t* payload, size_t length)
{
    switch (static_cast<ManagerCommand>(letter)) {
    case ManagerCommand::Identify: {
        std::vector<uint8_t> ident(kIdentSize);
        Identity.ToBytes(ident.data());
        return ident;
    }
    case ManagerCommand::NoOp:
        // Refused requests are counted as well.
        ++NoOps;
        return Status(length == 0 ? kStatusAccepted : kStatusRefused);
    case ManagerCommand::SetClock:
        if (length != kClockPayloadSize)
            return Status(kStatusRefused);
        ClockValue = byteorder::ReadLe32(payload);
        return Status(kStatusAccepted);
    case ManagerCommand::ReadList:
        return OsdpBus.ServeList();
    case ManagerCommand::SetBusSpeed: {
        if (length != kSpeedPayloadSize)
            return Status(kStatusRefused);
        const uint16_t speed = byteorder::ReadLe16(payload);
        if (std::find(kBusSpeeds.begin(), kBusSpeeds.end(), speed) == kBusSpeeds.end())
            return Status(kStatusRefused);
        // Aux is both what Identify reports and what BusTimeMs divides by, so the new speed counts
        // from the next request on.
        Identity.Aux = speed;
        OsdpBus.SetSpeed(speed);
        return Status(kStatusAccepted);
    }
    case ManagerCommand::UpgradeStart:
        return Status(Receiver.Start(payload, length, Identity.Type));
    case ManagerCommand::UpgradeBlock:
        return Status(Receiver.Block(payload, length));
    case ManagerCommand::UpgradeFinish: {
        const uint8_t status = Receiver.Finish(payload, length, Identity.Nr);
        if (const auto version = Receiver.TakeInstalledVersion()) {
            // The version is held back rather than put into Identity at once, because the reply to
            // this request must be read first. Anything else still in the queue delays the restart
            // too.
            SoftAfterRestart = *version;
            RestartPending = true;
        }
        return Status(status);
    }
    default:
        return std::nullopt;
    }
}

void SimManager::Reply(uint8_t letter, const std::vector<uint8_t>& body, uint32_t faults, const ReplyTimes& times)
{
    const auto has = [faults](SimFault fault) { return (faults & SimFaultPlan::Bit(fault)) != 0; };
    // The reply letter is the request letter with the top bit set: 'M' (0x4D) is answered as 0xCD.
    // The wrong-letter fault sends the request letter back unchanged.
    std::vector<uint8_t> frame =
        BuildFrame(has(SimFault::WrongLetter) ? letter : static_cast<uint8_t>(letter | kReplyBit), body);
    if (has(SimFault::WrongLength)) {
        // The CRC covers the lying field, so that only the length check can find the fault.
        const auto lying = static_cast<uint16_t>(byteorder::ReadLe16(frame.data()) + SimFaultPlan::kWrongLengthExtra);
        byteorder::WriteLe16(frame.data(), lying);
        byteorder::WriteLe16(frame.data() + frame.size() - 2, Crc16(frame.data(), frame.size() - 2, kCrc16Initial));
    }
    // This must follow the length fault, whose new CRC would otherwise undo the damage.
    if (has(SimFault::BadCrc))
        frame.back() = static_cast<uint8_t>(~frame.back());
    // Replies are appended in request order, even when a later one is due sooner.
    InQueue.push_back(Transfer{std::move(frame), has(SimFault::LateReply) ? times.LateAtMs : times.DueAtMs});
}

uint64_t SimManager::BusTimeMs(size_t bytes) const
{
    // The fallback also keeps a speed of 0 from becoming a division by zero.
    const uint64_t baud = Identity.Aux != 0 ? Identity.Aux * kBaudUnit : kFallbackBaud;
    const uint64_t bits = bytes * kBitsPerByte;
    // Rounds up to whole milliseconds: 20 bytes are 200 bits, which at 9600 baud take 20.83 ms and
    // give 21.
    return (bits * 1000 + baud - 1) / baud;
}
