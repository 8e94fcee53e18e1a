#pragma once

#include "diag/TraceSet.h"

#include <cstddef>
#include <string>

// Where the tool, played against a trace, sent something other than what the trace recorded.
struct ReplayDifference {
    // The line of the trace that recorded what was expected.
    size_t LineNumber = 0;
    TraceLink Link = TraceLink::Manager;
    // The bytes as the trace's lines write them; "(nothing more)" past the trace's end.
    std::string Recorded;
    std::string Sent;

    // "line N: recorded R, sent S", one line.
    std::string Text() const
    {
        return "line " + std::to_string(LineNumber) + (Link == TraceLink::Manager ? " (manager)" : " (k17)") +
               ": recorded " + Recorded + ", sent " + Sent;
    }
};
