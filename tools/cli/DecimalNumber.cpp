#include "DecimalNumber.h"

#include <algorithm>
#include <charconv>

bool IsDecimalDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<uint64_t> ReadDecimal(std::string_view text)
{
    // from_chars alone would take nothing but digits, yet says so only by where it stops; the
    // whole text is checked first, so that the rule stands in one place.
    if (!IsDecimalDigits(text))
        return std::nullopt;
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}
