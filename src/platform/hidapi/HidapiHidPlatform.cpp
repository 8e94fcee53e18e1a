#include "platform/hidapi/HidapiHidPlatform.h"

#include "platform/HeldPaths.h"

#include <hidapi.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#ifdef __linux__
#include <unistd.h>
#endif
#ifdef __APPLE__
#include <hidapi_darwin.h>
#endif

namespace {

#ifndef __linux__
// Usage pages 0xFF00 to 0xFFFF are vendor-defined; the K17's feature reports sit there.
constexpr uint16_t kVendorDefinedUsagePages = 0xFF00;
#endif
// A HID device's sysfs name begins with its bus; 0003 is USB.
constexpr const char* kUsbHidBus = "0003:";

// hidapi's start and stop are process-wide; the library runs while any back end does.
int Users = 0;

bool StartHidapi()
{
    if (Users == 0) {
        if (hid_init() != 0)
            return false;
#ifdef __APPLE__
        // hid_init makes every later open seize the device, which would take the K17's
        // keystrokes away from the system while this program holds it.
        hid_darwin_set_open_exclusive(0);
#endif
    }
    ++Users;
    return true;
}

void StopHidapi()
{
    if (--Users == 0)
        hid_exit();
}

// Whether an open of `path` that just failed failed for lack of permission. hidapi keeps no
// errno, so the node is asked again.
bool RefusedForPermission([[maybe_unused]] const std::string& path)
{
#ifdef __linux__
    return access(path.c_str(), R_OK | W_OK) != 0 && errno == EACCES;
#else
    return false;
#endif
}

// Whether a listed node is held: by this program, or on Linux locked by another one.
bool IsHeld(const std::string& path)
{
#ifdef __linux__
    return HeldPaths::IsHeld(path) || ExclusiveNodeLock::LockedElsewhere(path);
#else
    return HeldPaths::IsHeld(path);
#endif
}

// The physical device of a listed node; only Linux tells it, through sysfs.
std::string DeviceKeyOf([[maybe_unused]] const std::filesystem::path& sysfsRoot, [[maybe_unused]] const std::string& path)
{
#ifdef __linux__
    return HidapiHidPlatform::UsbDeviceKey(sysfsRoot, path);
#else
    return {};
#endif
}

} // namespace

HidapiHidPlatform::HidapiHidPlatform(uint16_t vendorId, uint16_t productId, std::unique_ptr<PermissionNotice> notice,
                                     const std::filesystem::path& sysfsRoot, const std::filesystem::path& devRoot)
    : VendorId(vendorId),
      ProductId(productId),
      Notice(std::move(notice)),
      SysfsRoot(sysfsRoot),
      DevRoot(devRoot),
      Candidates(sysfsRoot, devRoot, vendorId, productId),
      IsStarted(StartHidapi())
{
}

HidapiHidPlatform::~HidapiHidPlatform()
{
    for (Handle device : Devices.Handles())
        ClosePath(device);
    if (IsStarted)
        StopHidapi();
}

std::string HidapiHidPlatform::UsbDeviceKey(const std::filesystem::path& sysfsRoot, const std::string& nodePath)
{
    namespace fs = std::filesystem;
    const fs::path node = fs::path(nodePath).filename();
    if (node.empty() || node == "." || node == "..")
        return {};
    // …/usbB/B-P/B-P:C.I/0003:VVVV:PPPP.NNNN: the HID device, its USB interface, the USB device.
    std::error_code error;
    const fs::path hidDevice = fs::canonical(sysfsRoot / "class" / "hidraw" / node / "device", error);
    if (error)
        return {};
    const fs::path usbInterface = hidDevice.parent_path();
    const fs::path usbDevice = usbInterface.parent_path();
    const std::string deviceName = usbDevice.filename().string();
    const bool onUsb = hidDevice.filename().string().starts_with(kUsbHidBus) && !deviceName.empty() &&
                       usbInterface.filename().string().starts_with(deviceName + ':');
    return onUsb ? usbDevice.string() : std::string();
}

std::vector<HidNode> HidapiHidPlatform::ListHidNodes()
{
    std::vector<HidNode> nodes;
    Listed.clear();
    if (!IsStarted)
        return nodes;
#ifdef __linux__
    // hidapi's enumeration is never run here: it can die when a device goes while it lists
    // (HidrawIdFilter); sysfs tells all it would.
    Candidates.Scan();
    for (const HidrawIdFilter::Node& node : Candidates.Matching()) {
        const std::string path = (DevRoot / node.Name).string();
        Listed.emplace(path, std::make_pair(node.VendorId, node.ProductId));
        nodes.push_back(HidNode{path, DeviceKeyOf(SysfsRoot, path), node.VendorCollection, IsHeld(path)});
    }
#else
    // Where sysfs is not there the filter cannot tell, and hid_enumerate finds what there is.
    if (Candidates.Scan() == HidrawIdFilter::Answer::None) {
        if (Notice)
            Notice->Present({});
        return nodes;
    }
    hid_device_info* const first = hid_enumerate(VendorId, ProductId);
    // hidraw lists a node once per top-level collection; the node is given once, where it
    // first appears, and carries a vendor collection when any of its listings does.
    for (const hid_device_info* info = first; info != nullptr; info = info->next) {
        if (info->path == nullptr)
            continue;
        const std::string path = info->path;
        const bool vendor = info->usage_page >= kVendorDefinedUsagePages;
        auto node =
            std::find_if(nodes.begin(), nodes.end(), [&](const HidNode& listed) { return listed.Path == path; });
        if (node != nodes.end()) {
            node->VendorCollection = node->VendorCollection || vendor;
            continue;
        }
        Listed.emplace(path, std::make_pair(info->vendor_id, info->product_id));
        nodes.push_back(HidNode{path, DeviceKeyOf(SysfsRoot, path), vendor, IsHeld(path)});
    }
    hid_free_enumeration(first);
#endif
    if (Notice) {
        std::vector<std::string> paths;
        paths.reserve(nodes.size());
        for (const HidNode& node : nodes)
            paths.push_back(node.Path);
        Notice->Present(paths);
    }
    return nodes;
}

HidPlatform::Handle HidapiHidPlatform::OpenPath(const std::string& path)
{
    if (!IsStarted || !HeldPaths::Claim(path))
        return kNoHandle;
    std::optional<ExclusiveNodeLock> lock;
#ifdef __linux__
    // Locked before hidapi opens the node, so that a program refused the lock never sends a
    // report.
    lock.emplace(path);
    if (!lock->Held()) {
        HeldPaths::Release(path);
        if (Notice && lock->Result() == ExclusiveNodeLock::Outcome::Denied)
            Notice->Refused(path);
        return kNoHandle;
    }
#endif
    hid_device* device = hid_open_path(path.c_str());
    if (device == nullptr) {
        HeldPaths::Release(path);
        if (Notice && RefusedForPermission(path))
            Notice->Refused(path);
        return kNoHandle;
    }
    if (Notice)
        Notice->Opened(path);
    OpenDevice open{device, path, 0, 0, false, std::move(lock)};
    if (const auto listed = Listed.find(path); listed != Listed.end()) {
        std::tie(open.VendorId, open.ProductId) = listed->second;
        open.IdsKnown = true;
    }
    return Devices.Add(std::move(open));
}

bool HidapiHidPlatform::GetAttributes(Handle device, uint16_t& vendorId, uint16_t& productId)
{
    const OpenDevice* open = Devices.Find(device);
    if (open == nullptr || !open->IdsKnown)
        return false;
    vendorId = open->VendorId;
    productId = open->ProductId;
    return true;
}

bool HidapiHidPlatform::SetFeature(Handle device, const uint8_t* report, size_t length)
{
    const OpenDevice* open = Devices.Find(device);
    if (open == nullptr || report == nullptr || length == 0)
        return false;
    const int sent = hid_send_feature_report(open->Device, report, length);
    return sent >= 0 && static_cast<size_t>(sent) == length;
}

bool HidapiHidPlatform::GetFeature(Handle device, uint8_t* report, size_t length)
{
    const OpenDevice* open = Devices.Find(device);
    if (open == nullptr || report == nullptr || length == 0)
        return false;
    // The count includes the report ID byte: hidraw returns what the device sent, which for a
    // numbered report begins with its ID, and hidapi on macOS counts it too (from 0.9 on; the build
    // asks for 0.12).
    const int got = hid_get_feature_report(open->Device, report, length);
    if (got <= 0)
        return false;
    const size_t filled = std::min(static_cast<size_t>(got), length);
    std::memset(report + filled, 0, length - filled);
    return true;
}

void HidapiHidPlatform::ClosePath(Handle device)
{
    const OpenDevice* open = Devices.Find(device);
    if (open == nullptr)
        return;
    hid_close(open->Device);
    const std::string path = open->Path;
    // The record takes the node's lock with it; only then is the path free for this program.
    Devices.Remove(device);
    HeldPaths::Release(path);
}
