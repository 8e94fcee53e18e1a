#pragma once

#include "session/SessionStep.h"
#include "upgrade/UpgradeOutcome.h"

class FirmwareUpgrader;
class HidPlatform;
class TraceSet;
class VeK17;
struct VeHIDErr;

// The rules for finding and keeping the VE-K17, the same for the window's K17 step and for
// ravuve-cli: the link, the probe for a second reader, its identity, the upgrade offer, and
// what a link failure does. The session works on the caller's reader object.
class K17Session {
public:
    // The K17's device label: its upgrade's, and the K17 tab's before the reader's number.
    static constexpr const char* kDeviceLabel = "Czytnik klawiaturowy VE-K17";

    // The probe for a second reader is built as `reader` is: its vendor and product IDs, on
    // `hid` and `trace`.
    K17Session(VeK17& reader, HidPlatform& hid, TraceSet& trace);
    K17Session(const K17Session&) = delete;
    K17Session& operator=(const K17Session&) = delete;

    // A reader already open is asked its identity, which proves it is still there (StillThere,
    // or Lost). Otherwise it is opened (Absent or Held when it cannot be), a probe opens
    // whatever the reader does not hold (TwoAttached: both closed, Announce while
    // OneK17MsgArmed), and the one reader is identified (Connected, or Lost).
    SessionStep Connect();
    // What every link failure on the reader does: traced and the reader closed, so that the
    // next Connect starts again from no reader.
    SessionStep Lose(const VeHIDErr& failure);

    // The K17's firmware offer, right after Connect: the upgrade closes the reader after any
    // attempt. Without upgrade procedures nothing is offered: NoImage.
    UpgradeOutcome OfferUpgrade(FirmwareUpgrader* upgrader);

private:
    // Identifies the reader: StillThere as `linked`, or Lost.
    SessionStep Identify(SessionStep::Kind linked);

    VeK17& Reader;
    HidPlatform& Hid;
    TraceSet& Trace;
    // The box about a second reader may be shown: set when a step finds no reader or exactly
    // one, cleared by a step that finds two.
    bool OneK17MsgArmed = true;
};
