#pragma once

#include "hid/HidPlatform.h"
#include "replay/ReplayScript.h"

#include <map>
#include <string>
#include <vector>

// The K17 readers of a trace behind the HID seam: the nodes listed are those the trace has
// there at the time, with their devices and collections (one node or two) and their recorded
// attributes (the K17's IDs where none were recorded); a feature report set is a request to the
// script, one got takes the next recorded reply. A get with no reply to take fails, as a get
// the device does not answer does. A K17 of two nodes takes feature reports on its vendor node
// only: the other, its keyboard interface, stalls them, as the kernel shows it.
class ReplayHidPlatform : public HidPlatform {
public:
    // `vendorId`, `productId`: what a node without recorded attributes reports.
    ReplayHidPlatform(ReplayScript& script, uint16_t vendorId, uint16_t productId)
        : Script(script), VendorId(vendorId), ProductId(productId)
    {
    }

    std::vector<HidNode> ListHidNodes() override;
    Handle OpenPath(const std::string& path) override;
    bool GetAttributes(Handle device, uint16_t& vendorId, uint16_t& productId) override;
    bool SetFeature(Handle device, const uint8_t* report, size_t length) override;
    bool GetFeature(Handle device, uint8_t* report, size_t length) override;
    void ClosePath(Handle device) override;

private:
    const ReplayScript::Device* LiveDevice(Handle device);
    // A node without the vendor collection of a device that has a node with it.
    bool StallsFeatureReports(const ReplayScript::Device& node);

    ReplayScript& Script;
    uint16_t VendorId;
    uint16_t ProductId;
    Handle NextHandle = 1;
    std::map<Handle, std::string> Open;
};
