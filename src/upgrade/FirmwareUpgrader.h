#pragma once

#include "device/DevIdent.h"
#include "upgrade/UpgradeOutcome.h"

#include <cstdint>
#include <optional>
#include <string>

class Clock;
class FirmwareCatalogue;
class OsdpManager;
class UpgradeProgressView;
class VeHID;

// The three upgrade procedures and the pass over all readers. Each decides from the catalogue
// and the device's reported version whether anything is to be done, shows its progress on
// the view, catches every failure of its own transfer, and returns what happened. A failed
// attempt is told to the view at the moment it fails, while the view is still shown and before
// the device's link is closed; what the operator is shown of it is the view's matter.
class FirmwareUpgrader {
public:
    FirmwareUpgrader(UpgradeProgressView& view, FirmwareCatalogue& catalogue, Clock& clock);

    // Completed only when an upgrade ran and completed. After any attempt the link is closed
    // and Ident zeroed; without a newer image nothing is shown and the link is untouched.
    // When the exchange of the final table entry fails on the link (a refusal is no such
    // failure), the device may have taken the entry and restarted before its reply came: during
    // the restart's wind-down the device is looked for again and asked its identity, and the
    // same device running the new version completes the upgrade (the image kept).
    UpgradeOutcome UpgradeManager(OsdpManager& manager, const std::string& deviceLabel);
    // The same for the K17; a reader whose identity record came short has no known version and
    // is offered nothing (VersionUnknown).
    UpgradeOutcome UpgradeK17(VeHID& reader, const std::string& deviceLabel);
    // DealtWith when the reader needs nothing or an attempt came to an end; NotOnline when it
    // needs an upgrade and is not online, LinkFailed when the link failed. An index outside the
    // reader table is no reader, so none online: NotOnline, nothing shown.
    UpgradeOutcome UpgradeReader(OsdpManager& manager, int index);
    // True when UpgradeReader dealt with every listed reader.
    bool UpgradeAllReaders(OsdpManager& manager);

private:
    // Device label, new version, bar at 0; shown, shifted the first time, painted at once.
    void ShowDialog(const std::string& deviceLabel, const uint8_t* image);
    // The second half of the bar in 2-point steps, 100 ms apiece, while the device restarts.
    void AwaitRestart();
    // The same steps and pauses, the device looked for at each step until it answers; the
    // identity it answered with, if it did.
    template <typename Link>
    std::optional<DevIdent> AwaitRestartOf(Link& link);
    // The image barred for the run, and the view told.
    void FailUpgrade(const uint8_t* image, const UpgradeOutcome& outcome);
    // The manager's and the K17's upgrade, over the link of either (OsdpManager or VeHID).
    template <typename Link>
    UpgradeOutcome UpgradeOverLink(Link& link, const std::string& deviceLabel);

    UpgradeProgressView& View;
    FirmwareCatalogue& Catalogue;
    Clock& Time;
};
