#pragma once

#include "replay/TraceParseError.h"
#include "replay/TraceRecord.h"

#include <cstddef>
#include <istream>
#include <string>

// Reads a traffic trace, a file that comes from outside: every field is checked before use, and
// a line that does not follow the format is refused with its line number (TraceParseError),
// never read past. Traces from before device lines and masking read as they are; blank lines
// and comment lines ('#') are skipped.
//
// Limits: a line of at most kMaxLineLength characters; a frame of at most the largest bulk
// transfer, its COUNT equal to the byte fields that follow, except an HID reply, whose COUNT is
// the frame's own length field and may exceed the 62 bytes written.
class TraceParser {
public:
    static constexpr size_t kMaxLineLength = 16384;

    // Throws TraceParseError.
    static ParsedTrace Parse(std::istream& in);
    static TraceRecord ParseLine(const std::string& line, size_t lineNumber);
};
