#include "replay/ReplayHidPlatform.h"

#include "device/ByteOrder.h"

#include <algorithm>
#include <cstring>

namespace {

// The frame of a feature report begins after its report ID; its length field is its first two
// bytes.
constexpr size_t kFrameAt = 1;
constexpr size_t kLengthBytes = 2;

}  // namespace

const ReplayScript::Device* ReplayHidPlatform::LiveDevice(Handle device)
{
    const auto open = Open.find(device);
    if (open == Open.end())
        return nullptr;
    for (const ReplayScript::Device& node : Script.Devices(TraceLink::K17)) {
        if (node.Path == open->second)
            return &node;
    }
    return nullptr;
}

bool ReplayHidPlatform::StallsFeatureReports(const ReplayScript::Device& node)
{
    if (node.VendorCollection || node.DeviceKey.empty())
        return false;
    // Asking for the devices may change the list `node` lives in.
    const std::string deviceKey = node.DeviceKey;
    const std::vector<ReplayScript::Device>& present = Script.Devices(TraceLink::K17);
    return std::any_of(present.begin(), present.end(), [&](const ReplayScript::Device& other) {
        return other.DeviceKey == deviceKey && other.VendorCollection;
    });
}

std::vector<HidNode> ReplayHidPlatform::ListHidNodes()
{
    std::vector<HidNode> nodes;
    for (const ReplayScript::Device& device : Script.Devices(TraceLink::K17))
        nodes.push_back({device.Path, device.DeviceKey, device.VendorCollection, false});
    return nodes;
}

HidPlatform::Handle ReplayHidPlatform::OpenPath(const std::string& path)
{
    const bool held = std::any_of(Open.begin(), Open.end(), [&](const auto& open) { return open.second == path; });
    const std::vector<ReplayScript::Device>& present = Script.Devices(TraceLink::K17);
    const bool there = std::any_of(present.begin(), present.end(),
                                   [&](const ReplayScript::Device& device) { return device.Path == path; });
    if (held || !there)
        return kNoHandle;
    Open[NextHandle] = path;
    return NextHandle++;
}

bool ReplayHidPlatform::GetAttributes(Handle device, uint16_t& vendorId, uint16_t& productId)
{
    const ReplayScript::Device* node = LiveDevice(device);
    if (node == nullptr)
        return false;
    vendorId = node->Attributes ? node->Attributes->first : VendorId;
    productId = node->Attributes ? node->Attributes->second : ProductId;
    return true;
}

bool ReplayHidPlatform::SetFeature(Handle device, const uint8_t* report, size_t length)
{
    const ReplayScript::Device* node = LiveDevice(device);
    if (node == nullptr || StallsFeatureReports(*node) || length < kFrameAt + kLengthBytes)
        return false;
    const size_t frame = std::min<size_t>(byteorder::ReadLe16(report + kFrameAt), length - kFrameAt);
    Script.Request(TraceLink::K17, report + kFrameAt, frame);
    return true;
}

bool ReplayHidPlatform::GetFeature(Handle device, uint8_t* report, size_t length)
{
    const ReplayScript::Device* node = LiveDevice(device);
    if (node == nullptr || StallsFeatureReports(*node) || length <= kFrameAt)
        return false;
    const std::optional<ReplayScript::Reply> reply = Script.NextReply(TraceLink::K17, 0);
    if (!reply || reply->Empty)
        return false;
    std::memset(report + kFrameAt, 0, length - kFrameAt);
    std::memcpy(report + kFrameAt, reply->Bytes.data(), std::min(reply->Bytes.size(), length - kFrameAt));
    return true;
}

void ReplayHidPlatform::ClosePath(Handle device) { Open.erase(device); }
