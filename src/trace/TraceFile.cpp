#include "trace/TraceFile.h"

#include "clock/Clock.h"
#include "hid/VeHID.h"
#include "link/CommandFrame.h"
#include "trace/TraceLine.h"
#include "trace/TraceOutput.h"

#include <algorithm>

const char* const TraceFile::kCredentialsMasked =
    "# credentials masked: the number of a card or phone event and the characters of a PIN event are written **";
const char* const TraceFile::kCredentialsInFull =
    "# credentials in full (--trace-credentials): card and phone numbers and PIN characters are written as read";

namespace {

// The bytes behind a transfer's pointer: a bulk read or write moves at most one frame buffer;
// an HID request is its frame; an HID reply is what follows the report ID of report 'A'.
constexpr size_t kBulkTransferBytes = frame::kMaxLength;
constexpr size_t kHidRequestBytes = VeHID::kMaxRequestFrame;
constexpr size_t kHidReplyBytes = VeHID::kReplyReportLength - 1;

size_t HeldBytes(TraceLink link, bool toDevice)
{
    if (link == TraceLink::Manager)
        return kBulkTransferBytes;
    return toDevice ? kHidRequestBytes : kHidReplyBytes;
}

// The comment lines that head every file of a trace: the program and the fields, then whether
// the credentials are in it.
std::string HeaderOf(const std::string& program, bool credentials)
{
    return "# " + program + " traffic trace: time link direction command check count bytes\n" +
           (credentials ? TraceFile::kCredentialsInFull : TraceFile::kCredentialsMasked) + '\n';
}

}  // namespace

TraceFile::TraceFile(TraceOutput& output, Clock& clock, const std::string& program, bool emptyReads,
                     bool credentials)
    : Output(output),
      Time(clock),
      Header(HeaderOf(program, credentials)),
      EmptyReads(emptyReads),
      WritesCredentials(credentials)
{
    WriteText(Header);
}

TraceFile::TraceFile(std::ostream& out, Clock& clock, const std::string& program, bool emptyReads, bool credentials)
    : TraceFile(std::make_unique<StreamTraceOutput>(out, std::string()), clock, program, emptyReads, credentials)
{
}

TraceFile::TraceFile(std::unique_ptr<StreamTraceOutput> stream, Clock& clock, const std::string& program,
                     bool emptyReads, bool credentials)
    : StreamOutput(std::move(stream)),
      Output(*StreamOutput),
      Time(clock),
      Header(HeaderOf(program, credentials)),
      EmptyReads(emptyReads),
      WritesCredentials(credentials)
{
    WriteText(Header);
}

TraceSet& TraceFile::ForLink(TraceLink link) { return link == TraceLink::Manager ? Manager : K17; }

void TraceFile::WriteLine(const std::string& line) { WriteText(line + '\n'); }

void TraceFile::WriteText(const std::string& text)
{
    if (FailureMessage)
        return;
    if (Output.Full(text.size()) && !(Output.StartAnew() && Output.Write(Header))) {
        Fail();
        return;
    }
    if (!Output.Write(text)) {
        Fail();
        return;
    }
    Begun = true;
}

void TraceFile::Fail()
{
    FailureMessage = "cannot write the trace file " + Output.Path() + ": " + Output.FailureReason();
    if (Begun)
        *FailureMessage += "; the trace ends with the line before";
    if (Told)
        Told(*FailureMessage);
}

void TraceFile::Channel::TraceData(int32_t direction, int32_t count, const uint8_t* bytes, uint32_t, int32_t)
{
    const bool toDevice = direction == kToDevice;
    const size_t held = bytes == nullptr || count <= 0
                            ? 0
                            : std::min(static_cast<size_t>(count), HeldBytes(Link, toDevice));
    const bool awaited = AwaitingReply;
    AwaitingReply = toDevice;
    if (held == 0 && !toDevice && !awaited && !File.EmptyReads)
        return;
    // Only the manager pushes credentials, in what it sends.
    std::vector<bool> masked;
    if (Link == TraceLink::Manager && !toDevice && !File.WritesCredentials)
        masked = Credentials.OfRead(bytes, held);
    File.WriteLine(traceline::Frame(File.Time.FileTimeUtc(), Link, toDevice, bytes, held, masked));
}

void TraceFile::Channel::TraceText(const char* text)
{
    File.WriteLine(traceline::Note(File.Time.FileTimeUtc(), Link, text == nullptr ? "" : text));
}
