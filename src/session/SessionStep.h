#pragma once

#include <string>
#include <utility>

// What one step of a device session came to, for the window to turn into its boxes and
// redraws and for ravuve-cli to turn into its exit codes.
struct SessionStep {
    enum class Kind {
        StillThere,   // the link was open already (the K17 answered its identity request)
        Connected,    // a fresh link, the device alone and set up
        Absent,       // no device could be opened
        Held,         // a device is there but could not be opened: another program (or object)
                      // holds it, or the system refuses this program access
        Rejected,     // the manager attached fails the checks of its USB descriptors and pipes
        TwoAttached,  // a second device is attached: neither is kept
        Lost,         // an exchange failed on the link: the link is closed
    };

    SessionStep(Kind result, bool announce = false, std::string failure = {})
        : Result(result), Announce(announce), Failure(std::move(failure))
    {
    }

    Kind Result;
    // Set only on TwoAttached, in the first step of its episode: the one the window shows its
    // box in.
    bool Announce;
    // Lost: the link's catalogue text of the failure, for example "Brak odpowiedzi., rozk: N".
    std::string Failure;

    bool Linked() const { return Result == Kind::StillThere || Result == Kind::Connected; }

    // The rule of one device of a kind, the same for both sessions: a second one attached is
    // TwoAttached, announced only while `oneMsgArmed` (the box about it may be shown), which it
    // clears until a step finds no device or exactly one and sets it again.
    static SessionStep SecondAttached(bool& oneMsgArmed)
    {
        const bool announce = oneMsgArmed;
        oneMsgArmed = false;
        return {Kind::TwoAttached, announce};
    }
    // An exchange failed: Lost, with the link's catalogue text of the failure.
    static SessionStep LinkLost(std::string failure) { return {Kind::Lost, false, std::move(failure)}; }
};
