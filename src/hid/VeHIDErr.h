#pragma once

#include <cstdint>
#include <string>

// The record every failure of the HID link throws, by value. Catchers act on the fact of the
// failure, never on the code.
struct VeHIDErr {
    int32_t Code = 0;
    uint8_t Cmd = 0;
};

namespace vehiderr {
inline constexpr int32_t kTooLong = 0;        // the request frame would exceed 574 bytes
inline constexpr int32_t kSystemRefused = 1;  // setting or getting the feature report failed
inline constexpr int32_t kClosed = 2;         // exchange on a closed object
inline constexpr int32_t kBadReply = 3;       // the reply report is not a valid reply
inline constexpr int32_t kStatusLength = 4;   // CommandStatus: reply payload not one byte
inline constexpr int32_t kNotAccepted = 7;    // Command: reply not one byte 0
}  // namespace vehiderr

// "<text>, rozk: <letter>", in the form of the manager link's failures; "<text>" alone when
// the failure names no command (Cmd 0).
std::string FormatVeHIDErr(const VeHIDErr& error);
