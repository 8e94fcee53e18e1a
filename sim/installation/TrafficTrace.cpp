#include "sim/installation/TrafficTrace.h"

void TrafficTrace::TraceData(int32_t direction, int32_t count, const uint8_t* bytes, uint32_t, int32_t)
{
    if (count <= 0)
        return;
    Log.Record(Link, direction == kToDevice, bytes, static_cast<size_t>(count));
}
