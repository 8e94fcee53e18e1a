#pragma once

#include "readers/ReaderEntry.h"

#include <array>
#include <cstddef>
#include <cstdint>

// The OSDP bus speeds in baud, in the order of the items of the bus-speed list; devices carry a
// speed in units of 100 baud.
inline constexpr std::array<uint32_t, 6> BusSpeeds = {9600, 19200, 38400, 57600, 115200, 230400};
inline constexpr uint32_t kBaudPerSpeedUnit = 100;
// The payload of the bus-speed command: the speed in units of 100 baud, 16-bit.
std::array<uint8_t, 2> BusSpeedPayload(uint32_t baud);

// The highest OSDP address a reader may be given; 0 means none.
inline constexpr int kMaxReaderAddress = 126;

// The pages of a reader's settings: written with a block selector and 8 bytes, read by number.
inline constexpr uint8_t kReaderOptionsBlock = 0;
inline constexpr uint8_t kG35SettingsBlock = 1;
inline constexpr uint8_t kG35SettingsPage = 1;
inline constexpr uint8_t kG35Reader1Page = 2;
inline constexpr uint8_t kG35Reader2Page = 3;
inline constexpr size_t kSettingsBlockSize = 8;

// The reader option block: byte 0 bit 1 PIN sent whole, bit 2 the star key clears the digits;
// byte 1 bit 5 the phone's VuRe identifier is read. All other bits 0. The reader list reports
// the same bits in its option bytes 0 and 1.
using ReaderCfg = std::array<uint8_t, kSettingsBlockSize>;
struct ReaderOptions {
    bool PinWhole = false;
    bool StarClears = false;
    bool ReadVuRe = false;
    bool operator==(const ReaderOptions&) const = default;
};
ReaderCfg MakeReaderCfg(const ReaderOptions& options);
ReaderOptions ReaderOptionsOf(const ReaderEntry& entry);

// The G35 settings block, and the first two bytes of its settings page: byte 0 bits 4-7 the
// activity time code t (4·(t + 1) seconds), bits 0-3 written as 1111; byte 1 bits 0-1 reader 1's
// mode, bits 2-3 reader 2's (1 inputs and outputs, 2 inputs, 3 outputs; 0 is read as 1).
using G35Cfg = std::array<uint8_t, kSettingsBlockSize>;
// As the lists show them: the activity time item 0 to 15, the mode items 0 to 2.
struct G35Settings {
    int TimeItem = 0;
    int Reader1ModeItem = 0;
    int Reader2ModeItem = 0;
    bool operator==(const G35Settings&) const = default;
};
G35Settings ReadG35Settings(const G35Cfg& page);
// Items outside their lists count as item 0.
G35Cfg MakeG35Cfg(const G35Settings& settings);
