#pragma once

#include "clock/Clock.h"

// The real clock of the machine.
class SystemClock : public Clock {
public:
    uint64_t FileTimeUtc() override;
    int32_t CalendarSeconds() override;
    void Sleep(uint32_t ms) override;
};
