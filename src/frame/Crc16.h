#pragma once

#include <cstddef>
#include <cstdint>

// CRC-16/MODBUS (polynomial 0x8005 reflected, input and output reflected, no final XOR).
// Every caller starts from kCrc16Initial. Since the CRC is stored least significant byte
// first, the CRC over a whole frame, CRC included, is 0.
inline constexpr uint16_t kCrc16Initial = 0xFFFF;

uint16_t Crc16(const uint8_t* bytes, size_t count, uint16_t initial);
