#pragma once

#include "link/ForwardingBulkPlatform.h"

class TraceSet;

// A bulk platform that passes every call to another one and reports each pipe transfer that
// moved bytes to a trace sink: what was written, what was read. Holds no state of its own.
class RecordingBulkPlatform : public ForwardingBulkPlatform {
public:
    RecordingBulkPlatform(BulkPlatform& inner, TraceSet& trace) : ForwardingBulkPlatform(inner), Trace(trace) {}

    bool WritePipe(Handle usb, uint8_t pipeId, const uint8_t* bytes, size_t count, size_t& written) override;
    bool ReadPipe(Handle usb, uint8_t pipeId, uint8_t* buffer, size_t capacity, size_t& received) override;

private:
    TraceSet& Trace;
};
