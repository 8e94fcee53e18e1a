#include "trace/TracedBulkPlatform.h"

#include "trace/TraceLine.h"

#include <algorithm>

using namespace devicetrace;

std::vector<std::string> TracedBulkPlatform::ListInterfacePaths(const UsbGuid& interfaceClass)
{
    std::vector<std::string> paths = ForwardingBulkPlatform::ListInterfacePaths(interfaceClass);
    const std::set<std::string> now(paths.begin(), paths.end());
    for (const std::string& path : Listed) {
        if (!now.contains(path))
            Trace.DeviceGone(TraceLink::Manager, path, std::string(kGone) + ' ' + EscapeField(path));
    }
    // In the listing's order, which is the order the link tries them in.
    for (const std::string& path : paths) {
        if (!Listed.contains(path))
            Trace.DeviceFact(TraceLink::Manager, path, kPresent, std::string(kPresent) + ' ' + EscapeField(path));
    }
    Listed = now;
    return paths;
}

BulkPlatform::Handle TracedBulkPlatform::OpenPath(const std::string& path)
{
    const Handle file = ForwardingBulkPlatform::OpenPath(path);
    if (file != kNoHandle)
        FilePaths[file] = path;
    return file;
}

void TracedBulkPlatform::ClosePath(Handle file)
{
    FilePaths.erase(file);
    ForwardingBulkPlatform::ClosePath(file);
}

BulkPlatform::Handle TracedBulkPlatform::InitializeUsb(Handle file)
{
    const Handle usb = ForwardingBulkPlatform::InitializeUsb(file);
    if (usb != kNoHandle && FilePaths.contains(file))
        UsbPaths[usb] = FilePaths[file];
    return usb;
}

void TracedBulkPlatform::FreeUsb(Handle usb)
{
    UsbPaths.erase(usb);
    ForwardingBulkPlatform::FreeUsb(usb);
}

bool TracedBulkPlatform::GetDescriptor(Handle usb, uint8_t type, uint8_t index, uint16_t language, uint8_t* buffer,
                                       size_t capacity, size_t& count)
{
    const bool read = ForwardingBulkPlatform::GetDescriptor(usb, type, index, language, buffer, capacity, count);
    const auto path = UsbPaths.find(usb);
    if (read && path != UsbPaths.end()) {
        const size_t held = std::min(count, capacity);
        const std::string which = std::to_string(type) + ' ' + std::to_string(index) + ' ' + std::to_string(language);
        std::string text = std::string(kDescriptor) + ' ' + EscapeField(path->second) + ' ' + which + ' ' +
                           std::to_string(held);
        if (held > 0)
            text += ' ' + traceline::Hex(buffer, held);
        Trace.DeviceFact(TraceLink::Manager, path->second, std::string(kDescriptor) + ' ' + which, text);
    }
    return read;
}
