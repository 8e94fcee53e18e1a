#pragma once

#include "trace/LockedFile.h"
#include "trace/TraceOutput.h"

#include <cstdint>
#include <string>

// A trace file on disk kept within a limit: when the next line would take it past the limit,
// the file is renamed to FILE.1 (replacing the one there) and FILE begun anew, so that at most
// twice the limit stays on disk however long the trace runs. The file is held under its lock
// throughout (LockedFile): the new FILE is locked before the old one, now FILE.1, is let go.
// A path that is no plain file (/dev/full, a pipe) is never renamed and has no limit.
class RotatingTraceFile : public TraceOutput {
public:
    // Opens `path` as LockedFile does; throws TraceFileError.
    RotatingTraceFile(std::string path, uint64_t limitBytes);

    bool Write(const std::string& text) override;
    bool Full(size_t bytes) const override;
    bool StartAnew() override;
    const std::string& FailureReason() const override { return Reason; }
    const std::string& Path() const override { return FilePath; }

    // Where the file before the present one is put.
    static std::string PredecessorPath(const std::string& path) { return path + ".1"; }

private:
    std::string FilePath;
    uint64_t LimitBytes;
    LockedFile File;
    uint64_t WrittenBytes = 0;
    std::string Reason;
};
