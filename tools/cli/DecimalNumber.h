#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// A number as ravuve-cli's command line takes it: decimal, digits only. No sign, no blank, no
// base prefix, and a leading zero is only a zero (010 is ten, never octal), so that an address
// or a count typed by a person or written by a script means one thing. None for any other
// text, and for a number beyond 64 bits.
std::optional<uint64_t> ReadDecimal(std::string_view text);
// Whether `text` is one or more decimal digits, whatever their number.
bool IsDecimalDigits(std::string_view text);
