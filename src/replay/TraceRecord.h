#pragma once

#include "diag/TraceSet.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One line of a traffic trace, as TraceParser reads it.
struct TraceRecord {
    enum class Kind {
        Frame,   // a transfer: out to the device, in from it
        Note,    // a remark of the link; an operator's action is one ("action …")
        Device,  // the devices' side: present, gone, descriptor, attributes, identity
    };

    // From 1, as an editor counts; what a difference names.
    size_t LineNumber = 0;
    // UTC in milliseconds since 1970.
    uint64_t UnixMs = 0;
    TraceLink Link = TraceLink::Manager;
    Kind What = Kind::Frame;
    // Frame: to the device.
    bool ToDevice = false;
    // Frame: the CHECK field as written ("ok", "empty", "bad-length", "bad-crc").
    std::string Check;
    // Frame: the bytes; a masked byte is 0 here and marked in Masked.
    std::vector<uint8_t> Bytes;
    std::vector<bool> Masked;
    // Note and Device: the text after the DIR field; Device: its fields, unescaped where they
    // name a path or a device.
    std::string Text;
    std::vector<std::string> Fields;

    bool IsEmptyRead() const { return What == Kind::Frame && !ToDevice && Bytes.empty(); }
    bool AnyMasked() const;
};

// A whole trace: its records in file order, and what its header says.
struct ParsedTrace {
    std::vector<TraceRecord> Records;
    // The program that wrote it, as its first header line names it; empty if there was none.
    std::string Program;
    // The header says the credentials were masked; a trace from before masking says nothing.
    bool CredentialsMasked = false;
};
