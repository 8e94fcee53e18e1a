#include "platform/SystemClock.h"

#include <chrono>
#include <ctime>
#include <thread>

uint64_t SystemClock::FileTimeUtc()
{
    using namespace std::chrono;
    const auto sinceUnix = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    return static_cast<uint64_t>(sinceUnix / 100) + kFileTimeToUnixSeconds * kFileTimeTicksPerSecond;
}

int32_t SystemClock::CalendarSeconds() { return static_cast<int32_t>(std::time(nullptr)); }

void SystemClock::Sleep(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
