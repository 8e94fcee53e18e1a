#pragma once

#include "diag/TraceSet.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// What every fuzz target shares. A target returns normally for every input; a crash, a
// sanitizer report, a hang or a broken Expect is a finding.

// A contract of the code under test that the input must not be able to break. Aborts, so that
// libFuzzer keeps the input as a crash.
inline void Expect(bool holds, const char* what)
{
    if (holds)
        return;
    std::fprintf(stderr, "contract broken: %s\n", what);
    std::abort();
}

// A sink that reads every byte a link hands it, so that a count beyond the buffer shows as a
// sanitizer report. A received HID report's count is its own length field, unchecked at that
// moment: a sink that receives the HID link's replies bounds its reading of every received
// transfer by the 62 bytes behind the report ID, as the contract of TraceSet asks (one sink
// shared by both links cannot tell them apart).
class ReadingTrace : public TraceSet {
public:
    static constexpr int32_t kHidReplyFrameBytes = 62;

    explicit ReadingTrace(bool receivesHidReplies = false) : HidReplies(receivesHidReplies) {}

    void TraceData(int32_t direction, int32_t count, const uint8_t* bytes, uint32_t, int32_t) override
    {
        Expect(count >= 0, "a transfer traced with a negative count");
        const int32_t bound = HidReplies && direction == kFromDevice ? std::min(count, kHidReplyFrameBytes) : count;
        for (int32_t i = 0; i < bound; ++i)
            Sum += bytes[i];
    }
    void TraceText(const char* text) override
    {
        while (*text != '\0')
            Sum += static_cast<unsigned char>(*text++);
    }

    unsigned Sum = 0;

private:
    bool HidReplies;
};
