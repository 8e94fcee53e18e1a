#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// Event codes of the data the manager pushes for a reader (byte 0 of the event data).
inline constexpr uint8_t kEventCard = 0;
inline constexpr uint8_t kEventPhoneId = 4;
inline constexpr uint8_t kEventPin = 6;
inline constexpr uint8_t kEventStatus = 8;
// The manager's reader list has changed.
inline constexpr uint8_t kEventListChanged = 254;
// The event data an event frame carries after the reader's key, at most.
inline constexpr size_t kEventDataSize = 256;

// One reader event, read from its data:
//   code 0 (card) and 4 (phone identifier): bytes 2 to 9, the 8-byte number;
//   code 6 (PIN): from byte 1, 8-bit Windows-1250 characters up to a zero byte, at most 8;
//   code 8 (status): byte 1 the tamper bits, byte 2 the power bits.
// Codes 1, 2, 3, 5 and 7 carry nothing the tool shows; 9 and up mean nothing to it.
struct ReaderEvent {
    static constexpr size_t kNumberSize = 8;

    uint8_t Code = 0;
    std::array<uint8_t, kNumberSize> Number{};
    std::string PinUtf8;
    uint8_t TamperBits = 0;
    uint8_t PowerBits = 0;

    bool CarriesNumber() const { return Code == kEventCard || Code == kEventPhoneId; }
    // Codes below the status report mark the row for a few seconds.
    bool RestartsClearTime() const { return Code < kEventStatus; }
    bool PowerFault() const { return (PowerBits & 0x03) != 0; }
    bool Tamper1Active() const { return (TamperBits & 0x01) != 0; }
    bool Tamper2Active() const { return (TamperBits & 0x02) != 0; }
};

// `length` bytes of event data (what the event did not carry counts as zero). An empty event
// reads as code 0 with a zero number, as a zero-filled buffer does.
ReaderEvent ParseReaderEvent(const uint8_t* data, size_t length);
