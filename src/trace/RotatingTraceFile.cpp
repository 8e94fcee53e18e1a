#include "trace/RotatingTraceFile.h"

#include "trace/TraceFileError.h"

#include <utility>

RotatingTraceFile::RotatingTraceFile(std::string path, uint64_t limitBytes)
    : FilePath(std::move(path)), LimitBytes(limitBytes), File(FilePath)
{
}

bool RotatingTraceFile::Write(const std::string& text)
{
    if (!File.Write(text.data(), text.size(), Reason))
        return false;
    WrittenBytes += text.size();
    return true;
}

bool RotatingTraceFile::Full(size_t bytes) const
{
    // A line longer than the limit goes into a file of its own rather than nowhere.
    return File.IsPlainFile() && WrittenBytes > 0 && WrittenBytes + bytes > LimitBytes;
}

bool RotatingTraceFile::StartAnew()
{
    const std::string predecessor = PredecessorPath(FilePath);
    std::string renameReason;
    if (!LockedFile::Rename(FilePath, predecessor, renameReason)) {
        Reason = "cannot rename it to " + predecessor + ": " + renameReason;
        return false;
    }
    try {
        File = LockedFile(FilePath);
    } catch (const TraceFileError& refused) {
        Reason = "cannot begin it anew: " + refused.Reason;
        return false;
    }
    WrittenBytes = 0;
    return true;
}
