#pragma once

#include "link/BulkPlatform.h"

// A bulk platform that passes every operation on to another one unchanged: the base of the
// platforms that watch what goes by (the trace's, the bench's traffic view), which override
// only the operations they look at and call the base for the rest.
class ForwardingBulkPlatform : public BulkPlatform {
public:
    // `inner` must outlive this platform.
    explicit ForwardingBulkPlatform(BulkPlatform& inner) : Inner(inner) {}

    std::vector<std::string> ListInterfacePaths(const UsbGuid& interfaceClass) override
    {
        return Inner.ListInterfacePaths(interfaceClass);
    }
    Handle OpenPath(const std::string& path) override { return Inner.OpenPath(path); }
    void ClosePath(Handle file) override { Inner.ClosePath(file); }
    Handle InitializeUsb(Handle file) override { return Inner.InitializeUsb(file); }
    void FreeUsb(Handle usb) override { Inner.FreeUsb(usb); }
    bool GetDescriptor(Handle usb, uint8_t type, uint8_t index, uint16_t language, uint8_t* buffer, size_t capacity,
                       size_t& count) override
    {
        return Inner.GetDescriptor(usb, type, index, language, buffer, capacity, count);
    }
    bool QueryInterfaceSettings(Handle usb, uint8_t alternateSetting, uint8_t& endpointCount) override
    {
        return Inner.QueryInterfaceSettings(usb, alternateSetting, endpointCount);
    }
    bool QueryPipe(Handle usb, uint8_t alternateSetting, uint8_t pipeIndex, PipeInfo& pipe) override
    {
        return Inner.QueryPipe(usb, alternateSetting, pipeIndex, pipe);
    }
    bool SetPipeTimeout(Handle usb, uint8_t pipeId, uint32_t milliseconds) override
    {
        return Inner.SetPipeTimeout(usb, pipeId, milliseconds);
    }
    bool WritePipe(Handle usb, uint8_t pipeId, const uint8_t* bytes, size_t count, size_t& written) override
    {
        return Inner.WritePipe(usb, pipeId, bytes, count, written);
    }
    bool ReadPipe(Handle usb, uint8_t pipeId, uint8_t* buffer, size_t capacity, size_t& received) override
    {
        return Inner.ReadPipe(usb, pipeId, buffer, capacity, received);
    }

private:
    BulkPlatform& Inner;
};
