#pragma once

#include "sim/installation/TrafficLog.h"
#include "diag/TraceSet.h"

// The bench's trace sink for one link: every transfer it is told of goes into the traffic log.
// The window's own sink stays silent; the bench's recording platforms feed this one. Callers
// pass only bytes the transfer holds (`count` bounded by the buffer behind `bytes`).
class TrafficTrace : public TraceSet {
public:
    TrafficTrace(TrafficLog& log, TrafficLink link) : Log(log), Link(link) {}

    void TraceData(int32_t direction, int32_t count, const uint8_t* bytes, uint32_t deviceNumber,
                   int32_t traceClass) override;

private:
    TrafficLog& Log;
    TrafficLink Link;
};
