#include "trace/CredentialMask.h"

#include "device/ByteOrder.h"
#include "frame/CommandFrame.h"
#include "link/ManagerCommands.h"
#include "readers/ReaderEvent.h"

namespace {

// Where an event frame's parts begin.
constexpr size_t kLengthBytes = 2;
constexpr size_t kCrcBytes = 2;
constexpr size_t kEventDataAt = frame::kPayloadAt + 4;
// The number of a card or phone event, in event data bytes.
constexpr size_t kNumberFrom = 2;
constexpr size_t kNumberTo = kNumberFrom + ReaderEvent::kNumberSize - 1;
// The characters of a PIN event, in event data bytes.
constexpr size_t kPinFrom = 1;
constexpr size_t kPinTo = 8;

}  // namespace

bool CredentialMask::IsCredential(uint8_t byte)
{
    if (Seen <= kEventDataAt || Head[frame::kLetterAt] != Letter(ManagerCommand::Event))
        return false;
    // The CRC that ends the frame is no event data.
    if (Seen + kCrcBytes >= byteorder::ReadLe16(Head))
        return false;
    const size_t at = Seen - kEventDataAt;
    const uint8_t code = Head[kEventDataAt];
    if (code == kEventCard || code == kEventPhoneId)
        return at >= kNumberFrom && at <= kNumberTo;
    if (code == kEventPin && at >= kPinFrom && at <= kPinTo && !PinEnded) {
        PinEnded = byte == 0;
        return !PinEnded;
    }
    return false;
}

std::vector<bool> CredentialMask::OfRead(const uint8_t* bytes, size_t count)
{
    std::vector<bool> masked(count, false);
    if (count >= kLengthBytes && byteorder::ReadLe16(bytes) == count)
        Seen = 0;
    for (size_t i = 0; i < count; ++i) {
        if (Seen == 0)
            PinEnded = false;
        if (Seen < kHeadBytes)
            Head[Seen] = bytes[i];
        masked[i] = IsCredential(bytes[i]);
        ++Seen;
        if (Seen < kLengthBytes)
            continue;
        const size_t frameLength = byteorder::ReadLe16(Head);
        if (frameLength < frame::kOverhead || frameLength > frame::kMaxLength) {
            // No frame begins here: nothing more of this read is looked into.
            Seen = 0;
            return masked;
        }
        if (Seen == frameLength)
            Seen = 0;
    }
    return masked;
}
