#include "trace/TracedHidPlatform.h"

#include <cstdio>

using namespace devicetrace;

std::vector<HidNode> TracedHidPlatform::ListHidNodes()
{
    std::vector<HidNode> nodes = ForwardingHidPlatform::ListHidNodes();
    std::map<std::string, std::string> now;
    for (const HidNode& node : nodes)
        now[node.Path] = std::string(kPresent) + ' ' + EscapeField(node.Path) + ' ' + EscapeField(node.Device) + ' ' +
                         (node.VendorCollection ? kVendorCollection : kOtherCollection);
    for (const auto& [path, text] : Listed) {
        if (!now.contains(path))
            Trace.DeviceGone(TraceLink::K17, path, std::string(kGone) + ' ' + EscapeField(path));
    }
    for (const HidNode& node : nodes) {
        const auto before = Listed.find(node.Path);
        if (before == Listed.end() || before->second != now[node.Path])
            Trace.DeviceFact(TraceLink::K17, node.Path, kPresent, now[node.Path]);
    }
    Listed = std::move(now);
    return nodes;
}

HidPlatform::Handle TracedHidPlatform::OpenPath(const std::string& path)
{
    const Handle device = ForwardingHidPlatform::OpenPath(path);
    if (device != kNoHandle)
        Paths[device] = path;
    return device;
}

bool TracedHidPlatform::GetAttributes(Handle device, uint16_t& vendorId, uint16_t& productId)
{
    const bool read = ForwardingHidPlatform::GetAttributes(device, vendorId, productId);
    const auto path = Paths.find(device);
    if (read && path != Paths.end()) {
        char ids[16];
        std::snprintf(ids, sizeof ids, "%04X %04X", vendorId, productId);
        Trace.DeviceFact(TraceLink::K17, path->second, kAttributes,
                         std::string(kAttributes) + ' ' + EscapeField(path->second) + ' ' + ids);
    }
    return read;
}

void TracedHidPlatform::ClosePath(Handle device)
{
    Paths.erase(device);
    ForwardingHidPlatform::ClosePath(device);
}
