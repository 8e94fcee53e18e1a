#include "trace/TraceFile.h"

#include "clock/Clock.h"
#include "hid/VeHID.h"
#include "link/CommandFrame.h"
#include "trace/TraceLine.h"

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

}  // namespace

TraceFile::TraceFile(std::ostream& out, Clock& clock, const std::string& program) : Out(out), Time(clock)
{
    WriteLine("# " + program + " traffic trace: time link direction command check count bytes");
}

TraceSet& TraceFile::ForLink(TraceLink link) { return link == TraceLink::Manager ? Manager : K17; }

void TraceFile::WriteLine(const std::string& line)
{
    Out << line << '\n';
    Out.flush();
}

void TraceFile::Channel::TraceData(int32_t direction, int32_t count, const uint8_t* bytes, uint32_t, int32_t)
{
    const bool toDevice = direction == kToDevice;
    const size_t held = bytes == nullptr || count <= 0
                            ? 0
                            : std::min(static_cast<size_t>(count), HeldBytes(Link, toDevice));
    File.WriteLine(traceline::Frame(File.Time.FileTimeUtc(), Link, toDevice, bytes, held));
}

void TraceFile::Channel::TraceText(const char* text)
{
    File.WriteLine(traceline::Note(File.Time.FileTimeUtc(), Link, text == nullptr ? "" : text));
}
