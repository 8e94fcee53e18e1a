#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

// A trace that cannot be read: what() is "line N: REASON".
class TraceParseError : public std::runtime_error {
public:
    TraceParseError(size_t lineNumber, const std::string& reason)
        : std::runtime_error("line " + std::to_string(lineNumber) + ": " + reason), LineNumber(lineNumber)
    {
    }

    size_t LineNumber;
};
