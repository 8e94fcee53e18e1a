#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Keys of the keyboard usage page (0x07) as the K17 types them: the low seven bits are the
// usage ID, bit 7 holds Shift. The characters are those of a US layout; Enter reads as '\n'.
inline constexpr uint8_t kHidShift = 0x80;
inline constexpr uint8_t kHidEnter = 0x28;

// The character a key types; '\0' for a key that types none (or 0, no key).
char HidKeyChar(uint8_t key);
// The text a sequence of keys types; keys without a character add nothing.
std::string HidKeysText(const std::vector<uint8_t>& keys);
// The key that types one upper-case hexadecimal digit, for `value` 0 to 15.
uint8_t HidHexDigitKey(unsigned value);
