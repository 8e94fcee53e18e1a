#include "link/Crc16.h"

#include <array>

namespace {

constexpr uint16_t kReflectedPolynomial = 0xA001;
constexpr int kBitsPerByte = 8;
constexpr uint16_t kLowByte = 0xFF;

// The register's change for each value of its low byte after a byte has been combined in:
// eight shifts of the reflected division at once. Built by the compiler.
constexpr std::array<uint16_t, 256> MakeTable()
{
    std::array<uint16_t, 256> table{};
    for (size_t value = 0; value < table.size(); ++value) {
        auto crc = static_cast<uint16_t>(value);
        for (int bit = 0; bit < kBitsPerByte; ++bit)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ kReflectedPolynomial) : static_cast<uint16_t>(crc >> 1);
        table[value] = crc;
    }
    return table;
}

constexpr std::array<uint16_t, 256> kTable = MakeTable();

}  // namespace

uint16_t Crc16(const uint8_t* bytes, size_t count, uint16_t initial)
{
    uint16_t crc = initial;
    for (size_t i = 0; i < count; ++i)
        crc = static_cast<uint16_t>((crc >> kBitsPerByte) ^ kTable[(crc ^ bytes[i]) & kLowByte]);
    return crc;
}
