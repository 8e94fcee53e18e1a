#pragma once

#include "session/SessionRules.h"
#include "session/SessionStep.h"
#include "upgrade/UpgradeOutcome.h"

#include <cstdint>

class BulkPlatform;
class Clock;
class FirmwareUpgrader;
class OsdpManager;
class TraceSet;
struct WUsbErr;

// The rules for finding and keeping the RaVUVE Manager, the same for the window's poll and for
// ravuve-cli: the link, the probe for a second manager, the connection set-up, the upgrade
// offer, the addresses readers must have before their upgrade, and what a link failure does.
// The session holds no device of its own: it works on the caller's manager object.
class ManagerSession {
public:
    // The manager's device label: its upgrade's, and the readers tab's before its number.
    static constexpr const char* kDeviceLabel = "RaVUVE Manager";
    // A reader reporting this address has none; it is given the rules' address (0) before any
    // reader upgrade.
    static constexpr uint8_t kUnaddressed = 0xFF;

    // The probe for a second manager is built as `manager` is: the manager's interface GUID, on
    // `bulk`, `trace` and `clock`.
    ManagerSession(OsdpManager& manager, BulkPlatform& bulk, TraceSet& trace, Clock& clock,
                   const SessionRules& rules = {});
    ManagerSession(const ManagerSession&) = delete;
    ManagerSession& operator=(const ManagerSession&) = delete;

    // A link already open: StillThere, nothing sent. Otherwise the manager is opened (Absent,
    // Held or Rejected when it cannot be), a probe object opens whatever the manager does not
    // hold (TwoAttached: both closed, Announce while OneManagerMsgArmed), and the one
    // manager is set up: 'M', 'n', the local reader table emptied, 't' (Connected). A set-up
    // that fails on the link is Lost, as Lose.
    SessionStep Connect();
    // What every link failure on the manager does, wherever it comes: traced, the link closed
    // and the identity zeroed, so that the next Connect starts again from no manager.
    SessionStep Lose(const WUsbErr& failure);

    // The manager's firmware offer, right after Connect: the upgrade closes the link after any
    // attempt, and the next Connect finds the manager again. Without upgrade procedures (the
    // window before it has its dialog) nothing is offered: NoImage.
    UpgradeOutcome OfferUpgrade(FirmwareUpgrader* upgrader);
    // No reader is upgraded while a listed reader reports kUnaddressed: each that does is given
    // the rules' address (0), its reply ignored. True when none did, so that the readers may be
    // upgraded now; false when addresses were given, and no reader is to be upgraded before a
    // later list read shows every reader addressed. Throws WUsbErr.
    bool ReadersReadyForUpgrade();

    // How the reader firmware pass went.
    enum class ReaderPass {
        AddressesGiven,  // readers at kUnaddressed were given the rules' address: none upgraded yet
        AllDealtWith,    // every listed reader is up to date, upgraded, or refused its image
        SomeLeft,        // a reader that needs an upgrade was not dealt with (offline, link failed)
    };
    // The pass over every listed reader, once ReadersReadyForUpgrade; without upgrade
    // procedures there is nothing to offer (AllDealtWith). Throws WUsbErr from the address step.
    ReaderPass OfferReaderUpgrades(FirmwareUpgrader* upgrader);

private:
    OsdpManager& Manager;
    BulkPlatform& Bulk;
    TraceSet& Trace;
    Clock& Time;
    const SessionRules Rules;
    // The box about a second manager may be shown: set when a step finds no manager or exactly
    // one, cleared by a step that finds two.
    bool OneManagerMsgArmed = true;
};
