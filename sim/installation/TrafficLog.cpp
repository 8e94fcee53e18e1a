#include "sim/installation/TrafficLog.h"

#include "clock/Clock.h"

#include <algorithm>

TrafficLog::TrafficLog(Clock& clock) : Time(clock) {}

void TrafficLog::Record(TrafficLink link, bool toDevice, const uint8_t* bytes, size_t count)
{
    if (bytes == nullptr || count == 0)
        return;
    const size_t kept = std::min(count, kMaxFrameBytes);
    TrafficFrame frame;
    frame.AtMs = UnixMsOfFileTime(Time.FileTimeUtc());
    frame.Link = link;
    frame.ToDevice = toDevice;
    frame.Bytes.assign(bytes, bytes + kept);
    if (Kept.size() == kMaxFrames)
        Kept.pop_front();
    Kept.push_back(std::move(frame));
    for (const auto& [number, listener] : Listeners)
        listener(Kept.back());
}

int TrafficLog::AddListener(Listener listener)
{
    Listeners.emplace_back(NextListener, std::move(listener));
    return NextListener++;
}

void TrafficLog::RemoveListener(int number)
{
    std::erase_if(Listeners, [number](const auto& entry) { return entry.first == number; });
}
