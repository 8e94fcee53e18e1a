#pragma once

#include "diag/TraceSet.h"
#include "trace/CredentialMask.h"
#include "trace/DeviceTrace.h"
#include "trace/StreamTraceOutput.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

class Clock;
class TraceOutput;

// A sink that writes the traffic of both links to a trace output, one line a transfer or
// remark in the format of TraceLine.h, each line handed on as it is written, so that a trace
// ends with the last transfer before a fault. Every file of the trace starts with one comment
// line ('#'): the program and the fields; so does a file begun anew past the output's bound.
// Each link reports to a channel of its own (ForLink); the sink itself stays silent, as the
// base is, for a caller that does not name its link.
//
// A read that brought nothing is written only where the link awaited a reply (its last line
// was a request), unless empty reads are asked for: the pushed-event fetch finds none on every
// tick, and those lines would be a third of the trace.
//
// The devices' side is there too, as `device` lines (DeviceTrace): a device listed and gone,
// its descriptors and attributes. Each file begun anew past the bound starts, after its header,
// with the device facts that hold at that moment and the last identity each link read, so
// that the file can be played from its start.
//
// The first write that fails ends the trace: nothing more is written, Failure() says why, and
// the one told of failures (OnFailure) hears it once. The program runs on without the trace.
//
// Credentials are kept out of the file unless asked for: the number of a card or phone event
// and the characters of a PIN event that the manager pushes are written "**" (CredentialMask);
// the second comment line of every file says whether they are. The K17 sends none over its
// link: it types them.
//
// The bytes of a transfer are read no further than the transfer holds: a bulk transfer at
// most one frame buffer; an HID request its frame; an HID reply, whose count is the frame's
// own length field, unchecked, at most the bytes that follow the report ID.
class TraceFile : public TraceSet, public DeviceTrace {
public:
    // `program`: the name and version that head the trace. The output must outlive the sink.
    // `credentials`: write the credential bytes as they came.
    TraceFile(TraceOutput& output, Clock& clock, const std::string& program, bool emptyReads = false,
              bool credentials = false);
    // A trace written to a stream, without a bound.
    TraceFile(std::ostream& out, Clock& clock, const std::string& program, bool emptyReads = false,
              bool credentials = false);
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    TraceSet& ForLink(TraceLink link) override;
    void DeviceFact(TraceLink link, const std::string& path, const std::string& key,
                    const std::string& text) override;
    void DeviceGone(TraceLink link, const std::string& path, const std::string& text) override;

    // The second comment line of every file: whether the credentials are in it.
    static const char* const kCredentialsMasked;
    static const char* const kCredentialsInFull;

    // The message of the write that failed, "cannot write the trace file PATH: REASON…";
    // empty while every line has been written.
    const std::optional<std::string>& Failure() const { return FailureMessage; }
    // `told` hears the failure once, when it happens; it may show a message box.
    void OnFailure(std::function<void(const std::string& message)> told) { Told = std::move(told); }

private:
    TraceFile(std::unique_ptr<StreamTraceOutput> stream, Clock& clock, const std::string& program, bool emptyReads,
              bool credentials);

    class Channel : public TraceSet {
        friend class TraceFile;

    public:
        Channel(TraceFile& file, TraceLink link) : File(file), Link(link) {}
        void TraceData(int32_t direction, int32_t count, const uint8_t* bytes, uint32_t deviceNumber,
                       int32_t traceClass) override;
        void TraceText(const char* text) override;

    private:
        TraceFile& File;
        TraceLink Link;
        // The link's last transfer was a request: a read now is the wait for its reply.
        bool AwaitingReply = false;
        CredentialMask Credentials;
        // The last identity reply of the link, for the top of a file begun anew.
        std::string LastIdentity;
    };

    void WriteLine(const std::string& line);
    // Writes whole lines, with their line ends.
    void WriteText(const std::string& text);
    void Fail();
    // The device lines that begin a file past its header: the facts that hold, the identities.
    std::string StateLines() const;
    std::string DeviceLine(TraceLink link, const std::string& text) const;

    // Where the stream constructor's output lives.
    std::unique_ptr<StreamTraceOutput> StreamOutput;
    TraceOutput& Output;
    Clock& Time;
    // The comment lines that head every file, each with its line end.
    const std::string Header;
    const bool EmptyReads;
    const bool WritesCredentials;
    // A line has been written: a failure now cuts the trace short.
    bool Begun = false;
    std::optional<std::string> FailureMessage;
    std::function<void(const std::string&)> Told;
    // The device facts that hold, in the order they were first told.
    struct Fact {
        TraceLink Link;
        std::string Path;
        std::string Key;
        std::string Text;
    };
    std::vector<Fact> Facts;
    Channel Manager{*this, TraceLink::Manager};
    Channel K17{*this, TraceLink::K17};
};
