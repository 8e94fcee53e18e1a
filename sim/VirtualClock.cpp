/*
 * Keeps simulated time as Unix milliseconds; FILETIME comes from shifting the epoch and scaling to
 * 100 ns units.
 */
#include "sim/VirtualClock.h"

VirtualClock::VirtualClock(uint64_t startUnixSeconds) : StartMs(startUnixSeconds * 1000), NowMs(StartMs) {}

uint64_t VirtualClock::FileTimeUtc() { return (NowMs + kFileTimeToUnixSeconds * 1000) * 10000; }

int32_t VirtualClock::CalendarSeconds() { return static_cast<int32_t>(NowMs / 1000); }

void VirtualClock::Sleep(uint32_t ms)
{
    NowMs += ms;
    SleptMs += ms;
}
