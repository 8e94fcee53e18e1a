#pragma once

#include "frame/CommandFrame.h"
#include "support/ByteStrings.h"

#include <cstdint>
#include <vector>

namespace frametest {

using Bytes = std::vector<uint8_t>;

using ::SameBytes;

// A frame as the link builds it.
inline Bytes Frame(uint8_t letter, const Bytes& payload)
{
    Bytes out(payload.size() + frame::kOverhead);
    out.resize(frame::Build(letter, payload.data(), payload.size(), out.data()));
    return out;
}

inline Bytes Concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace frametest
