#pragma once

#include <cstddef>
#include <string>

// Where a trace's lines go: a trace file on disk, kept within its bound (RotatingTraceFile),
// or a stream (StreamTraceOutput). The sink (TraceFile) writes whole lines and, before a line
// that would take the output past its bound, has it begun anew and writes its header first.
class TraceOutput {
public:
    virtual ~TraceOutput() = default;

    // Writes `text` whole and hands it on at once, so that a trace ends with the last line
    // before a fault; false when it could not be written, the reason in FailureReason().
    virtual bool Write(const std::string& text) = 0;
    // Whether `bytes` more would take the output past its bound.
    virtual bool Full(size_t bytes) const = 0;
    // Puts what was written aside and begins the output empty; false when it cannot.
    virtual bool StartAnew() = 0;
    // Why the last Write or StartAnew failed, in the system's words.
    virtual const std::string& FailureReason() const = 0;
    // The file the trace was asked to go to, for messages.
    virtual const std::string& Path() const = 0;
};
