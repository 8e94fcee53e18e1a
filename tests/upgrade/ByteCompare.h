/*
 * Cuts a byte range out of an image for the upgrade tests, and brings in the byte string
 * comparison they use with it.
 */
#pragma once

#include "support/ByteStrings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

/* Returns a copy. The range is not checked, so from + count must not exceed the size of bytes. */
inline std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t from, size_t count)
{
    return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
}
