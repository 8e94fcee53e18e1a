#pragma once

#include <stdexcept>
#include <string>

// A trace file that cannot be opened for writing, thrown by LockedFile. what() is the whole
// message, "cannot write the trace file PATH: REASON".
class TraceFileError : public std::runtime_error {
public:
    enum class Kind {
        HeldByAnother,  // another program holds the file's lock: it is writing its own trace there
        System,         // the system refused: the reason is its own text (errno)
    };

    TraceFileError(Kind kind, const std::string& path, const std::string& reason)
        : std::runtime_error("cannot write the trace file " + path + ": " + reason), What(kind), Reason(reason)
    {
    }

    Kind What;
    std::string Reason;
};
