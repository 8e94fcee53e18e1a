#include "sim/hid/SimK17.h"

#include "device/ByteOrder.h"
#include "hid/K17Commands.h"
#include "frame/CommandFrame.h"
#include "frame/Crc16.h"
#include "sim/hid/HidKeyText.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr uint8_t kFirstReportId = 0x41;  // 'A'
constexpr size_t kReportIds = 9;          // 'A' to 'I'
constexpr size_t kReportStep = 64;
constexpr size_t kSmallestReport = 63;
constexpr size_t kFrameAt = 1;
// The report holds its ID, the frame overhead and the payload: 63 - 1 - 5 leaves 57 bytes.
constexpr size_t kMaxReplyPayload = VeHID::kReplyReportLength - kFrameAt - frame::kOverhead;

constexpr uint8_t kIdentify = Letter(K17Command::Identify);
constexpr uint8_t kConfigPart = Letter(K17Command::WriteConfig);
constexpr uint8_t kUpgradeStart = Letter(K17Command::UpgradeStart);
constexpr uint8_t kUpgradeBlock = Letter(K17Command::UpgradeBlock);
constexpr uint8_t kUpgradeEnd = Letter(K17Command::UpgradeFinish);

constexpr size_t kConfigPayload = 1 + kK17ConfigPartSize;
constexpr uint8_t kConfigParts = 2;

// Where the reader finds its keystroke settings in the record.
constexpr size_t kPhoneReadByte = 1;
constexpr uint8_t kPhoneReadBit = 0x20;
constexpr size_t kCardPrefixByte = 8;
constexpr size_t kPhonePrefixByte = 9;
constexpr size_t kEndKeyByte = 13;
constexpr size_t kEnterByte = 15;
constexpr uint8_t kEnterBit = 0x80;
constexpr int kNumberDigits = 16;

std::optional<uint8_t> Lookup(const std::vector<std::pair<uint8_t, uint8_t>>& table, uint8_t key)
{
    for (const auto& [which, status] : table) {
        if (which == key)
            return status;
    }
    return std::nullopt;
}

// Keeps one entry per key. Lookup stops at the first match, so an appended duplicate would leave
// the old status in force.
void Upsert(std::vector<std::pair<uint8_t, uint8_t>>& table, uint8_t key, uint8_t status)
{
    for (auto& entry : table) {
        if (entry.first == key) {
            entry.second = status;
            return;
        }
    }
    table.emplace_back(key, status);
}

std::vector<SimHidDevice::Node> NodesOf(SimK17::Layout layout)
{
    constexpr SimHidDevice::Node kKeyboard{false};
    constexpr SimHidDevice::Node kVendor{true};
    // The one node of the one-node layout carries the keyboard collection as well.
    if (layout == SimK17::Layout::TwoNodes)
        return {kKeyboard, kVendor};
    return {kVendor};
}

}  // namespace

SimK17::SimK17(const DevIdent& ident, Layout layout, uint16_t vendorId, uint16_t productId)
    : SimHidDevice(vendorId, productId, NodesOf(layout)), Identity(ident)
{
}

void SimK17::SetIdentityLength(size_t length) { IdentityLength = std::min(length, DevIdent::kSize); }

void SimK17::Refuse(uint8_t letter, uint8_t status) { Upsert(RefusedLetters, letter, status); }

void SimK17::RefuseConfigPart(uint8_t part, uint8_t status) { Upsert(RefusedParts, part, status); }

void SimK17::ClearRefusals()
{
    RefusedLetters.clear();
    RefusedParts.clear();
}

void SimK17::FaultNextReply(ReplyFault fault) { NextFault = fault; }

void SimK17::FaultReplyTo(uint8_t letter, ReplyFault fault) { LetterFaults.emplace_back(letter, fault); }

void SimK17::ClearReplyFaults()
{
    NextFault.reset();
    LetterFaults.clear();
    NextLengthField.reset();
    NextPayload.reset();
}

void SimK17::SetNextLengthField(uint16_t length) { NextLengthField = length; }

void SimK17::SetNextReplyPayload(std::vector<uint8_t> payload) { NextPayload = std::move(payload); }

std::optional<uint8_t> SimK17::RefusalOf(uint8_t letter) const { return Lookup(RefusedLetters, letter); }

bool SimK17::SetFeature(size_t node, const uint8_t* report, size_t length)
{
    if (!TakesFeatureReports(node))
        return false;
    // The length test comes first because an empty report has no ID to read. 'C' gives k = 2 and
    // so needs 64 * 2 + 63 = 191 bytes.
    if (length == 0 || report[0] < kFirstReportId || report[0] >= kFirstReportId + kReportIds)
        return false;
    const size_t k = report[0] - kFirstReportId;
    if (length != kReportStep * k + kSmallestReport)
        return false;

    // From here on the old reply is gone, even if the frame is dropped below; a set that failed
    // above leaves it fetchable.
    ReplyReady = false;
    const size_t frameLength = byteorder::ReadLe16(report + kFrameAt);
    // The division demands the smallest report: a 62-byte frame gives 63 / 64 = 0 and belongs in
    // 'A', a 63-byte one gives 64 / 64 = 1 and belongs in 'B'. The lower bound keeps payloadLength
    // from wrapping below zero.
    const bool fits = frameLength >= frame::kOverhead && frameLength + kFrameAt <= length &&
                      (frameLength + kFrameAt) / kReportStep == k;
    // The CRC runs over the frame including its own CRC bytes, which leaves 0 for an intact frame.
    // Testing fits first keeps it from reading past the report.
    if (!fits || Crc16(report + kFrameAt, frameLength, kCrc16Initial) != 0) {
        ++Dropped;
        return true;
    }

    const uint8_t letter = report[kFrameAt + frame::kLetterAt];
    const uint8_t* payload = report + kFrameAt + frame::kPayloadAt;
    const size_t payloadLength = frameLength - frame::kOverhead;
    ++Requests;
    Last = Request{std::vector<uint8_t>(report, report + length), letter,
                   std::vector<uint8_t>(payload, payload + payloadLength)};
    Answer(letter, payload, payloadLength);
    return true;
}

bool SimK17::GetFeature(size_t node, uint8_t* report, size_t length)
{
    // A get that fails here does not use up the reply; a correct get can still fetch it.
    if (!TakesFeatureReports(node) || !ReplyReady || length != kReplyReportLength || report[0] != kFirstReportId)
        return false;
    std::memcpy(report, Reply.data(), kReplyReportLength);
    Fetched = Reply;
    ReplyReady = false;
    // The restart is raised only now, so that the host gets the status of the finished upgrade
    // before the device disappears.
    if (RestartAfterReply) {
        RestartAfterReply = false;
        Pending = BusEvent::Restart;
    }
    return true;
}

SimHidDevice::BusEvent SimK17::TakeBusEvent() { return std::exchange(Pending, BusEvent::None); }

// Clears only what belongs to the running exchange. Identity, configuration, refusals and unused
// faults survive, and with Fetched empty a late reply has nothing old to show.
void SimK17::PoweredDown()
{
    ReplyReady = false;
    RestartAfterReply = false;
    Fetched.reset();
    Pending = BusEvent::None;
}

void SimK17::Answer(uint8_t letter, const uint8_t* payload, size_t length)
{
    // Refusals are looked up only in the configuration and firmware handlers, so refusing 'M' or
    // an unknown letter has no effect.
    switch (letter) {
    case kIdentify: {
        uint8_t record[DevIdent::kSize];
        Identity.ToBytes(record);
        PrepareReply(letter, record, IdentityLength);
        break;
    }
    case kConfigPart:
        PrepareStatus(letter, AnswerConfig(payload, length));
        break;
    case kUpgradeStart:
    case kUpgradeBlock:
    case kUpgradeEnd:
        PrepareStatus(letter, AnswerFirmware(letter, payload, length));
        break;
    default:
        PrepareStatus(letter, kUnknownCommand);
        break;
    }
}

uint8_t SimK17::AnswerConfig(const uint8_t* payload, size_t length)
{
    uint8_t status = kAccepted;
    // The order sets the precedence: a malformed request answers kRefused whatever is armed, then
    // a refusal of the letter outranks one of the part. The length test also guards the read of
    // payload[0].
    if (length != kConfigPayload || payload[0] >= kConfigParts)
        status = kRefused;
    else if (auto refusal = RefusalOf(kConfigPart))
        status = *refusal;
    else if (auto partRefusal = Lookup(RefusedParts, payload[0]))
        status = *partRefusal;
    // Part 1 lands at offset 1 * 8, so its bytes fill 8 to 15, where the prefixes, the end key and
    // the Enter bit are read.
    if (status == kAccepted)
        std::memcpy(Keystrokes.data() + payload[0] * kK17ConfigPartSize, payload + 1, kK17ConfigPartSize);
    ConfigRequests.push_back(ConfigRequest{std::vector<uint8_t>(payload, payload + length), status});
    return status;
}

uint8_t SimK17::AnswerFirmware(uint8_t letter, const uint8_t* payload, size_t length)
{
    if (auto refusal = RefusalOf(letter))
        return *refusal;
    if (letter == kUpgradeStart)
        return Receiver.Start(payload, length, Identity.Type);
    if (letter == kUpgradeBlock)
        return Receiver.Block(payload, length);
    const uint8_t status = Receiver.Finish(payload, length, Identity.Nr);
    // The new version shows in the identity at once, while the restart waits for the reply to be
    // fetched.
    if (auto version = Receiver.TakeInstalledVersion()) {
        Identity.Soft = *version;
        RestartAfterReply = true;
    }
    return status;
}

void SimK17::PrepareReply(uint8_t letter, const uint8_t* payload, size_t length)
{
    if (NextPayload) {
        payload = NextPayload->data();
        length = std::min(NextPayload->size(), kMaxReplyPayload);
    }
    // A fault for the next reply is taken before one aimed at the letter. The aimed one then stays
    // armed for a later reply, and several for one letter are used in the order they were added.
    std::optional<ReplyFault> fault = std::exchange(NextFault, std::nullopt);
    const auto aimed = std::find_if(LetterFaults.begin(), LetterFaults.end(),
                                    [letter](const auto& entry) { return entry.first == letter; });
    if (!fault && aimed != LetterFaults.end()) {
        fault = aimed->second;
        LetterFaults.erase(aimed);
    }
    uint8_t replyLetter = letter | frame::kReplyBit;
    // For 'M' (0x4D) this gives 0x4E with bit 7 set, 0xCE instead of 0xCD.
    if (fault == ReplyFault::WrongLetter)
        replyLetter = static_cast<uint8_t>((letter + 1) | frame::kReplyBit);
    else if (fault == ReplyFault::MissingReplyBit)
        replyLetter = letter;

    Reply.fill(0);
    Reply[0] = kFirstReportId;
    const size_t frameLength = frame::Build(replyLetter, payload, length, Reply.data() + kFrameAt);
    // Not earlier, because payload may point into this vector until the frame is built.
    NextPayload.reset();

    // The faults below alter the finished frame. A one-byte status makes a 6-byte frame, so BadCrc
    // inverts report byte 6 and WrongLength writes 6 + 8 = 14.
    if (fault == ReplyFault::WrongReportId)
        Reply[0] = kFirstReportId + 1;
    if (fault == ReplyFault::BadCrc)
        Reply[kFrameAt + frameLength - 1] ^= 0xFF;
    if (fault == ReplyFault::WrongLength)
        byteorder::WriteLe16(Reply.data() + kFrameAt, static_cast<uint16_t>(frameLength + kWrongLengthExtra));
    // Written after WrongLength, so an explicit length field wins when both are armed.
    if (NextLengthField)
        byteorder::WriteLe16(Reply.data() + kFrameAt, *std::exchange(NextLengthField, std::nullopt));
    ReplyReady = fault != ReplyFault::NoReply;
    // The reply just built is overwritten and lost. Fetching the old report stores it in Fetched
    // again, so late replies in a row repeat the same report.
    if (fault == ReplyFault::LateReply) {
        ReplyReady = Fetched.has_value();
        if (Fetched)
            Reply = *Fetched;
    }
    if (fault == ReplyFault::UnplugBeforeGet)
        Pending = BusEvent::Unplug;
}

std::vector<uint8_t> SimK17::TypeNumber(uint8_t prefixKey, uint64_t number)
{
    std::vector<uint8_t> keys;
    if (prefixKey != 0)
        keys.push_back(prefixKey);
    // Runs from the top four bits down and keeps leading zeros: 0x1A types fourteen zeros, then 1
    // and A.
    for (int digit = kNumberDigits - 1; digit >= 0; --digit)
        keys.push_back(HidHexDigitKey(static_cast<unsigned>(number >> (4 * digit)) & 0x0F));
    if (Keystrokes[kEndKeyByte] != 0)
        keys.push_back(Keystrokes[kEndKeyByte]);
    if (Keystrokes[kEnterByte] & kEnterBit)
        keys.push_back(kHidEnter);
    if (Sink)
        Sink(HidKeysText(keys));
    return keys;
}

std::vector<uint8_t> SimK17::PresentCard(uint64_t cardNumber) { return TypeNumber(Keystrokes[kCardPrefixByte], cardNumber); }

std::vector<uint8_t> SimK17::PresentPhoneId(uint64_t vureId)
{
    if (!(Keystrokes[kPhoneReadByte] & kPhoneReadBit))
        return {};
    return TypeNumber(Keystrokes[kPhonePrefixByte], vureId);
}
