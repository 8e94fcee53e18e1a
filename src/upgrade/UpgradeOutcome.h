#pragma once

#include <string>

// How the last upgrade procedure ended, for a caller that reports more than the error box
// does. The procedures' results and boxes stay as they are; this only adds the detail.
struct UpgradeOutcome {
    enum class Kind {
        NotNeeded,   // no image for the device, or the image is not newer: nothing was sent
        Completed,   // the device took the image
        Refused,     // the device answered a status other than 0 to the header, a block or its entry
        LinkFailed,  // the link failed during the transfer
        NotOnline,   // a bus reader that needs the image is not online: nothing was sent
    };

    Kind Result = Kind::NotNeeded;
    // For Refused and LinkFailed: the step and the link's catalogue text of the failure, for
    // example "block 5: Brak ACK., rozk: Y". Empty otherwise.
    std::string Reason;
    // Set when the reply to the final table entry was lost and the device was then found
    // running the new version: the upgrade completed although its last exchange failed.
    bool LastReplyLost = false;
};
