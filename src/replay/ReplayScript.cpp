#include "replay/ReplayScript.h"

#include "clock/Clock.h"
#include "device/ByteOrder.h"
#include "frame/CommandFrame.h"
#include "frame/Crc16.h"
#include "trace/DeviceTrace.h"
#include "trace/TraceLine.h"

#include <algorithm>

namespace {

constexpr uint8_t kReplyBit = 0x80;
constexpr uint8_t kIdentify = 'M';
constexpr uint8_t kSetClock = 't';
// The set-up commands whose reply is the status byte 0.
constexpr uint8_t kSetupStatusCommands[] = {'n', 't'};
constexpr size_t kCrcBytes = 2;
const std::string kNothingMore = "(nothing more)";
const std::string kNothingSent = "(nothing)";

// Where a trace from before device lines has its devices.
const std::string kUnlistedManagerPath = "replay:manager";
const std::string kUnlistedK17Path = "replay:k17";

std::string HexOf(const uint8_t* bytes, size_t count)
{
    return std::to_string(count) + (count > 0 ? " " + traceline::Hex(bytes, count) : std::string());
}

std::string HexOf(const TraceRecord& record)
{
    std::string text = std::to_string(record.Bytes.size());
    for (size_t i = 0; i < record.Bytes.size(); ++i)
        text += ' ' + (record.Masked[i] ? std::string(traceline::kMaskedByte) : traceline::Hex(&record.Bytes[i], 1));
    return text;
}

uint64_t NowMs(Clock& clock) { return UnixMsOfFileTime(clock.FileTimeUtc()); }

// Makes good the CRC of every whole frame in `bytes`.
void MendCrcs(std::vector<uint8_t>& bytes)
{
    for (size_t at = 0; at + frame::kOverhead <= bytes.size();) {
        const size_t length = byteorder::ReadLe16(&bytes[at]);
        if (length < frame::kOverhead || at + length > bytes.size())
            return;
        byteorder::WriteLe16(&bytes[at + length - kCrcBytes], Crc16(&bytes[at], length - kCrcBytes, kCrc16Initial));
        at += length;
    }
}

std::vector<uint8_t> StatusReply(uint8_t letter)
{
    std::vector<uint8_t> reply = {6, 0, static_cast<uint8_t>(letter | kReplyBit), 0, 0, 0};
    MendCrcs(reply);
    return reply;
}

}  // namespace

ReplayScript::ReplayScript(ParsedTrace trace, Clock& clock) : Recorded(std::move(trace)), Time(clock)
{
    bool listed[2] = {false, false};
    bool used[2] = {false, false};
    for (size_t i = 0; i < Recorded.Records.size(); ++i) {
        const TraceRecord& record = Recorded.Records[i];
        const size_t link = record.Link == TraceLink::Manager ? 0 : 1;
        Links[link].Records.push_back(i);
        listed[link] = listed[link] || record.What == TraceRecord::Kind::Device;
        used[link] = used[link] || record.What == TraceRecord::Kind::Frame;
    }
    if (!Recorded.Records.empty())
        OffsetMs = static_cast<int64_t>(NowMs(clock)) - static_cast<int64_t>(Recorded.Records.front().UnixMs);
    for (size_t link = 0; link < 2; ++link) {
        if (used[link] && !listed[link]) {
            Device device;
            device.Path = link == 0 ? kUnlistedManagerPath : kUnlistedK17Path;
            device.DeviceKey = device.Path;
            Links[link].Present.push_back(device);
        }
        // The state a file begins with holds from its start.
        if (!Links[link].Records.empty())
            PassDeviceLines(Links[link], At(Links[link], 0).UnixMs);
    }
}

uint64_t ReplayScript::RecordedNowMs() const
{
    return static_cast<uint64_t>(static_cast<int64_t>(NowMs(Time)) - OffsetMs);
}

const std::vector<ReplayScript::Device>& ReplayScript::Devices(TraceLink link)
{
    LinkState& state = StateOf(link);
    SettleGone(state);
    if (state.Replies.empty() && !state.PendingGone)
        PassDeviceLines(state, RecordedNowMs());
    return state.Present;
}

bool ReplayScript::Present(TraceLink link, const std::string& path)
{
    SettleGone(StateOf(link));
    const std::vector<Device>& present = StateOf(link).Present;
    return std::any_of(present.begin(), present.end(), [&](const Device& device) { return device.Path == path; });
}

bool ReplayScript::Finished() const
{
    return std::all_of(Links.begin(), Links.end(), [this](const LinkState& state) {
        return NextRequest(state, state.Next) == state.Records.size() && state.Replies.empty();
    });
}

bool ReplayScript::PlayedBefore(size_t lineNumber) const
{
    return std::all_of(Links.begin(), Links.end(), [&](const LinkState& state) {
        const size_t next = NextRequest(state, state.Next);
        return next == state.Records.size() || At(state, next).LineNumber > lineNumber;
    });
}

std::optional<ReplayDifference> ReplayScript::Unplayed() const
{
    std::optional<ReplayDifference> first;
    for (size_t link = 0; link < Links.size(); ++link) {
        const LinkState& state = Links[link];
        const size_t next = NextRequest(state, state.Next);
        if (next == state.Records.size())
            continue;
        const TraceRecord& recorded = At(state, next);
        if (!first || recorded.LineNumber < first->LineNumber)
            first = ReplayDifference{recorded.LineNumber, recorded.Link, HexOf(recorded), kNothingSent};
    }
    return first;
}

void ReplayScript::Apply(LinkState& state, const TraceRecord& record)
{
    LastLine = std::max(LastLine, record.LineNumber);
    if (record.What != TraceRecord::Kind::Device || record.Fields.empty())
        return;
    const std::string& what = record.Fields[0];
    if (what == devicetrace::kIdentity) {
        state.Identity = record.Bytes;
        return;
    }
    const std::string& path = record.Fields[1];
    const auto known = std::find_if(state.Present.begin(), state.Present.end(),
                                    [&](const Device& device) { return device.Path == path; });
    if (what == devicetrace::kGone) {
        if (known != state.Present.end())
            state.Present.erase(known);
        return;
    }
    Device& device = known != state.Present.end() ? *known : state.Present.emplace_back();
    device.Path = path;
    if (what == devicetrace::kPresent) {
        device.DeviceKey = record.Fields.size() > 2 ? record.Fields[2] : path;
        device.VendorCollection = record.Fields.size() <= 3 || record.Fields[3] == devicetrace::kVendorCollection;
    } else if (what == devicetrace::kDescriptor) {
        const std::string which = record.Fields[2] + ' ' + record.Fields[3] + ' ' + record.Fields[4];
        std::erase_if(device.Descriptors, [&](const auto& descriptor) { return descriptor.first == which; });
        device.Descriptors.emplace_back(which, record.Bytes);
    } else if (what == devicetrace::kAttributes) {
        device.Attributes = std::pair<uint16_t, uint16_t>(static_cast<uint16_t>(std::stoul(record.Fields[2], nullptr, 16)),
                                                          static_cast<uint16_t>(std::stoul(record.Fields[3], nullptr, 16)));
    }
}

void ReplayScript::PassDeviceLines(LinkState& state, std::optional<uint64_t> untilMs)
{
    std::optional<uint64_t> lastDeviceLineMs;
    while (state.Next < state.Records.size()) {
        const TraceRecord& record = At(state, state.Next);
        if (record.What == TraceRecord::Kind::Frame)
            return;
        const bool due = !untilMs || record.UnixMs <= *untilMs;
        const bool sameListing = record.What == TraceRecord::Kind::Device && lastDeviceLineMs &&
                                 record.UnixMs <= *lastDeviceLineMs + kListingSpanMs;
        if (!due && !sameListing)
            return;
        Apply(state, record);
        if (record.What == TraceRecord::Kind::Device)
            lastDeviceLineMs = record.UnixMs;
        ++state.Next;
    }
}

size_t ReplayScript::NextRequest(const LinkState& state, size_t from) const
{
    for (size_t next = from; next < state.Records.size(); ++next) {
        const TraceRecord& record = At(state, next);
        if (record.What == TraceRecord::Kind::Frame && record.ToDevice)
            return next;
    }
    return state.Records.size();
}

bool ReplayScript::Agrees(const TraceRecord& recorded, const uint8_t* bytes, size_t count) const
{
    if (recorded.Bytes.size() != count)
        return false;
    // The clock payload and its CRC differ by nature: the command is all there is to compare.
    const size_t compared = count > frame::kLetterAt && bytes[frame::kLetterAt] == kSetClock ? frame::kPayloadAt : count;
    for (size_t i = 0; i < compared; ++i) {
        if (!recorded.Masked[i] && recorded.Bytes[i] != bytes[i])
            return false;
    }
    return true;
}

std::vector<uint8_t> ReplayScript::StandIn(const TraceRecord& record) const
{
    std::vector<uint8_t> bytes = record.Bytes;
    size_t run = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (!record.Masked[i]) {
            run = 0;
            continue;
        }
        bytes[i] = kStandIn[run++ % kStandIn.size()];
    }
    if (record.AnyMasked() && record.Check == "ok")
        MendCrcs(bytes);
    return bytes;
}

void ReplayScript::QueueReplies(LinkState& state)
{
    while (state.Next < state.Records.size()) {
        const TraceRecord& record = At(state, state.Next);
        if (record.What == TraceRecord::Kind::Frame && record.ToDevice)
            return;
        ++state.Next;
        LastLine = std::max(LastLine, record.LineNumber);
        if (record.What == TraceRecord::Kind::Frame) {
            state.Replies.push_back({record.IsEmptyRead(), StandIn(record),
                                     Pushed(record) ? std::optional<uint64_t>(record.UnixMs) : std::nullopt});
        } else if (record.What == TraceRecord::Kind::Device && !record.Fields.empty() &&
                   record.Fields[0] == devicetrace::kGone) {
            // The device goes once what it sent before is read.
            state.PendingGone = record.Fields[1];
            return;
        } else {
            Apply(state, record);
        }
    }
}

bool ReplayScript::CatchUp(LinkState& state, const uint8_t* bytes, size_t count)
{
    if (count <= frame::kLetterAt)
        return false;
    const uint8_t letter = bytes[frame::kLetterAt];
    if (letter == kIdentify && !state.Identity.empty()) {
        state.Replies.push_back({false, state.Identity, std::nullopt});
        return true;
    }
    if (std::find(std::begin(kSetupStatusCommands), std::end(kSetupStatusCommands), letter) !=
        std::end(kSetupStatusCommands)) {
        state.Replies.push_back({false, StatusReply(letter), std::nullopt});
        return true;
    }
    return false;
}

void ReplayScript::Tell(ReplayDifference difference)
{
    // A tool that keeps sending the same thing where the trace stands is told of once.
    if (!Found.empty() && Found.back().LineNumber == difference.LineNumber && Found.back().Sent == difference.Sent)
        return;
    Found.push_back(difference);
    if (Told)
        Told(Found.back());
}

void ReplayScript::Request(TraceLink link, const uint8_t* bytes, size_t count)
{
    LinkState& state = StateOf(link);
    SettleGone(state);
    PassDeviceLines(state, std::nullopt);
    // Replies recorded before the trace's first request (a file begun in the middle) come first.
    if (state.Next < state.Records.size() && !At(state, state.Next).ToDevice && !state.Met) {
        QueueReplies(state);
        PassDeviceLines(state, std::nullopt);
    }
    // What the manager pushed before this request comes before its reply, however early the
    // tool sends it.
    for (Reply& queued : state.Replies)
        queued.DueMs.reset();
    const size_t expected = NextRequest(state, state.Next);
    if (expected == state.Records.size()) {
        if (!state.EndTold) {
            state.EndTold = true;
            const size_t last = state.Records.empty() ? 0 : At(state, state.Records.size() - 1).LineNumber;
            Tell({last, link, kNothingMore, HexOf(bytes, count)});
        }
        return;
    }
    const TraceRecord& recorded = At(state, expected);
    if (Agrees(recorded, bytes, count)) {
        state.Met = true;
        state.Next = expected + 1;
        LastLine = std::max(LastLine, recorded.LineNumber);
        QueueReplies(state);
        return;
    }
    if (!state.Met && CatchUp(state, bytes, count))
        return;
    Tell({recorded.LineNumber, link, HexOf(recorded), HexOf(bytes, count)});
    // The same command of the same length: answered as recorded.
    if (recorded.Bytes.size() == count && count > frame::kLetterAt &&
        recorded.Bytes[frame::kLetterAt] == bytes[frame::kLetterAt]) {
        state.Next = expected + 1;
        LastLine = std::max(LastLine, recorded.LineNumber);
        QueueReplies(state);
        return;
    }
    // Another command: the replay goes on from the next request that agrees, if one is near.
    size_t candidate = expected;
    for (size_t reach = 0; reach < kResyncReach && candidate < state.Records.size(); ++reach) {
        candidate = NextRequest(state, candidate + 1);
        if (candidate < state.Records.size() && Agrees(At(state, candidate), bytes, count)) {
            for (size_t skipped = state.Next; skipped < candidate; ++skipped)
                Apply(state, At(state, skipped));
            state.Next = candidate + 1;
            LastLine = std::max(LastLine, At(state, candidate).LineNumber);
            QueueReplies(state);
            return;
        }
    }
    // Failing that, the device answers as it last answered the same request, and the trace
    // waits where it stands.
    AnswerAsBefore(state, expected, bytes, count);
}

void ReplayScript::AnswerAsBefore(LinkState& state, size_t before, const uint8_t* bytes, size_t count)
{
    for (size_t earlier = before; earlier-- > 0;) {
        const TraceRecord& request = At(state, earlier);
        if (request.What != TraceRecord::Kind::Frame || !request.ToDevice || !Agrees(request, bytes, count))
            continue;
        for (size_t reply = earlier + 1; reply < state.Records.size(); ++reply) {
            const TraceRecord& record = At(state, reply);
            // What the manager pushed then was no answer, and came once.
            if (record.What != TraceRecord::Kind::Frame || Pushed(record))
                continue;
            if (record.ToDevice)
                break;
            state.Replies.push_back({record.IsEmptyRead(), StandIn(record), std::nullopt});
        }
        return;
    }
}

void ReplayScript::SettleGone(LinkState& state)
{
    if (!state.Replies.empty() || !state.PendingGone)
        return;
    const std::string path = *state.PendingGone;
    state.PendingGone.reset();
    std::erase_if(state.Present, [&](const Device& device) { return device.Path == path; });
}

bool ReplayScript::Pushed(const TraceRecord& record)
{
    if (record.Link != TraceLink::Manager || record.What != TraceRecord::Kind::Frame || record.ToDevice ||
        record.Bytes.size() < frame::kOverhead || record.Masked[frame::kLetterAt])
        return false;
    const size_t length = byteorder::ReadLe16(record.Bytes.data());
    return length >= frame::kOverhead && length <= record.Bytes.size() &&
           (record.Bytes[frame::kLetterAt] & kReplyBit) == 0;
}

std::optional<ReplayScript::Reply> ReplayScript::NextReply(TraceLink link, uint32_t waitMs)
{
    LinkState& state = StateOf(link);
    if (!state.Replies.empty()) {
        if (const std::optional<uint64_t> due = state.Replies.front().DueMs) {
            const uint64_t now = RecordedNowMs();
            if (*due > now && *due - now > waitMs)
                return std::nullopt;
            if (*due > now)
                Time.Sleep(static_cast<uint32_t>(*due - now));
        }
        Reply reply = std::move(state.Replies.front());
        state.Replies.pop_front();
        return reply;
    }
    SettleGone(state);
    return std::nullopt;
}
