#include "platform/win32/Win32HidPlatform.h"

#include "platform/HeldPaths.h"
#include "platform/win32/DeviceInterfaceList.h"

#include <windows.h>

// mingw-w64's HID headers lack C linkage for C++.
extern "C" {
#include <hidsdi.h>

#include <hidpi.h>
}

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace {

constexpr size_t kMaxReport = std::numeric_limits<ULONG>::max();

} // namespace

Win32HidPlatform::~Win32HidPlatform()
{
    for (Handle device : Devices.Handles())
        ClosePath(device);
}

std::vector<HidNode> Win32HidPlatform::ListHidNodes()
{
    GUID hidClass{};
    HidD_GetHidGuid(&hidClass);
    std::vector<HidNode> nodes;
    for (std::string& path : ListDeviceInterfaces(hidClass))
        nodes.push_back(HidNode{std::move(path), {}, false});
    return nodes;
}

HidPlatform::Handle Win32HidPlatform::OpenPath(const std::string& path)
{
    if (!HeldPaths::Claim(path))
        return kNoHandle;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        HeldPaths::Release(path);
        return kNoHandle;
    }
    return Devices.Add(OpenDevice{file, path, 0, false, {}});
}

bool Win32HidPlatform::GetAttributes(Handle device, uint16_t& vendorId, uint16_t& productId)
{
    const OpenDevice* open = Devices.Find(device);
    HIDD_ATTRIBUTES attributes{};
    attributes.Size = sizeof attributes;
    if (open == nullptr || !HidD_GetAttributes(open->File, &attributes))
        return false;
    vendorId = attributes.VendorID;
    productId = attributes.ProductID;
    return true;
}

size_t Win32HidPlatform::PaddedLength(OpenDevice& device, size_t length)
{
    if (!device.FeatureLengthKnown) {
        device.FeatureLengthKnown = true;
        PHIDP_PREPARSED_DATA preparsed = nullptr;
        if (HidD_GetPreparsedData(device.File, &preparsed)) {
            HIDP_CAPS caps{};
            if (HidP_GetCaps(preparsed, &caps) == HIDP_STATUS_SUCCESS)
                device.FeatureLength = caps.FeatureReportByteLength;
            HidD_FreePreparsedData(preparsed);
        }
    }
    return std::max(length, device.FeatureLength);
}

bool Win32HidPlatform::SetFeature(Handle device, const uint8_t* report, size_t length)
{
    OpenDevice* open = Devices.Find(device);
    if (open == nullptr || report == nullptr || length == 0 || length > kMaxReport)
        return false;
    const size_t padded = PaddedLength(*open, length);
    if (padded == length)
        // HidD_SetFeature only reads the report, whatever its parameter type says.
        return HidD_SetFeature(open->File, const_cast<uint8_t*>(report), static_cast<ULONG>(length));
    open->Padded.assign(padded, 0);
    std::memcpy(open->Padded.data(), report, length);
    return HidD_SetFeature(open->File, open->Padded.data(), static_cast<ULONG>(padded));
}

bool Win32HidPlatform::GetFeature(Handle device, uint8_t* report, size_t length)
{
    OpenDevice* open = Devices.Find(device);
    if (open == nullptr || report == nullptr || length == 0 || length > kMaxReport)
        return false;
    const size_t padded = PaddedLength(*open, length);
    if (padded == length)
        return HidD_GetFeature(open->File, report, static_cast<ULONG>(length));
    open->Padded.assign(padded, 0);
    open->Padded[0] = report[0];
    if (!HidD_GetFeature(open->File, open->Padded.data(), static_cast<ULONG>(padded)))
        return false;
    std::memcpy(report, open->Padded.data(), length);
    return true;
}

void Win32HidPlatform::ClosePath(Handle device)
{
    const OpenDevice* open = Devices.Find(device);
    if (open == nullptr)
        return;
    CloseHandle(open->File);
    HeldPaths::Release(open->Path);
    Devices.Remove(device);
}
