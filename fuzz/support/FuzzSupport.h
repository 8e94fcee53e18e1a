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
// sanitizer report. Each link reports to a channel of its own (ForLink): the K17's received
// reports are read no further than the 62 bytes behind the report ID, since their count is the
// frame's own length field, unchecked at that moment, as the contract of TraceSet says.
class ReadingTrace : public TraceSet {
public:
    static constexpr int32_t kHidReplyFrameBytes = 62;

    TraceSet& ForLink(TraceLink link) override
    {
        return link == TraceLink::K17 ? static_cast<TraceSet&>(K17) : static_cast<TraceSet&>(Manager);
    }

    unsigned Sum() const { return Manager.Sum + K17.Sum; }

private:
    class Channel : public TraceSet {
    public:
        explicit Channel(bool hidReplies) : HidReplies(hidReplies) {}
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

    Channel Manager{false};
    Channel K17{true};
};
