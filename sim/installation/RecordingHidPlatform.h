#pragma once

#include "hid/ForwardingHidPlatform.h"

class TraceSet;

// An HID platform that passes every call to another one and reports the command frame of each
// feature report that went through to a trace sink. A report carries its frame after the
// report ID; the frame's own length field bounds it, and a field that does not fit the report
// (a malformed reply) shows the whole report instead. Holds no state of its own.
class RecordingHidPlatform : public ForwardingHidPlatform {
public:
    RecordingHidPlatform(HidPlatform& inner, TraceSet& trace) : ForwardingHidPlatform(inner), Trace(trace) {}

    bool SetFeature(Handle device, const uint8_t* report, size_t length) override;
    bool GetFeature(Handle device, uint8_t* report, size_t length) override;

private:
    void TraceReport(int32_t direction, Handle device, const uint8_t* report, size_t length);

    TraceSet& Trace;
};
