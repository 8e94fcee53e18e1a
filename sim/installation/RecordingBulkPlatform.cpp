#include "sim/installation/RecordingBulkPlatform.h"

#include "diag/TraceSet.h"

#include <algorithm>
#include <climits>

namespace {

// The sink takes a signed count; no bulk transfer comes near the bound.
int32_t TraceCount(size_t count) { return static_cast<int32_t>(std::min<size_t>(count, INT32_MAX)); }

}  // namespace

bool RecordingBulkPlatform::WritePipe(Handle usb, uint8_t pipeId, const uint8_t* bytes, size_t count, size_t& written)
{
    const bool done = ForwardingBulkPlatform::WritePipe(usb, pipeId, bytes, count, written);
    const size_t moved = std::min(written, count);
    if (moved > 0)
        Trace.TraceData(TraceSet::kToDevice, TraceCount(moved), bytes, static_cast<uint32_t>(usb),
                        TraceSet::kTraceClass);
    return done;
}

bool RecordingBulkPlatform::ReadPipe(Handle usb, uint8_t pipeId, uint8_t* buffer, size_t capacity, size_t& received)
{
    const bool done = ForwardingBulkPlatform::ReadPipe(usb, pipeId, buffer, capacity, received);
    const size_t moved = std::min(received, capacity);
    if (done && moved > 0)
        Trace.TraceData(TraceSet::kFromDevice, TraceCount(moved), buffer, static_cast<uint32_t>(usb),
                        TraceSet::kTraceClass);
    return done;
}
