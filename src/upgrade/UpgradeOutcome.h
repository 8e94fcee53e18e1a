#pragma once

#include <cstdint>
#include <optional>
#include <string>

// What an upgrade procedure came to: the value each procedure returns, and what its view is
// told when an attempt fails. The window shows its box for a failure; ravuve-cli turns the
// value into its exit code and message.
struct UpgradeOutcome {
    enum class Kind {
        NoImage,         // no valid image for the device's type: nothing was sent
        UpToDate,        // the image is not newer than the device's version: nothing was sent
        VersionUnknown,  // the device's identity came short, its version unknown: nothing was sent
        Completed,       // the device took the image
        Refused,         // the device answered a status other than 0 to the header, a block or its entry
        LinkFailed,      // the link failed during the transfer
        NotOnline,       // a bus reader that needs the image is not online: nothing was sent
    };

    Kind Result = Kind::NoImage;
    // The version the device reported before the attempt.
    uint16_t From = 0;
    // The image's version, where an image for the device was found.
    std::optional<uint16_t> To;
    // For Refused and LinkFailed: the step and the link's catalogue text of the failure, for
    // example "block 5: Brak ACK., rozk: Y". Empty otherwise.
    std::string Reason;
    // The reply to the final table entry was lost; the device was then looked for during its
    // restart.
    bool LastReplyLost = false;
    // Where the last reply was lost and the same device answered again: the version it runs.
    std::optional<uint16_t> SoftReadBack;

    bool Upgraded() const { return Result == Kind::Completed; }
    // Nothing to do for this device: no image, not newer, or its version unknown.
    bool NothingToDo() const
    {
        return Result == Kind::NoImage || Result == Kind::UpToDate || Result == Kind::VersionUnknown;
    }
    // For the reader pass: the reader needs nothing, or an attempt came to an end (taken or
    // refused). Not dealt with: a reader not online, or a link that failed.
    bool DealtWith() const { return Result != Kind::NotOnline && Result != Kind::LinkFailed; }
};
