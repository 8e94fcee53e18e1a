#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Windows-1250 text from a device (a PIN entry) as UTF-8; the five undefined codes give U+FFFD.
std::string Cp1250ToUtf8(const uint8_t* bytes, size_t count);
