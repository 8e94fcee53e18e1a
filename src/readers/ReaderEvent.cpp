#include "readers/ReaderEvent.h"

#include "device/Cp1250.h"

namespace {

constexpr size_t kNumberAt = 2;
constexpr size_t kPinAt = 1;
// A PIN text ends at byte 9 at the latest.
constexpr size_t kPinEnd = 9;
constexpr size_t kTamperAt = 1;
constexpr size_t kPowerAt = 2;

uint8_t ByteAt(const uint8_t* data, size_t length, size_t at) { return at < length ? data[at] : 0; }

}  // namespace

ReaderEvent ParseReaderEvent(const uint8_t* data, size_t length)
{
    ReaderEvent event;
    event.Code = ByteAt(data, length, 0);
    if (event.CarriesNumber()) {
        for (size_t i = 0; i < ReaderEvent::kNumberSize; ++i)
            event.Number[i] = ByteAt(data, length, kNumberAt + i);
    } else if (event.Code == kEventPin) {
        uint8_t text[kPinEnd - kPinAt];
        size_t count = 0;
        for (size_t at = kPinAt; at < kPinEnd && ByteAt(data, length, at) != 0; ++at)
            text[count++] = data[at];
        event.PinUtf8 = Cp1250ToUtf8(text, count);
    } else if (event.Code == kEventStatus) {
        event.TamperBits = ByteAt(data, length, kTamperAt);
        event.PowerBits = ByteAt(data, length, kPowerAt);
    }
    return event;
}
