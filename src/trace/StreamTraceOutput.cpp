#include "trace/StreamTraceOutput.h"

bool StreamTraceOutput::Write(const std::string& text)
{
    Out << text;
    Out.flush();
    if (Out)
        return true;
    Reason = "the stream refused the write";
    return false;
}
