#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

// Windows-1250 text from a device (a PIN entry) as Unicode; undefined codes give U+FFFD.
QString DecodeCp1250(const uint8_t* bytes, size_t count);
