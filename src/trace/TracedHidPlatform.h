#pragma once

#include "hid/ForwardingHidPlatform.h"
#include "trace/DeviceTrace.h"

#include <map>
#include <string>
#include <vector>

// An HID platform that tells the trace what it sees of the HID nodes, and otherwise passes every
// operation on unchanged: a node that a listing shows for the first time, with the device it
// belongs to and its collection ("present PATH DEVICE vendor|other"), so that the USB layout of
// a K17 (one node or two) is there; a node it no longer shows ("gone PATH"); and the attributes
// of an opened node ("attributes PATH VENDOR PRODUCT", hexadecimal).
class TracedHidPlatform : public ForwardingHidPlatform {
public:
    // Both must outlive this platform.
    TracedHidPlatform(HidPlatform& platform, DeviceTrace& trace) : ForwardingHidPlatform(platform), Trace(trace) {}

    std::vector<HidNode> ListHidNodes() override;
    Handle OpenPath(const std::string& path) override;
    bool GetAttributes(Handle device, uint16_t& vendorId, uint16_t& productId) override;
    void ClosePath(Handle device) override;

private:
    DeviceTrace& Trace;
    // The nodes the last listing showed, by path: the text of their line.
    std::map<std::string, std::string> Listed;
    std::map<Handle, std::string> Paths;
};
