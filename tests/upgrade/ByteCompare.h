#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

inline std::string HexDump(const std::vector<uint8_t>& bytes, size_t from, size_t count)
{
    std::string text;
    char cell[4];
    for (size_t i = from; i < std::min(bytes.size(), from + count); ++i) {
        std::snprintf(cell, sizeof cell, "%02X ", bytes[i]);
        text += cell;
    }
    return text;
}

// Equal byte strings; on a mismatch, the lengths and both strings in hex from the first
// differing offset on (32 bytes), so that a long block does not flood the output.
inline ::testing::AssertionResult SameBytes(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual)
{
    if (expected == actual)
        return ::testing::AssertionSuccess();
    const auto diff = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
    const size_t at = static_cast<size_t>(diff.first - expected.begin());
    constexpr size_t kShown = 32;
    return ::testing::AssertionFailure() << "lengths " << expected.size() << " and " << actual.size()
                                         << ", first difference at byte " << at << "\n  expected: "
                                         << HexDump(expected, at, kShown) << "\n  actual:   "
                                         << HexDump(actual, at, kShown);
}

inline std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t from, size_t count)
{
    return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
}
