#pragma once

#include <cstdint>

// The two links that report their transfers.
enum class TraceLink { Manager, K17 };

// The hook through which both device links report every transfer. The base sink is silent:
// its operations do nothing. A sink that reads the bytes must bound its reading by what the
// transfer holds: for a received HID report `count` is the frame's own length field,
// unchecked at that moment, and may exceed the bytes behind the pointer (62 of them).
class TraceSet {
public:
    virtual ~TraceSet() = default;

    static constexpr int32_t kToDevice = 1;
    static constexpr int32_t kFromDevice = 0;
    // Every caller passes this class; nothing reads it.
    static constexpr int32_t kTraceClass = 63;

    virtual void TraceData(int32_t direction, int32_t count, const uint8_t* bytes,
                           uint32_t deviceNumber, int32_t traceClass);
    // `text` is UTF-8, NUL-terminated.
    virtual void TraceText(const char* text);
    // Where the device objects of `link` report: each asks once, when it is built. The base
    // answers itself, so that one sink hears both links alike; a sink that keeps the links
    // apart answers a sink of its own for each, which lives as long as it does.
    virtual TraceSet& ForLink(TraceLink link);
};

// The program's one sink; it lives for the whole run and is never replaced.
extern TraceSet TraceSink;
