#include "trace/TraceFile.h"

#include "clock/Clock.h"
#include "hid/VeHID.h"
#include "frame/CommandFrame.h"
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

// The reply to 'M', on either link: the device's identity.
constexpr uint8_t kIdentityReply = 'M' | 0x80;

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
    if (Output.Full(text.size()) && !(Output.StartAnew() && Output.Write(Header + StateLines()))) {
        Fail();
        return;
    }
    if (!Output.Write(text)) {
        Fail();
        return;
    }
    Begun = true;
}

std::string TraceFile::DeviceLine(TraceLink link, const std::string& text) const
{
    return traceline::Device(Time.FileTimeUtc(), link, text) + '\n';
}

std::string TraceFile::StateLines() const
{
    std::string lines;
    for (const Fact& fact : Facts)
        lines += DeviceLine(fact.Link, fact.Text);
    for (const Channel* channel : {&Manager, &K17}) {
        if (!channel->LastIdentity.empty())
            lines += DeviceLine(channel->Link, std::string(devicetrace::kIdentity) + ' ' + channel->LastIdentity);
    }
    return lines;
}

void TraceFile::DeviceFact(TraceLink link, const std::string& path, const std::string& key, const std::string& text)
{
    const auto known = std::find_if(Facts.begin(), Facts.end(), [&](const Fact& fact) {
        return fact.Link == link && fact.Path == path && fact.Key == key;
    });
    if (known == Facts.end())
        Facts.push_back({link, path, key, text});
    else
        known->Text = text;
    WriteLine(traceline::Device(Time.FileTimeUtc(), link, text));
}

void TraceFile::DeviceGone(TraceLink link, const std::string& path, const std::string& text)
{
    std::erase_if(Facts, [&](const Fact& fact) { return fact.Link == link && fact.Path == path; });
    (link == TraceLink::Manager ? Manager : K17).LastIdentity.clear();
    WriteLine(traceline::Device(Time.FileTimeUtc(), link, text));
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
    if (!toDevice && held > frame::kLetterAt && bytes[frame::kLetterAt] == kIdentityReply &&
        traceline::CheckFrame(bytes, held) == traceline::FrameCheck::Ok)
        LastIdentity = std::to_string(held) + ' ' + traceline::Hex(bytes, held);
    File.WriteLine(traceline::Frame(File.Time.FileTimeUtc(), Link, toDevice, bytes, held, masked));
}

void TraceFile::Channel::TraceText(const char* text)
{
    File.WriteLine(traceline::Note(File.Time.FileTimeUtc(), Link, text == nullptr ? "" : text));
}
