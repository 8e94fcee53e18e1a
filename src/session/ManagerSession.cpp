#include "session/ManagerSession.h"

#include "link/OsdpManager.h"
#include "link/UsbGuid.h"
#include "link/WUsbErr.h"
#include "upgrade/FirmwareUpgrader.h"

#include <span>

ManagerSession::ManagerSession(OsdpManager& manager, BulkPlatform& bulk, TraceSet& trace, Clock& clock,
                               const SessionRules& rules)
    : Manager(manager), Bulk(bulk), Trace(trace), Time(clock), Rules(rules)
{
}

SessionStep ManagerSession::Connect()
{
    if (Manager.HasUsbHandle())
        return {SessionStep::Kind::StillThere};
    if (!Manager.Link()) {
        // No manager, or none usable: the next second manager starts a new episode.
        OneManagerMsgArmed = true;
        switch (Manager.LastLinkResult()) {
        case WUsbBulkD::LinkResult::Refused:
            return {SessionStep::Kind::Held};
        case WUsbBulkD::LinkResult::Rejected:
            return {SessionStep::Kind::Rejected};
        case WUsbBulkD::LinkResult::NoDevice:
        case WUsbBulkD::LinkResult::Open:
            break;
        }
        return {SessionStep::Kind::Absent};
    }
    // Manager holds the first manager, so the probe can open only a second one. It lives for
    // this step.
    OsdpManager probe(ManagerInterfaceGuid(), Trace, Bulk, Time);
    if (probe.Link()) {
        probe.CloseManager();
        Manager.CloseManager();
        return SessionStep::SecondAttached(OneManagerMsgArmed);
    }
    OneManagerMsgArmed = true;
    try {
        Manager.StartConnection();
    } catch (const WUsbErr& failure) {
        return Lose(failure);
    }
    return {SessionStep::Kind::Connected};
}

SessionStep ManagerSession::Lose(const WUsbErr& failure)
{
    Manager.TraceFailure(failure);
    Manager.CloseManager();
    return SessionStep::LinkLost(FormatWUsbErr(failure));
}

UpgradeOutcome ManagerSession::OfferUpgrade(FirmwareUpgrader* upgrader)
{
    return upgrader != nullptr ? upgrader->UpgradeManager(Manager, kDeviceLabel) : UpgradeOutcome{};
}

bool ManagerSession::ReadersReadyForUpgrade()
{
    // A reader without an address cannot take its upgrade.
    bool ready = true;
    const std::span<const ReaderEntry> listed = Manager.ListedReaders();
    for (size_t i = 0; i < listed.size(); ++i) {
        if (listed[i].Address() != kUnaddressed)
            continue;
        Manager.SetReaderAddress(static_cast<int>(i), Rules.AddressForUnaddressed);
        ready = false;
    }
    return ready;
}

ManagerSession::ReaderPass ManagerSession::OfferReaderUpgrades(FirmwareUpgrader* upgrader)
{
    if (!ReadersReadyForUpgrade())
        return ReaderPass::AddressesGiven;
    if (upgrader == nullptr || upgrader->UpgradeAllReaders(Manager))
        return ReaderPass::AllDealtWith;
    return ReaderPass::SomeLeft;
}
