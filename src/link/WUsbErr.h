#pragma once

#include <cstdint>
#include <string>

// The record every failure of the manager link throws, by value. Catchers act on the fact of
// the failure, never on the code.
struct WUsbErr {
    int32_t Code = 0;
    uint8_t Cmd = 0;
};

namespace wusberr {
inline constexpr int32_t kPipeTimeout = 0;       // the IN pipe's time-out cannot be set
inline constexpr int32_t kNotOpen = 1;           // a transfer while the link is not open
inline constexpr int32_t kDataSize = 2;
inline constexpr int32_t kNoReply = 3;           // no reply after the resend
inline constexpr int32_t kNoAck = 4;             // a status reply other than 0
inline constexpr int32_t kOldM = 5;
inline constexpr int32_t kBadReply = 6;          // a reply of the wrong length
inline constexpr int32_t kLoginSignature = 7;
inline constexpr int32_t kTNoReply = 8;
inline constexpr int32_t kTNoAck = 9;
inline constexpr int32_t kTBadReply = 10;
inline constexpr int32_t kBadParameters = 11;    // a pass-through read asking for under 2 bytes
inline constexpr int32_t kUnknownDevice = 12;
inline constexpr int32_t kNoText = 13;
}  // namespace wusberr

// The catalogue text of a code (UTF-8); codes without a text of their own get code 13's.
const char* WUsbErrText(int32_t code);
// "<text>, rozk: <letter>"; "<text>" alone when the failure names no command (Cmd 0).
std::string FormatWUsbErr(const WUsbErr& error);
