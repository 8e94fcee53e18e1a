#include "diag/TraceSet.h"

TraceSet TraceSink;

void TraceSet::TraceData(int32_t, int32_t, const uint8_t*, uint32_t, int32_t) {}

void TraceSet::TraceText(const char*) {}

TraceSet& TraceSet::ForLink(TraceLink) { return *this; }
