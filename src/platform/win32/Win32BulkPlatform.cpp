#include "platform/win32/Win32BulkPlatform.h"

#include "platform/HeldPaths.h"
#include "platform/PipeTimeouts.h"
#include "platform/win32/DeviceInterfaceList.h"

#include <windows.h>

#include <winusb.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr size_t kMaxTransfer = std::numeric_limits<ULONG>::max();

GUID ToGuid(const UsbGuid& guid)
{
    GUID converted{};
    converted.Data1 = guid.Data1;
    converted.Data2 = guid.Data2;
    converted.Data3 = guid.Data3;
    std::memcpy(converted.Data4, guid.Data4, sizeof converted.Data4);
    return converted;
}

} // namespace

Win32BulkPlatform::~Win32BulkPlatform()
{
    for (Handle file : Files.Handles())
        ClosePath(file);
}

std::vector<std::string> Win32BulkPlatform::ListInterfacePaths(const UsbGuid& interfaceClass)
{
    return ListDeviceInterfaces(ToGuid(interfaceClass));
}

BulkPlatform::Handle Win32BulkPlatform::OpenPath(const std::string& path)
{
    if (!HeldPaths::Claim(path))
        return kNoHandle;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        HeldPaths::Release(path);
        return kNoHandle;
    }
    return Files.Add(OpenFile{file, path});
}

void Win32BulkPlatform::ClosePath(Handle file)
{
    const OpenFile* open = Files.Find(file);
    if (open == nullptr)
        return;
    for (Handle usb : Usbs.HandlesWhere([&](const OpenUsb& usb) { return usb.File == file; }))
        FreeUsb(usb);
    CloseHandle(open->File);
    HeldPaths::Release(open->Path);
    Files.Remove(file);
}

BulkPlatform::Handle Win32BulkPlatform::InitializeUsb(Handle file)
{
    const OpenFile* open = Files.Find(file);
    WINUSB_INTERFACE_HANDLE usb = nullptr;
    if (open == nullptr || !WinUsb_Initialize(open->File, &usb))
        return kNoHandle;
    return Usbs.Add(OpenUsb{usb, file, {}});
}

void Win32BulkPlatform::FreeUsb(Handle usb)
{
    const OpenUsb* open = Usbs.Find(usb);
    if (open == nullptr)
        return;
    WinUsb_Free(open->Usb);
    Usbs.Remove(usb);
}

bool Win32BulkPlatform::GetDescriptor(Handle usb, uint8_t type, uint8_t index, uint16_t language, uint8_t* buffer,
                                      size_t capacity, size_t& count)
{
    count = 0;
    const OpenUsb* open = Usbs.Find(usb);
    ULONG transferred = 0;
    if (open == nullptr || buffer == nullptr
        || !WinUsb_GetDescriptor(open->Usb, type, index, language, buffer,
                                 static_cast<ULONG>(std::min(capacity, kMaxTransfer)), &transferred))
        return false;
    count = std::min(static_cast<size_t>(transferred), capacity);
    return true;
}

bool Win32BulkPlatform::QueryInterfaceSettings(Handle usb, uint8_t alternateSetting, uint8_t& endpointCount)
{
    const OpenUsb* open = Usbs.Find(usb);
    USB_INTERFACE_DESCRIPTOR descriptor{};
    if (open == nullptr || !WinUsb_QueryInterfaceSettings(open->Usb, alternateSetting, &descriptor))
        return false;
    endpointCount = descriptor.bNumEndpoints;
    return true;
}

bool Win32BulkPlatform::QueryPipe(Handle usb, uint8_t alternateSetting, uint8_t pipeIndex, PipeInfo& pipe)
{
    const OpenUsb* open = Usbs.Find(usb);
    WINUSB_PIPE_INFORMATION information{};
    if (open == nullptr || !WinUsb_QueryPipe(open->Usb, alternateSetting, pipeIndex, &information))
        return false;
    pipe.Type = static_cast<uint8_t>(information.PipeType);
    pipe.PipeId = information.PipeId;
    return true;
}

bool Win32BulkPlatform::SetPolicy(OpenUsb& usb, uint8_t pipeId, uint32_t milliseconds)
{
    ULONG value = BoundedPipeTimeout(milliseconds);
    if (!WinUsb_SetPipePolicy(usb.Usb, pipeId, PIPE_TRANSFER_TIMEOUT, sizeof value, &value))
        return false;
    usb.TimedPipes.insert(pipeId);
    return true;
}

bool Win32BulkPlatform::SetPipeTimeout(Handle usb, uint8_t pipeId, uint32_t milliseconds)
{
    OpenUsb* open = Usbs.Find(usb);
    return open != nullptr && SetPolicy(*open, pipeId, milliseconds);
}

Win32BulkPlatform::OpenUsb* Win32BulkPlatform::ReadyForTransfer(Handle usb, uint8_t pipeId)
{
    OpenUsb* open = Usbs.Find(usb);
    if (open == nullptr || (!open->TimedPipes.contains(pipeId) && !SetPolicy(*open, pipeId, kBoundedPipeTimeoutMs)))
        return nullptr;
    return open;
}

bool Win32BulkPlatform::WritePipe(Handle usb, uint8_t pipeId, const uint8_t* bytes, size_t count, size_t& written)
{
    written = 0;
    const OpenUsb* open = ReadyForTransfer(usb, pipeId);
    ULONG moved = 0;
    if (open == nullptr || (bytes == nullptr && count > 0) || count > kMaxTransfer)
        return false;
    // WinUSB takes one buffer type for both directions; a write only reads it.
    const bool done = WinUsb_WritePipe(open->Usb, pipeId, const_cast<PUCHAR>(bytes), static_cast<ULONG>(count), &moved,
                                       nullptr);
    written = std::min(static_cast<size_t>(moved), count);
    return done;
}

bool Win32BulkPlatform::ReadPipe(Handle usb, uint8_t pipeId, uint8_t* buffer, size_t capacity, size_t& received)
{
    received = 0;
    const OpenUsb* open = ReadyForTransfer(usb, pipeId);
    ULONG moved = 0;
    if (open == nullptr || (buffer == nullptr && capacity > 0)
        || !WinUsb_ReadPipe(open->Usb, pipeId, buffer, static_cast<ULONG>(std::min(capacity, kMaxTransfer)), &moved,
                            nullptr))
        return false;
    received = std::min(static_cast<size_t>(moved), capacity);
    return true;
}
