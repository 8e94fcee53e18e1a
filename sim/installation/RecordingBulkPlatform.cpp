#include "sim/installation/RecordingBulkPlatform.h"

#include "diag/TraceSet.h"

#include <algorithm>
#include <climits>

namespace {

// The sink takes a signed count; no bulk transfer comes near the bound.
int32_t TraceCount(size_t count) { return static_cast<int32_t>(std::min<size_t>(count, INT32_MAX)); }

}  // namespace

std::vector<std::string> RecordingBulkPlatform::ListInterfacePaths(const UsbGuid& interfaceClass)
{
    return Inner.ListInterfacePaths(interfaceClass);
}

BulkPlatform::Handle RecordingBulkPlatform::OpenPath(const std::string& path) { return Inner.OpenPath(path); }

void RecordingBulkPlatform::ClosePath(Handle file) { Inner.ClosePath(file); }

BulkPlatform::Handle RecordingBulkPlatform::InitializeUsb(Handle file) { return Inner.InitializeUsb(file); }

void RecordingBulkPlatform::FreeUsb(Handle usb) { Inner.FreeUsb(usb); }

bool RecordingBulkPlatform::GetDescriptor(Handle usb, uint8_t type, uint8_t index, uint16_t language, uint8_t* buffer,
                                          size_t capacity, size_t& count)
{
    return Inner.GetDescriptor(usb, type, index, language, buffer, capacity, count);
}

bool RecordingBulkPlatform::QueryInterfaceSettings(Handle usb, uint8_t alternateSetting, uint8_t& endpointCount)
{
    return Inner.QueryInterfaceSettings(usb, alternateSetting, endpointCount);
}

bool RecordingBulkPlatform::QueryPipe(Handle usb, uint8_t alternateSetting, uint8_t pipeIndex, PipeInfo& pipe)
{
    return Inner.QueryPipe(usb, alternateSetting, pipeIndex, pipe);
}

bool RecordingBulkPlatform::SetPipeTimeout(Handle usb, uint8_t pipeId, uint32_t milliseconds)
{
    return Inner.SetPipeTimeout(usb, pipeId, milliseconds);
}

bool RecordingBulkPlatform::WritePipe(Handle usb, uint8_t pipeId, const uint8_t* bytes, size_t count, size_t& written)
{
    const bool done = Inner.WritePipe(usb, pipeId, bytes, count, written);
    const size_t moved = std::min(written, count);
    if (moved > 0)
        Trace.TraceData(TraceSet::kToDevice, TraceCount(moved), bytes, static_cast<uint32_t>(usb),
                        TraceSet::kTraceClass);
    return done;
}

bool RecordingBulkPlatform::ReadPipe(Handle usb, uint8_t pipeId, uint8_t* buffer, size_t capacity, size_t& received)
{
    const bool done = Inner.ReadPipe(usb, pipeId, buffer, capacity, received);
    const size_t moved = std::min(received, capacity);
    if (done && moved > 0)
        Trace.TraceData(TraceSet::kFromDevice, TraceCount(moved), buffer, static_cast<uint32_t>(usb),
                        TraceSet::kTraceClass);
    return done;
}
