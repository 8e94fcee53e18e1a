#include "sim/installation/RecordingHidPlatform.h"

#include "device/ByteOrder.h"
#include "diag/TraceSet.h"
#include "frame/CommandFrame.h"

namespace {

// Byte 0 of a report is its ID; the frame follows.
constexpr size_t kFrameAt = 1;
constexpr size_t kLengthFieldSize = 2;

}  // namespace

bool RecordingHidPlatform::SetFeature(Handle device, const uint8_t* report, size_t length)
{
    const bool done = ForwardingHidPlatform::SetFeature(device, report, length);
    if (done)
        TraceReport(TraceSet::kToDevice, device, report, length);
    return done;
}

bool RecordingHidPlatform::GetFeature(Handle device, uint8_t* report, size_t length)
{
    const bool done = ForwardingHidPlatform::GetFeature(device, report, length);
    if (done)
        TraceReport(TraceSet::kFromDevice, device, report, length);
    return done;
}

void RecordingHidPlatform::TraceReport(int32_t direction, Handle device, const uint8_t* report, size_t length)
{
    if (report == nullptr || length <= kFrameAt)
        return;
    const uint8_t* frameBytes = report + kFrameAt;
    size_t count = length - kFrameAt;
    if (count >= kLengthFieldSize) {
        const size_t field = byteorder::ReadLe16(frameBytes);
        if (field >= frame::kOverhead && field <= count)
            count = field;
    }
    Trace.TraceData(direction, static_cast<int32_t>(count), frameBytes, static_cast<uint32_t>(device),
                    TraceSet::kTraceClass);
}
