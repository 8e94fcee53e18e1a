#pragma once

#include "link/ForwardingBulkPlatform.h"
#include "trace/DeviceTrace.h"

#include <map>
#include <set>
#include <string>
#include <vector>

// A bulk platform that tells the trace what it sees of the managers, and otherwise passes every
// operation on unchanged: a path that a listing shows for the first time ("present PATH"), one
// it no longer shows ("gone PATH"), and every descriptor read ("descriptor PATH TYPE INDEX
// LANGUAGE COUNT BYTES…"), which holds the serial number. The frames themselves the link traces.
class TracedBulkPlatform : public ForwardingBulkPlatform {
public:
    // Both must outlive this platform.
    TracedBulkPlatform(BulkPlatform& platform, DeviceTrace& trace) : ForwardingBulkPlatform(platform), Trace(trace) {}

    std::vector<std::string> ListInterfacePaths(const UsbGuid& interfaceClass) override;
    Handle OpenPath(const std::string& path) override;
    void ClosePath(Handle file) override;
    Handle InitializeUsb(Handle file) override;
    void FreeUsb(Handle usb) override;
    bool GetDescriptor(Handle usb, uint8_t type, uint8_t index, uint16_t language, uint8_t* buffer, size_t capacity,
                       size_t& count) override;

private:
    DeviceTrace& Trace;
    // The paths the last listing showed.
    std::set<std::string> Listed;
    // The path of each open file and USB handle, so that a descriptor names its device.
    std::map<Handle, std::string> FilePaths;
    std::map<Handle, std::string> UsbPaths;
};
