#pragma once

#include <cstdint>

// Calendar time and sleeping. Every wait and every time stamp of the system comes through
// here, so that tests run on a virtual clock and a 2.6-second wind-down costs no real time.
class Clock {
public:
    virtual ~Clock() = default;

    // UTC as 100-ns intervals since 1601-01-01 (the Windows file time).
    virtual uint64_t FileTimeUtc() = 0;
    // Calendar time in whole seconds since 1970-01-01 UTC.
    virtual int32_t CalendarSeconds() = 0;
    // Blocks the calling thread for `ms` milliseconds.
    virtual void Sleep(uint32_t ms) = 0;
};

// Difference between the file-time epoch (1601) and the Unix epoch (1970), in seconds.
constexpr uint64_t kFileTimeToUnixSeconds = 11644473600ULL;
constexpr uint64_t kFileTimeTicksPerSecond = 10000000ULL;

// A file time as milliseconds since 1970-01-01 UTC; 0 for a time before then.
constexpr uint64_t UnixMsOfFileTime(uint64_t fileTimeUtc)
{
    constexpr uint64_t kTicksPerMs = kFileTimeTicksPerSecond / 1000;
    constexpr uint64_t kUnixEpochMs = kFileTimeToUnixSeconds * 1000;
    const uint64_t ms = fileTimeUtc / kTicksPerMs;
    return ms > kUnixEpochMs ? ms - kUnixEpochMs : 0;
}
