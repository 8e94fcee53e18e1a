#pragma once

#include "hid/HidPlatform.h"

class TraceSet;

// An HID platform that passes every call to another one and reports the command frame of each
// feature report that went through to a trace sink. A report carries its frame after the
// report ID; the frame's own length field bounds it, and a field that does not fit the report
// (a malformed reply) shows the whole report instead. Holds no state of its own.
class RecordingHidPlatform : public HidPlatform {
public:
    RecordingHidPlatform(HidPlatform& inner, TraceSet& trace) : Inner(inner), Trace(trace) {}

    std::vector<HidNode> ListHidNodes() override;
    Handle OpenPath(const std::string& path) override;
    bool GetAttributes(Handle device, uint16_t& vendorId, uint16_t& productId) override;
    bool SetFeature(Handle device, const uint8_t* report, size_t length) override;
    bool GetFeature(Handle device, uint8_t* report, size_t length) override;
    void ClosePath(Handle device) override;

private:
    void TraceReport(int32_t direction, Handle device, const uint8_t* report, size_t length);

    HidPlatform& Inner;
    TraceSet& Trace;
};
