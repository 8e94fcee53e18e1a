#pragma once

#include "replay/ReplayDifference.h"
#include "replay/TraceRecord.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class Clock;

// The devices' side of a trace, played again: what each device answers, when it is there. The
// replay platforms (ReplayBulkPlatform, ReplayHidPlatform) ask it; it follows each link's
// records in their order.
//
// A request the tool sends is held against the next request the trace recorded on that link.
// When they agree, the replies recorded after it, up to the next request, are handed out one
// read at a time, a read that brought nothing as a read that brings nothing; a device gone
// between them goes once they are handed out. When they differ, the difference is told (the
// line, what was recorded, what was sent) and the replay goes on: a request of the same
// command and length is answered as recorded; otherwise the next agreeing request within a
// short reach is sought and the replay goes on from there; failing that, the device answers as
// it last answered the same request, and the trace waits where it stands. A difference that
// repeats the one before (the same line, the same bytes) is told once.
// The clock payload of 't' differs by nature and is not compared.
//
// A trace that begins in the middle of a run (a file begun anew past its bound) starts with
// the devices' state: the tool's own connection set-up, which is not in that file, is answered
// from it (the identity; status 0 to 'n' and 't') until the tool's requests meet the trace's.
//
// The replay's time is the clock's, shifted so that the trace begins when the replay does.
// A frame the manager pushed unasked (an event: a read that begins with a frame whose letter
// has no reply bit) comes at its recorded time on that clock: a read waiting then takes it, or
// the first read made after. It keeps its place among the replies: it comes after the replies
// recorded before it, and before the reply to any request the tool sends after it, even when
// the tool sends that request earlier than it was recorded.
// Device lines come into force in their order, and while the tool waits between requests, once
// the replay's time reaches theirs. The device lines that follow one in force, each within a
// listing's span of the one before, come into force with it: they are what one listing showed,
// written a few milliseconds apart where the system is slow (a K17's two nodes).
// Masked credential bytes are handed out as fixed stand-in digits
// ("12345678", in characters), their frames' CRC made good again where the recorded one held.
// A trace without device lines (one from before them) has its devices there from the start.
class ReplayScript {
public:
    // The stand-in of a masked byte, by its place in its run of masked bytes.
    static constexpr std::array<uint8_t, 8> kStandIn = {'1', '2', '3', '4', '5', '6', '7', '8'};
    // How many recorded requests ahead a differing request is sought.
    static constexpr size_t kResyncReach = 64;
    // The longest time between two device lines of one listing: far less than a device takes
    // to leave the bus and come back, far more than writing a listing's lines takes.
    static constexpr uint64_t kListingSpanMs = 50;

    struct Device {
        std::string Path;
        // HID only: the physical device the node belongs to, and whether it is the vendor node.
        std::string DeviceKey;
        bool VendorCollection = true;
        // Bulk: the descriptors read, by "TYPE INDEX LANGUAGE".
        std::vector<std::pair<std::string, std::vector<uint8_t>>> Descriptors;
        // HID: vendor and product ID, when recorded.
        std::optional<std::pair<uint16_t, uint16_t>> Attributes;
    };

    struct Reply {
        // A read that brought nothing: the device did not answer in time.
        bool Empty = false;
        std::vector<uint8_t> Bytes;
        // A pushed event: its recorded time, on the trace's clock, before which no read takes it.
        std::optional<uint64_t> DueMs;
    };

    ReplayScript(ParsedTrace trace, Clock& clock);

    // The devices of `link` there now, in the order they were listed.
    const std::vector<Device>& Devices(TraceLink link);
    // Whether the device at `path` is still there.
    bool Present(TraceLink link, const std::string& path);

    // The tool sends `count` bytes on `link`.
    void Request(TraceLink link, const uint8_t* bytes, size_t count);
    // The reply of a read on `link` that waits up to `waitMs`; empty when there is none (the
    // device stays silent). A pushed event that falls due within the wait is waited for: the
    // clock sleeps until its time.
    std::optional<Reply> NextReply(TraceLink link, uint32_t waitMs);

    void OnDifference(std::function<void(const ReplayDifference&)> told) { Told = std::move(told); }
    const std::vector<ReplayDifference>& Differences() const { return Found; }
    // The line of the last record played on either link: where the replay stands.
    size_t Position() const { return LastLine; }
    // Whether every request of both links has been played.
    bool Finished() const;
    // At the end of a run: the first request the trace recorded that the tool never sent, on
    // either link, as a difference ("sent (nothing)"); empty when the trace was played whole.
    std::optional<ReplayDifference> Unplayed() const;
    const ParsedTrace& Trace() const { return Recorded; }
    // Whether every request the trace recorded before `lineNumber` has been played, on both
    // links: what the operator did at that line may be done again now.
    bool PlayedBefore(size_t lineNumber) const;
    // The replay's time on the trace's clock, in Unix milliseconds.
    uint64_t RecordedNowMs() const;

private:
    struct LinkState {
        // Indices of the link's records in the trace, and how far the replay has come.
        std::vector<size_t> Records;
        size_t Next = 0;
        std::vector<Device> Present;
        std::deque<Reply> Replies;
        std::optional<std::string> PendingGone;
        // A recorded request has agreed with one sent: the set-up catch-up is over.
        bool Met = false;
        // The replay has passed the trace's last request: told once.
        bool EndTold = false;
        std::vector<uint8_t> Identity;
    };

    LinkState& StateOf(TraceLink link) { return Links[link == TraceLink::Manager ? 0 : 1]; }
    const TraceRecord& At(const LinkState& state, size_t next) const { return Recorded.Records[state.Records[next]]; }
    // Applies device lines and passes remarks up to the link's next transfer; with `untilMs`,
    // only those recorded by then.
    void PassDeviceLines(LinkState& state, std::optional<uint64_t> untilMs);
    void Apply(LinkState& state, const TraceRecord& record);
    // Queues the replies that follow the request just played.
    void QueueReplies(LinkState& state);
    // The next recorded request at or after `from`, or the end.
    size_t NextRequest(const LinkState& state, size_t from) const;
    bool Agrees(const TraceRecord& recorded, const uint8_t* bytes, size_t count) const;
    // Queues the replies recorded for the last request before `before` that agrees with this one.
    void AnswerAsBefore(LinkState& state, size_t before, const uint8_t* bytes, size_t count);
    // A set-up request the trace's start does not hold, answered from the devices' state.
    bool CatchUp(LinkState& state, const uint8_t* bytes, size_t count);
    void Tell(ReplayDifference difference);
    // A device gone in the trace goes once the replies it sent before are read.
    void SettleGone(LinkState& state);
    std::vector<uint8_t> StandIn(const TraceRecord& record) const;
    // A read that begins with a frame the manager sent unasked.
    static bool Pushed(const TraceRecord& record);

    ParsedTrace Recorded;
    Clock& Time;
    int64_t OffsetMs = 0;
    std::array<LinkState, 2> Links;
    std::vector<ReplayDifference> Found;
    std::function<void(const ReplayDifference&)> Told;
    size_t LastLine = 0;
};
