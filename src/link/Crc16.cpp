#include "link/Crc16.h"

uint16_t Crc16(const uint8_t* bytes, size_t count, uint16_t initial)
{
    constexpr uint16_t kReflectedPolynomial = 0xA001;
    uint16_t crc = initial;
    for (size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ kReflectedPolynomial) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}
