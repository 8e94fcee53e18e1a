#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

class Clock;

// The two links whose frames the bench shows.
enum class TrafficLink { Manager, K17 };

// One frame as it crossed a link.
struct TrafficFrame {
    uint64_t AtMs = 0;       // milliseconds since 1970-01-01 UTC, from the bench's clock
    TrafficLink Link = TrafficLink::Manager;
    bool ToDevice = false;
    std::vector<uint8_t> Bytes;
};

// The frames of both links, newest last, bounded so that a bench left running for days keeps
// a steady footprint. Listeners hear of every frame as it is recorded, on the recording thread
// (the user-interface thread: every transfer runs there).
class TrafficLog {
public:
    // About half an hour of an idle installation (two or three frames per 250 ms tick).
    static constexpr size_t kMaxFrames = 20000;
    // The longest frame of either link; longer transfers are cut, never copied whole.
    static constexpr size_t kMaxFrameBytes = 1032;

    using Listener = std::function<void(const TrafficFrame&)>;

    explicit TrafficLog(Clock& clock);

    void Record(TrafficLink link, bool toDevice, const uint8_t* bytes, size_t count);
    const std::deque<TrafficFrame>& Frames() const { return Kept; }
    void Clear() { Kept.clear(); }
    // Returns the listener's number, for RemoveListener. A listener must not add or remove
    // listeners while it is being told of a frame.
    int AddListener(Listener listener);
    void RemoveListener(int number);

private:
    Clock& Time;
    std::deque<TrafficFrame> Kept;
    std::vector<std::pair<int, Listener>> Listeners;
    int NextListener = 0;
};
