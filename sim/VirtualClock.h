#pragma once

#include "clock/Clock.h"

#include <cstdint>

// A clock that only moves when something sleeps on it or a test advances it. A simulated
// read that would wait advances it by its time-out.
class VirtualClock : public Clock {
public:
    // Starts at 2024-01-01 00:00:00 UTC.
    static constexpr uint64_t kDefaultStartUnixSeconds = 1704067200ULL;

    explicit VirtualClock(uint64_t startUnixSeconds = kDefaultStartUnixSeconds);

    uint64_t FileTimeUtc() override;
    int32_t CalendarSeconds() override;
    void Sleep(uint32_t ms) override;

    void Advance(uint64_t ms) { NowMs += ms; }
    // Milliseconds since the start.
    uint64_t ElapsedMs() const { return NowMs - StartMs; }
    uint64_t TotalSleptMs() const { return SleptMs; }

private:
    uint64_t StartMs;
    uint64_t NowMs;
    uint64_t SleptMs = 0;
};
