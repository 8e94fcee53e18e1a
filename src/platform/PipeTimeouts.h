#pragma once

#include <cstdint>

// A pipe that has no time-out of its own waits at most this long per transfer. The driver's
// default is no time-out at all, so a device that stopped taking data would block an OUT
// write, and with it the window, for good. Two seconds is the longest wait any exchange asks
// for (firmware blocks and pass-through commands), so no working device is cut short.
inline constexpr uint32_t kBoundedPipeTimeoutMs = 2000;

// The time-out a transfer on a pipe set to `milliseconds` gets: 0, "wait for ever", is bounded.
constexpr uint32_t BoundedPipeTimeout(uint32_t milliseconds)
{
    return milliseconds == 0 ? kBoundedPipeTimeoutMs : milliseconds;
}
