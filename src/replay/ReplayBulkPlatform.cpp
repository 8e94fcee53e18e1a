#include "replay/ReplayBulkPlatform.h"

#include "clock/Clock.h"

#include <algorithm>
#include <cstring>

namespace {

// The two bulk pipes of the manager's interface.
constexpr uint8_t kPipeCount = 2;

// What a device from a trace without device lines shows: a device descriptor whose serial
// number is string 3, and the serial number "0".
const std::vector<uint8_t> kPlainDeviceDescriptor = {0x12, 0x01, 0x00, 0x02, 0xFF, 0x00, 0x00, 0x40, 0x00,
                                                     0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x02, 0x03, 0x01};
const std::vector<uint8_t> kPlainSerialNumber = {0x04, 0x03, '0', 0x00};
constexpr uint8_t kSerialIndex = 3;

}  // namespace

const ReplayScript::Device* ReplayBulkPlatform::DeviceAt(const std::string& path)
{
    for (const ReplayScript::Device& device : Script.Devices(TraceLink::Manager)) {
        if (device.Path == path)
            return &device;
    }
    return nullptr;
}

const std::string* ReplayBulkPlatform::LivePath(Handle usb)
{
    const auto open = Usbs.find(usb);
    if (open == Usbs.end() || !Script.Present(TraceLink::Manager, open->second))
        return nullptr;
    return &open->second;
}

std::vector<std::string> ReplayBulkPlatform::ListInterfacePaths(const UsbGuid&)
{
    std::vector<std::string> paths;
    for (const ReplayScript::Device& device : Script.Devices(TraceLink::Manager))
        paths.push_back(device.Path);
    return paths;
}

BulkPlatform::Handle ReplayBulkPlatform::OpenPath(const std::string& path)
{
    const bool held = std::any_of(Files.begin(), Files.end(), [&](const auto& file) { return file.second == path; });
    if (held || DeviceAt(path) == nullptr)
        return kNoHandle;
    Files[NextHandle] = path;
    return NextHandle++;
}

void ReplayBulkPlatform::ClosePath(Handle file) { Files.erase(file); }

BulkPlatform::Handle ReplayBulkPlatform::InitializeUsb(Handle file)
{
    const auto open = Files.find(file);
    if (open == Files.end() || DeviceAt(open->second) == nullptr)
        return kNoHandle;
    Usbs[NextHandle] = open->second;
    Pending.clear();
    return NextHandle++;
}

void ReplayBulkPlatform::FreeUsb(Handle usb) { Usbs.erase(usb); }

bool ReplayBulkPlatform::GetDescriptor(Handle usb, uint8_t type, uint8_t index, uint16_t language, uint8_t* buffer,
                                       size_t capacity, size_t& count)
{
    count = 0;
    const std::string* path = LivePath(usb);
    const ReplayScript::Device* device = path == nullptr ? nullptr : DeviceAt(*path);
    if (device == nullptr)
        return false;
    const std::string which = std::to_string(type) + ' ' + std::to_string(index) + ' ' + std::to_string(language);
    const std::vector<uint8_t>* bytes = nullptr;
    for (const auto& [recorded, content] : device->Descriptors) {
        if (recorded == which)
            bytes = &content;
    }
    if (bytes == nullptr && device->Descriptors.empty())
        bytes = type == kDeviceDescriptor ? &kPlainDeviceDescriptor
                : type == kStringDescriptor && index == kSerialIndex ? &kPlainSerialNumber
                                                                      : nullptr;
    if (bytes == nullptr)
        return false;
    count = std::min(capacity, bytes->size());
    std::memcpy(buffer, bytes->data(), count);
    return true;
}

bool ReplayBulkPlatform::QueryInterfaceSettings(Handle usb, uint8_t, uint8_t& endpointCount)
{
    if (LivePath(usb) == nullptr)
        return false;
    endpointCount = kPipeCount;
    return true;
}

bool ReplayBulkPlatform::QueryPipe(Handle usb, uint8_t, uint8_t pipeIndex, PipeInfo& pipe)
{
    if (LivePath(usb) == nullptr || pipeIndex >= kPipeCount)
        return false;
    pipe = {kPipeTypeBulk, pipeIndex == 0 ? kInPipe : kOutPipe};
    return true;
}

bool ReplayBulkPlatform::SetPipeTimeout(Handle usb, uint8_t pipeId, uint32_t milliseconds)
{
    if (LivePath(usb) == nullptr)
        return false;
    if (pipeId == kInPipe)
        InTimeoutMs = milliseconds;
    return true;
}

bool ReplayBulkPlatform::WritePipe(Handle usb, uint8_t pipeId, const uint8_t* bytes, size_t count, size_t& written)
{
    written = 0;
    if (LivePath(usb) == nullptr || pipeId != kOutPipe)
        return false;
    Script.Request(TraceLink::Manager, bytes, count);
    written = count;
    return true;
}

bool ReplayBulkPlatform::ReadPipe(Handle usb, uint8_t pipeId, uint8_t* buffer, size_t capacity, size_t& received)
{
    received = 0;
    if (LivePath(usb) == nullptr || pipeId != kInPipe)
        return false;
    if (Pending.empty()) {
        const std::optional<ReplayScript::Reply> reply = Script.NextReply(TraceLink::Manager, InTimeoutMs);
        if (!reply || reply->Empty) {
            // A device that went while the read waited fails it at once.
            if (LivePath(usb) != nullptr)
                Time.Sleep(InTimeoutMs);
            return false;
        }
        Pending = reply->Bytes;
    }
    received = std::min(capacity, Pending.size());
    std::memcpy(buffer, Pending.data(), received);
    Pending.erase(Pending.begin(), Pending.begin() + static_cast<std::ptrdiff_t>(received));
    return received > 0;
}
