#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Bytes [from, from + count) as hexadecimal pairs, 32 to a line.
inline std::string HexDump(const std::vector<uint8_t>& bytes, size_t from = 0, size_t count = SIZE_MAX)
{
    std::string text;
    char cell[4];
    const size_t end = count > bytes.size() - std::min(from, bytes.size()) ? bytes.size() : from + count;
    for (size_t i = from; i < end; ++i) {
        std::snprintf(cell, sizeof cell, "%02X", bytes[i]);
        if (i != from)
            text += (i - from) % 32 == 0 ? "\n            " : " ";
        text += cell;
    }
    return text;
}

inline std::string Hex(const std::vector<uint8_t>& bytes) { return HexDump(bytes); }

// Equal byte strings; on a mismatch the lengths and both strings in hex: whole when short,
// else from the first differing byte on (64 bytes), so that a long block does not flood the
// output.
inline ::testing::AssertionResult SameBytes(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual)
{
    if (expected == actual)
        return ::testing::AssertionSuccess();
    constexpr size_t kShown = 64;
    const auto diff = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
    const size_t at = static_cast<size_t>(diff.first - expected.begin());
    const size_t from = std::max(expected.size(), actual.size()) <= kShown ? 0 : at;
    return ::testing::AssertionFailure() << "lengths " << expected.size() << " and " << actual.size()
                                         << ", first difference at byte " << at << (from > 0 ? ", shown from there" : "")
                                         << "\n  expected: " << HexDump(expected, from, kShown)
                                         << "\n  actual:   " << HexDump(actual, from, kShown);
}
