#include "session/ManagerSession.h"

#include "link/OsdpManager.h"
#include "link/UsbGuid.h"
#include "link/WUsbErr.h"
#include "upgrade/FirmwareUpgrader.h"

#include <algorithm>
#include <span>

ManagerSession::ManagerSession(OsdpManager& manager, BulkPlatform& bulk, TraceSet& trace, Clock& clock)
    : Manager(manager), Bulk(bulk), Trace(trace), Time(clock)
{
}

SessionStep ManagerSession::Connect()
{
    if (Manager.HasUsbHandle())
        return {SessionStep::Kind::StillThere};
    if (!Manager.Link()) {
        // No manager, or none usable: the next second manager starts a new episode.
        TwoAttachedAnnounced = false;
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
        const bool announce = !TwoAttachedAnnounced;
        TwoAttachedAnnounced = true;
        probe.CloseManager();
        Manager.CloseManager();
        return {SessionStep::Kind::TwoAttached, announce};
    }
    TwoAttachedAnnounced = false;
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
    return {SessionStep::Kind::Lost, false, FormatWUsbErr(failure)};
}

UpgradeOutcome ManagerSession::OfferUpgrade(FirmwareUpgrader* upgrader)
{
    return upgrader != nullptr ? upgrader->UpgradeManager(Manager, kUpgradeLabel) : UpgradeOutcome{};
}

bool ManagerSession::GiveUnaddressedReadersAddressZero()
{
    bool found = false;
    const std::span<const ReaderEntry> listed = Manager.ListedReaders();
    for (size_t i = 0; i < listed.size(); ++i) {
        if (listed[i].Address() != kUnaddressed)
            continue;
        Manager.SetReaderAddress(static_cast<int>(i), 0);
        found = true;
    }
    return found;
}

bool ManagerSession::AnyUnaddressed() const
{
    const std::span<const ReaderEntry> listed = Manager.ListedReaders();
    return std::any_of(listed.begin(), listed.end(),
                       [](const ReaderEntry& entry) { return entry.Address() == kUnaddressed; });
}

ManagerSession::ReaderPass ManagerSession::OfferReaderUpgrades(FirmwareUpgrader* upgrader)
{
    // A reader without an address cannot take its upgrade: the pass waits until the list
    // shows every reader addressed.
    if (GiveUnaddressedReadersAddressZero())
        return ReaderPass::AddressesGiven;
    if (upgrader == nullptr || upgrader->UpgradeAllReaders(Manager))
        return ReaderPass::AllDealtWith;
    return ReaderPass::SomeLeft;
}
