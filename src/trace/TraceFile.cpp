#include "trace/TraceFile.h"

#include "clock/Clock.h"
#include "hid/VeHID.h"
#include "frame/CommandFrame.h"
#include "trace/TraceLine.h"
#include "trace/TraceOutput.h"

#include <algorithm>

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

// The comment line that heads every file of a trace.
std::string HeaderOf(const std::string& program)
{
    return "# " + program + " traffic trace: time link direction command check count bytes";
}

}  // namespace

TraceFile::TraceFile(TraceOutput& output, Clock& clock, const std::string& program, bool emptyReads)
    : Output(output),
      Time(clock),
      Header(HeaderOf(program)),
      EmptyReads(emptyReads)
{
    WriteLine(Header);
}

TraceFile::TraceFile(std::ostream& out, Clock& clock, const std::string& program, bool emptyReads)
    : TraceFile(std::make_unique<StreamTraceOutput>(out, std::string()), clock, program, emptyReads)
{
}

TraceFile::TraceFile(std::unique_ptr<StreamTraceOutput> stream, Clock& clock, const std::string& program,
                     bool emptyReads)
    : StreamOutput(std::move(stream)),
      Output(*StreamOutput),
      Time(clock),
      Header(HeaderOf(program)),
      EmptyReads(emptyReads)
{
    WriteLine(Header);
}

TraceSet& TraceFile::ForLink(TraceLink link) { return link == TraceLink::Manager ? Manager : K17; }

void TraceFile::WriteLine(const std::string& line)
{
    if (FailureMessage)
        return;
    const std::string text = line + '\n';
    if (Output.Full(text.size()) && !(Output.StartAnew() && Output.Write(Header + '\n'))) {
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
    File.WriteLine(traceline::Frame(File.Time.FileTimeUtc(), Link, toDevice, bytes, held));
}

void TraceFile::Channel::TraceText(const char* text)
{
    File.WriteLine(traceline::Note(File.Time.FileTimeUtc(), Link, text == nullptr ? "" : text));
}
