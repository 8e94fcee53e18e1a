#pragma once

#include "diag/TraceSet.h"

#include <cstdint>
#include <ostream>
#include <string>

class Clock;

// A sink that writes the traffic of both links to a stream, one line a transfer or remark in
// the format of TraceLine.h, each line flushed as it is written, so that a trace ends with the
// last transfer before a fault. It starts with one comment line ('#'): the program and the
// fields. Each link reports to a channel of its own (ForLink); the sink itself stays silent,
// as the base is, for a caller that does not name its link.
//
// The bytes of a transfer are read no further than the transfer holds: a bulk transfer at
// most one frame buffer; an HID request its frame; an HID reply, whose count is the frame's
// own length field, unchecked, at most the bytes that follow the report ID.
class TraceFile : public TraceSet {
public:
    // `program`: the name and version that head the trace.
    TraceFile(std::ostream& out, Clock& clock, const std::string& program);
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    TraceSet& ForLink(TraceLink link) override;

private:
    class Channel : public TraceSet {
    public:
        Channel(TraceFile& file, TraceLink link) : File(file), Link(link) {}
        void TraceData(int32_t direction, int32_t count, const uint8_t* bytes, uint32_t deviceNumber,
                       int32_t traceClass) override;
        void TraceText(const char* text) override;

    private:
        TraceFile& File;
        TraceLink Link;
    };

    void WriteLine(const std::string& line);

    std::ostream& Out;
    Clock& Time;
    Channel Manager{*this, TraceLink::Manager};
    Channel K17{*this, TraceLink::K17};
};
