#pragma once

#include "trace/TraceOutput.h"

#include <ostream>
#include <string>
#include <utility>

// A trace written to a stream: without a bound, flushed after every write. A stream knows no
// reason for a failed write, so its failure says only that.
class StreamTraceOutput : public TraceOutput {
public:
    // `path`: what the stream stands for in messages.
    StreamTraceOutput(std::ostream& out, std::string path) : Out(out), Name(std::move(path)) {}

    bool Write(const std::string& text) override;
    bool Full(size_t) const override { return false; }
    bool StartAnew() override { return true; }
    const std::string& FailureReason() const override { return Reason; }
    const std::string& Path() const override { return Name; }

private:
    std::ostream& Out;
    std::string Name;
    std::string Reason;
};
