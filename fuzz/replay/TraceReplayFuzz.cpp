// A trace file from outside, read and played: the input is the file's text. A trace the parser
// takes is played against the tool's first requests on both links (the manager's set-up and
// list read, the K17's identity), every reply read as the platforms read them. Besides crashes
// and sanitizer reports, a broken contract is a finding: a record whose bytes and masks differ
// in number, a reply longer than the largest frame.
#include "replay/ReplayScript.h"
#include "replay/TraceParser.h"
#include "sim/VirtualClock.h"

#include <cstdlib>
#include <sstream>
#include <string>

namespace {

// 'M', 'n', 't' (2024-01-01) and 'N' on the manager link; 'M' on the K17's.
const std::vector<std::vector<uint8_t>> kManagerRequests = {{0x05, 0x00, 0x4D, 0xA1, 0xF4},
                                                            {0x05, 0x00, 0x6E, 0xE0, 0x2D},
                                                            {0x09, 0x00, 0x74, 0x80, 0x00, 0x92, 0x65, 0xB6, 0x80},
                                                            {0x05, 0x00, 0x4E, 0xE1, 0xF5}};
constexpr size_t kLargestReply = 1032;
constexpr int kReadsPerRequest = 4;

void Play(ReplayScript& script, TraceLink link, const std::vector<uint8_t>& request)
{
    script.Devices(link);
    script.Request(link, request.data(), request.size());
    for (int read = 0; read < kReadsPerRequest; ++read) {
        const std::optional<ReplayScript::Reply> reply = script.NextReply(link, 5);
        if (reply && reply->Bytes.size() > kLargestReply)
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    ParsedTrace trace;
    try {
        trace = TraceParser::Parse(in);
    } catch (const TraceParseError&) {
        return 0;
    }
    for (const TraceRecord& record : trace.Records) {
        if (record.Bytes.size() != record.Masked.size())
            std::abort();
    }
    VirtualClock clock;
    ReplayScript script(std::move(trace), clock);
    for (const std::vector<uint8_t>& request : kManagerRequests)
        Play(script, TraceLink::Manager, request);
    Play(script, TraceLink::K17, kManagerRequests.front());
    script.Unplayed();
    script.Finished();
    return 0;
}
