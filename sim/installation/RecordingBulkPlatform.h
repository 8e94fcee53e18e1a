#pragma once

#include "link/BulkPlatform.h"

class TraceSet;

// A bulk platform that passes every call to another one and reports each pipe transfer that
// moved bytes to a trace sink: what was written, what was read. Holds no state of its own.
class RecordingBulkPlatform : public BulkPlatform {
public:
    RecordingBulkPlatform(BulkPlatform& inner, TraceSet& trace) : Inner(inner), Trace(trace) {}

    std::vector<std::string> ListInterfacePaths(const UsbGuid& interfaceClass) override;
    Handle OpenPath(const std::string& path) override;
    void ClosePath(Handle file) override;
    Handle InitializeUsb(Handle file) override;
    void FreeUsb(Handle usb) override;
    bool GetDescriptor(Handle usb, uint8_t type, uint8_t index, uint16_t language, uint8_t* buffer, size_t capacity,
                       size_t& count) override;
    bool QueryInterfaceSettings(Handle usb, uint8_t alternateSetting, uint8_t& endpointCount) override;
    bool QueryPipe(Handle usb, uint8_t alternateSetting, uint8_t pipeIndex, PipeInfo& pipe) override;
    bool SetPipeTimeout(Handle usb, uint8_t pipeId, uint32_t milliseconds) override;
    bool WritePipe(Handle usb, uint8_t pipeId, const uint8_t* bytes, size_t count, size_t& written) override;
    bool ReadPipe(Handle usb, uint8_t pipeId, uint8_t* buffer, size_t capacity, size_t& received) override;

private:
    BulkPlatform& Inner;
    TraceSet& Trace;
};
