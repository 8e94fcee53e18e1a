#pragma once

#include "hid/VeHID.h"

#include <array>
#include <cstddef>
#include <cstdint>

// The VE-K17 keyboard card reader.
class VeK17 : public VeHID {
public:
    using VeHID::VeHID;

    // 'C' with the part index (low two bits) and kK17ConfigPartSize bytes; true when the status
    // byte is 0. A link failure throws VeHIDErr.
    bool WriteConfigPart(uint8_t part, const uint8_t* bytes);
};

// Keyboard usage IDs (page 0x07) of the 14 items of the character lists; bit 7 asks for Shift.
extern const std::array<uint8_t, 14> K17KeyCodes;

// The 16-byte keystroke configuration; sent as part 0 (bytes 0-7) and part 1 (bytes 8-15).
using K17Config = std::array<uint8_t, 16>;
inline constexpr size_t kK17ConfigPartSize = 8;

// Builds the record from the three list indices and the two check boxes. An index outside
// 1 to 13 leaves its byte 0.
K17Config BuildK17Config(int cardCharIndex, int idCharIndex, int endCharIndex, bool readPhoneId, bool enterAtEnd);
