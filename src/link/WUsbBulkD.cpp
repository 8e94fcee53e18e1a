#include "link/WUsbBulkD.h"

#include "diag/TraceSet.h"
#include "link/WUsbErr.h"

#include <algorithm>
#include <cstddef>

namespace {

// The device descriptor is 18 bytes; its iSerialNumber field is byte 16.
constexpr size_t kDeviceDescriptorSize = 18;
constexpr size_t kSerialIndexAt = 16;
// The serial-number string descriptor is read into 254 bytes; the buffer keeps two more for
// the 16-bit zero that ends the text. The text begins after bLength and bDescriptorType.
constexpr size_t kStringDescriptorCapacity = 254;
constexpr size_t kStringTextAt = 2;
constexpr size_t kSerialTextCapacity = (kStringDescriptorCapacity - kStringTextAt) / 2 + 1;
constexpr uint8_t kAlternateSetting = 0;
constexpr uint8_t kInPipeBit = 0x80;

bool IsSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

int HexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

}  // namespace

uint32_t ParseSerialNumber(const char16_t* text)
{
    if (text == nullptr)
        return 0;
    const char16_t* at = text;
    while (IsSpace(*at))
        ++at;
    bool negative = false;
    if (*at == u'+' || *at == u'-') {
        negative = *at == u'-';
        ++at;
    }
    // A 0x prefix counts only when a digit follows it; "0x" alone reads as the digit 0.
    if (at[0] == u'0' && (at[1] == u'x' || at[1] == u'X') && HexDigit(at[2]) >= 0)
        at += 2;
    constexpr uint64_t kLargest = 0xFFFFFFFFULL;
    uint64_t value = 0;
    bool overflow = false;
    for (int digit = HexDigit(*at); digit >= 0; digit = HexDigit(*++at)) {
        value = value * 16 + static_cast<uint64_t>(digit);
        if (value > kLargest) {
            overflow = true;
            value = kLargest;  // keeps the product bounded while the remaining digits are skipped
        }
    }
    if (overflow)
        return static_cast<uint32_t>(kLargest);
    const auto result = static_cast<uint32_t>(value);
    return negative ? 0u - result : result;
}

WUsbBulkD::WUsbBulkD(const UsbGuid& interfaceGuid, TraceSet& trace, BulkPlatform& platform)
    : InterfaceGuid(interfaceGuid), Trace(trace.ForLink(TraceLink::Manager)), Platform(platform)
{
}

WUsbBulkD::~WUsbBulkD() { Close(); }

bool WUsbBulkD::Link()
{
    if (IsOpen)
        return true;
    ForgetLinkInput();
    bool listed = false;
    bool refused = false;
    for (const std::string& path : Platform.ListInterfacePaths(InterfaceGuid)) {
        listed = true;
        FileHandle = Platform.OpenPath(path);
        if (FileHandle == BulkPlatform::kNoHandle) {
            refused = true;
            continue;
        }
        UsbHandle = Platform.InitializeUsb(FileHandle);
        if (UsbHandle == BulkPlatform::kNoHandle) {
            refused = true;
            Platform.ClosePath(FileHandle);
            FileHandle = BulkPlatform::kNoHandle;
            continue;
        }
        if (ReadDeviceInformation())
            break;
        Close();
    }
    if (UsbHandle == BulkPlatform::kNoHandle) {
        LastResult = !listed ? LinkResult::NoDevice : refused ? LinkResult::Refused : LinkResult::Rejected;
        return false;
    }
    LastResult = LinkResult::Open;
    PipeTimeout = 0;
    Drained = false;
    IsOpen = true;
    return true;
}

void WUsbBulkD::Close()
{
    if (UsbHandle != BulkPlatform::kNoHandle) {
        Platform.FreeUsb(UsbHandle);
        UsbHandle = BulkPlatform::kNoHandle;
    }
    if (FileHandle != BulkPlatform::kNoHandle) {
        Platform.ClosePath(FileHandle);
        FileHandle = BulkPlatform::kNoHandle;
    }
    IsOpen = false;
    ForgetLinkInput();
}

void WUsbBulkD::TraceFailure(const WUsbErr& failure) { Trace.TraceText(FormatWUsbErr(failure).c_str()); }

void WUsbBulkD::SetPipeTimeout(uint32_t milliseconds)
{
    if (milliseconds == PipeTimeout || !IsOpen)
        return;
    if (!Platform.SetPipeTimeout(UsbHandle, static_cast<uint8_t>(InPipe), milliseconds))
        throw WUsbErr{wusberr::kPipeTimeout, 0};
    PipeTimeout = milliseconds;
}

bool WUsbBulkD::ReadDeviceInformation()
{
    uint8_t device[kDeviceDescriptorSize] = {};
    size_t count = 0;
    if (!Platform.GetDescriptor(UsbHandle, BulkPlatform::kDeviceDescriptor, 0, BulkPlatform::kLanguageUsEnglish, device,
                                sizeof device, count) ||
        count < kDeviceDescriptorSize)
        return false;

    uint8_t serial[kStringDescriptorCapacity] = {};
    count = 0;
    if (!Platform.GetDescriptor(UsbHandle, BulkPlatform::kStringDescriptor, device[kSerialIndexAt],
                                BulkPlatform::kLanguageUsEnglish, serial, sizeof serial, count))
        return false;
    // The count comes from the device: it may be odd, below the two header bytes, or more
    // than the buffer holds. The text is the returned bytes inside the buffer, ended by a
    // 16-bit zero after the last of them, so an odd last byte is the low half of a unit.
    count = std::min(count, sizeof serial);
    char16_t text[kSerialTextCapacity] = {};
    for (size_t at = kStringTextAt; at < count; at += 2) {
        const unsigned high = at + 1 < count ? serial[at + 1] : 0u;
        text[(at - kStringTextAt) / 2] = static_cast<char16_t>(serial[at] | (high << 8));
    }
    SerialNumber = ParseSerialNumber(text);

    uint8_t endpoints = 0;
    if (!Platform.QueryInterfaceSettings(UsbHandle, kAlternateSetting, endpoints))
        return false;
    bool haveIn = false;
    bool haveOut = false;
    for (uint8_t index = 0; index < endpoints; ++index) {
        BulkPlatform::PipeInfo pipe;
        if (!Platform.QueryPipe(UsbHandle, kAlternateSetting, index, pipe))
            return false;
        if (pipe.Type != BulkPlatform::kPipeTypeBulk)
            continue;
        bool& found = (pipe.PipeId & kInPipeBit) != 0 ? haveIn : haveOut;
        if (found)
            return false;
        found = true;
        ((pipe.PipeId & kInPipeBit) != 0 ? InPipe : OutPipe) = pipe.PipeId;
    }
    return haveIn && haveOut;
}
