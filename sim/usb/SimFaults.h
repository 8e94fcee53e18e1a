#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// A fault that a simulated manager or reader shows on request. Frame faults change the reply
// frame as it goes over USB; the write faults (manager only) hit the request on its way in.
enum class SimFault : uint8_t {
    // The request is lost on its way: not carried out, nothing comes back. Armed for one
    // request, the device answers only the second one, that is the resend.
    NoReply,
    BadCrc,       // the reply's last CRC byte is inverted
    WrongLength,  // the length field counts SimFaultPlan::kWrongLengthExtra bytes more than are sent; CRC sound
    WrongLetter,  // the reply carries the request's letter without bit 7
    WrongKey,     // a pass-through reply names another reader's key (the target's key plus 1)
    // The request is carried out, but its reply is held back and sent in front of the reply to
    // the next request that reaches the manager: to the program it is a late reply.
    LateReply,
    UnplugMidExchange,  // manager: takes the request, then drops off the bench before replying
    ShortWrite,         // manager: takes only part of the request (the write reports fewer bytes) and ignores it
    FailedWrite,        // manager: the write of the request fails
};

// The faults armed on one device. Each rule hits the next `times` requests that carry its
// command letter (kAnyLetter: any letter) and then wears off; kAlways keeps it armed. Rules
// add up: one request may be hit by several (a refusal that also comes late).
class SimFaultPlan {
public:
    static constexpr uint8_t kAnyLetter = 0;
    static constexpr int kAlways = -1;
    static constexpr uint8_t kDefaultRefusal = 1;
    static constexpr uint16_t kWrongLengthExtra = 8;

    // What hit one request.
    struct Hits {
        uint32_t Faults = 0;                          // bit per SimFault
        std::optional<std::vector<uint8_t>> Payload;  // a reply payload replacing the device's own
        bool Has(SimFault fault) const { return (Faults & Bit(fault)) != 0; }
    };

    void Inject(SimFault fault, uint8_t letter = kAnyLetter, int times = 1);
    // The device answers `status` (one byte) instead of carrying the request out.
    void Refuse(uint8_t letter, uint8_t status = kDefaultRefusal, int times = 1);
    // The device answers `payload` instead of carrying the request out; an empty payload
    // makes a 5-byte frame, which the program never accepts.
    void ReplaceReply(uint8_t letter, std::vector<uint8_t> payload, int times = 1);
    void Clear() { Rules.clear(); }
    bool Armed() const { return !Rules.empty(); }

    // The device side: the rules that hit a request with `letter`, each worn by one use.
    Hits Take(uint8_t letter);

    static uint32_t Bit(SimFault fault) { return 1u << static_cast<unsigned>(fault); }

private:
    struct Rule {
        uint8_t Letter;
        int Times;
        std::optional<SimFault> Fault;
        std::optional<std::vector<uint8_t>> Payload;
    };
    void Add(Rule rule);

    std::vector<Rule> Rules;
};
