#pragma once

#include "hid/HidPlatform.h"

// An HID platform that passes every operation on to another one unchanged: the base of the
// platforms that watch what goes by (the trace's, the bench's traffic view), which override
// only the operations they look at and call the base for the rest.
class ForwardingHidPlatform : public HidPlatform {
public:
    // `inner` must outlive this platform.
    explicit ForwardingHidPlatform(HidPlatform& inner) : Inner(inner) {}

    std::vector<HidNode> ListHidNodes() override { return Inner.ListHidNodes(); }
    Handle OpenPath(const std::string& path) override { return Inner.OpenPath(path); }
    bool GetAttributes(Handle device, uint16_t& vendorId, uint16_t& productId) override
    {
        return Inner.GetAttributes(device, vendorId, productId);
    }
    bool SetFeature(Handle device, const uint8_t* report, size_t length) override
    {
        return Inner.SetFeature(device, report, length);
    }
    bool GetFeature(Handle device, uint8_t* report, size_t length) override
    {
        return Inner.GetFeature(device, report, length);
    }
    void ClosePath(Handle device) override { Inner.ClosePath(device); }

private:
    HidPlatform& Inner;
};
