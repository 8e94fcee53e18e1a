#include "frame/Crc16.h"

#include <bit>

namespace {

constexpr int kBitsPerByte = 8;
constexpr uint16_t kLowByte = 0xFF;
// What the reflected polynomial 0xA001 leaves in the register's top and bottom bits after
// eight shifts of a byte of odd parity.
constexpr uint16_t kOddParityTerm = 0xC001;

}  // namespace

// Byte by byte without a lookup table: the eight shifts of the reflected division, taken at
// once, come to the parity term and the byte shifted by 6 and by 7.
uint16_t Crc16(const uint8_t* bytes, size_t count, uint16_t initial)
{
    uint16_t crc = initial;
    for (size_t i = 0; i < count; ++i) {
        const auto combined = static_cast<uint16_t>((crc ^ bytes[i]) & kLowByte);
        crc = static_cast<uint16_t>(crc >> kBitsPerByte);
        if (std::popcount(combined) & 1)
            crc ^= kOddParityTerm;
        crc ^= static_cast<uint16_t>(combined << 6);
        crc ^= static_cast<uint16_t>(combined << 7);
    }
    return crc;
}
