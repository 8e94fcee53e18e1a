#include "hid/VeK17.h"

#include "hid/K17Commands.h"

#include <cstring>

const std::array<uint8_t, 14> K17KeyCodes = {
    0x00,  // "brak"
    0x2C,  // "Sp."  Spacebar
    0x2B,  // "Tab"
    0x36,  // ","
    0x33,  // ";"
    0x37,  // "."
    0xB3,  // ":"    Shift + semicolon
    0xA5,  // "*"    Shift + 8
    0xA0,  // "#"    Shift + 3
    0x2D,  // "-"
    0xAD,  // "_"    Shift + minus
    0x38,  // "/"
    0x31,  // "\"
    0xB1,  // "|"    Shift + backslash
};

namespace {
constexpr size_t kReadPhoneIdByte = 1;
constexpr uint8_t kReadPhoneIdBit = 0x20;
constexpr size_t kCardCharByte = 8;
constexpr size_t kIdCharByte = 9;
constexpr size_t kEndCharByte = 13;
constexpr size_t kEnterByte = 15;
constexpr uint8_t kEnterBit = 0x80;

constexpr uint8_t kPartIndexMask = 0x03;
constexpr uint8_t kAccepted = 0;

uint8_t KeyCodeOf(int itemIndex)
{
    return (itemIndex >= 1 && itemIndex < static_cast<int>(K17KeyCodes.size())) ? K17KeyCodes[itemIndex] : 0;
}
}  // namespace

K17Config BuildK17Config(int cardCharIndex, int idCharIndex, int endCharIndex, bool readPhoneId, bool enterAtEnd)
{
    K17Config config{};
    if (readPhoneId)
        config[kReadPhoneIdByte] = kReadPhoneIdBit;
    config[kCardCharByte] = KeyCodeOf(cardCharIndex);
    config[kIdCharByte] = KeyCodeOf(idCharIndex);
    config[kEndCharByte] = KeyCodeOf(endCharIndex);
    if (enterAtEnd)
        config[kEnterByte] = kEnterBit;
    return config;
}

bool VeK17::WriteConfigPart(uint8_t part, const uint8_t* bytes)
{
    uint8_t payload[1 + kK17ConfigPartSize];
    payload[0] = static_cast<uint8_t>(part & kPartIndexMask);
    std::memcpy(payload + 1, bytes, kK17ConfigPartSize);
    return CommandStatus(Letter(K17Command::WriteConfig), sizeof payload, payload) == kAccepted;
}
