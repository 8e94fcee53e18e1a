#pragma once

#include <cstddef>
#include <cstdint>

// The command frame shared by the bulk link and the HID link:
//   length (16-bit LE, whole frame) | letter | payload | CRC-16 (LE) over everything before it.
// A reply carries the request's letter with bit 7 set.
namespace frame {

inline constexpr size_t kOverhead = 5;         // length field, letter, CRC
inline constexpr size_t kMaxLength = 1032;     // the largest frame, and the size of one read
inline constexpr size_t kMaxPayload = kMaxLength - kOverhead;
inline constexpr uint8_t kReplyBit = 0x80;
inline constexpr size_t kLetterAt = 2;
inline constexpr size_t kPayloadAt = 3;

// Builds the frame into `out`, which holds at least length + kOverhead bytes; returns the
// frame length, or 0 (nothing written) when the payload is longer than kMaxPayload.
size_t Build(uint8_t letter, const uint8_t* payload, size_t length, uint8_t* out);

// True when `count` bytes are one whole frame: more than kOverhead bytes, the length field
// equal to `count`, and the CRC over all of them 0.
bool IsWhole(const uint8_t* bytes, size_t count);

}  // namespace frame
