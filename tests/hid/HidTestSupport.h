#pragma once

#include "diag/TraceSet.h"
#include "hid/K17Ids.h"
#include "hid/VeHIDErr.h"
#include "hid/VeK17.h"
#include "sim/VirtualClock.h"
#include "sim/hid/SimHidBus.h"
#include "sim/hid/SimK17.h"
#include "support/ByteStrings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace hidtest {

using ::Hex;
using ::SameBytes;

// A sink that keeps what it is given, bounded by what a transfer holds: a request frame has
// `count` bytes, a reply frame at most the 62 bytes of its report.
class RecordingTrace : public TraceSet {
public:
    struct Call {
        int32_t Direction;
        int32_t Count;
        std::vector<uint8_t> Bytes;
        uint32_t DeviceNumber;
        int32_t TraceClass;
    };
    static constexpr int32_t kReplyBytes = 62;

    void TraceData(int32_t direction, int32_t count, const uint8_t* bytes, uint32_t deviceNumber,
                   int32_t traceClass) override
    {
        const int32_t kept = direction == kFromDevice ? std::min(count, kReplyBytes) : count;
        Calls.push_back({direction, count, std::vector<uint8_t>(bytes, bytes + std::max(kept, 0)), deviceNumber,
                         traceClass});
    }

    std::vector<Call> Calls;
};

// Runs `action` and returns the code it threw, or nothing when it returned normally.
template <typename Action>
std::optional<VeHIDErr> Thrown(Action&& action)
{
    try {
        action();
    } catch (const VeHIDErr& error) {
        return error;
    }
    return std::nullopt;
}

inline constexpr DevIdent kReaderIdent{1234, 0x1011, 7, 0x0A0B};

// A simulated K17 with the tests' usual identity.
class UsualK17 : public SimK17 {
public:
    UsualK17() : SimK17(kReaderIdent) {}
};

// One device on the HID bus, opened by a link with a recording trace; `Fixture` is the kind
// of GoogleTest fixture (a plain or a parameterised one).
template <class Device, class Fixture = testing::Test>
class OneDevice : public Fixture {
protected:
    void SetUp() override
    {
        bench.Plug(reader);
        ASSERT_TRUE(link.Open());
    }

    VirtualClock clock;
    SimHidBus bench{clock};
    RecordingTrace trace;
    Device reader;
    VeK17 link{kK17VendorId, kK17ProductId, trace, bench};
};

using OneReader = OneDevice<UsualK17>;

}  // namespace hidtest
