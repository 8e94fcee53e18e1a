#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The OSDP bus speeds in baud, in the order of the items of the bus-speed list; devices carry a
// speed in units of 100 baud.
inline constexpr std::array<uint32_t, 6> BusSpeeds = {9600, 19200, 38400, 57600, 115200, 230400};
inline constexpr uint32_t kBaudPerSpeedUnit = 100;

// The reader option block (block 0 of 'C'): byte 0 bit 1 PIN sent whole, bit 2 the star key
// clears the digits; byte 1 bit 5 the phone's VuRe identifier is read. All other bits 0.
using ReaderCfg = std::array<uint8_t, 8>;
inline constexpr uint8_t kOptPinWhole = 0x02;
inline constexpr uint8_t kOptStarClears = 0x04;
inline constexpr uint8_t kOptReadVuRe = 0x20;

// The G35 settings block (block 1 of 'C'; the first two bytes also lead the 'c' page-1 reply):
// byte 0 bits 4-7 the activity time code t (4·(t+1) seconds), bits 0-3 written as 1111;
// byte 1 bits 0-1 reader 1's mode, bits 2-3 reader 2's (1 inputs and outputs, 2 inputs,
// 3 outputs; 0 is read as 1).
using G35Cfg = std::array<uint8_t, 8>;
inline constexpr uint8_t kG35TimeLowBits = 0x0F;
inline constexpr int kG35TimeShift = 4;
inline constexpr int kG35Reader2Shift = 2;
inline constexpr uint8_t kG35ModeMask = 0x03;

// The highest OSDP address a reader may be given.
inline constexpr int kMaxReaderAddress = 126;
// The pass-through command that gives a reader its OSDP address (one byte, 0 for none).
inline constexpr uint8_t kCmdSetAddress = 'A';
