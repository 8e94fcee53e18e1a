/*
 * Translates between keyboard usages and US-layout characters for the simulated K17. A table built
 * at compile time holds a plain and a shifted character per usage, and the key's Shift bit picks
 * between them. HidKeysText runs a key sequence through HidKeyChar, while HidHexDigitKey goes the
 * other way for single digits.
 */
#include "sim/hid/HidKeyText.h"

#include <array>

namespace {

constexpr uint8_t kUsageMask = 0x7F;
constexpr uint8_t kLetterA = 0x04;
constexpr uint8_t kDigit1 = 0x1E;
constexpr uint8_t kDigit0 = 0x27;
constexpr uint8_t kLastTableKey = 0x38;

struct KeyChars {
    char Plain;
    char Shifted;
};

// Usages 0x04 (A) to 0x38 (slash); zero where the key types no character.
constexpr std::array<KeyChars, kLastTableKey - kLetterA + 1> KeyTable = [] {
    std::array<KeyChars, kLastTableKey - kLetterA + 1> table{};
    for (int i = 0; i < 26; ++i)
        table[i] = {static_cast<char>('a' + i), static_cast<char>('A' + i)};
    constexpr const char* digits = "1234567890";
    constexpr const char* digitShifts = "!@#$%^&*()";
    // The digit row runs 1 to 9 and then 0, so '0' sits last, at usage 0x27.
    for (int i = 0; i < 10; ++i)
        table[kDigit1 - kLetterA + i] = {digits[i], digitShifts[i]};
    auto set = [&table](uint8_t usage, char plain, char shifted) { table[usage - kLetterA] = {plain, shifted}; };
    set(kHidEnter, '\n', '\n');
    set(0x2B, '\t', '\t');
    set(0x2C, ' ', ' ');
    set(0x2D, '-', '_');
    set(0x2E, '=', '+');
    set(0x2F, '[', '{');
    set(0x30, ']', '}');
    set(0x31, '\\', '|');
    set(0x33, ';', ':');
    set(0x34, '\'', '"');
    set(0x35, '`', '~');
    set(0x36, ',', '<');
    set(0x37, '.', '>');
    set(0x38, '/', '?');
    return table;
}();

}  // namespace

char HidKeyChar(uint8_t key)
{
    const uint8_t usage = key & kUsageMask;
    // The lower bound must be tested before the subtraction below, or usages 0 to 3 would index
    // outside the table.
    if (usage < kLetterA || usage > kLastTableKey)
        return '\0';
    const KeyChars& chars = KeyTable[usage - kLetterA];
    return (key & kHidShift) ? chars.Shifted : chars.Plain;
}

std::string HidKeysText(const std::vector<uint8_t>& keys)
{
    std::string text;
    for (uint8_t key : keys) {
        if (const char c = HidKeyChar(key); c != '\0')
            text.push_back(c);
    }
    return text;
}

uint8_t HidHexDigitKey(unsigned value)
{
    value &= 0x0F;
    if (value == 0)
        return kDigit0;
    if (value < 10)
        return static_cast<uint8_t>(kDigit1 + value - 1);
    // Letters need Shift for upper case: 10 gives 0x84, 15 gives 0x89.
    return static_cast<uint8_t>(kHidShift | (kLetterA + value - 10));
}
