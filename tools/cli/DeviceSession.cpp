#include "DeviceSession.h"

#include "CliInstallation.h"
#include "clock/Clock.h"
#include "hid/K17Ids.h"
#include "link/UsbGuid.h"

DeviceSession::DeviceSession(CliInstallation& installation, TraceSet& trace)
    : Installation(installation),
      Manager(ManagerInterfaceGuid(), trace, installation.Bulk(), installation.Time()),
      K17(kK17VendorId, kK17ProductId, trace, installation.Hid()),
      Trace(trace)
{
}

void DeviceSession::ConnectManager()
{
    if (!Manager.Link()) {
        switch (Manager.LastLinkResult()) {
        case WUsbBulkD::LinkResult::Refused:
            if (Installation.ManagerAccessRefused())
                throw CliFailure{CliExit::AccessRefused,
                                 "the system refuses this program access to the RaVUVE Manager (udev rules)"};
            throw CliFailure{CliExit::Busy, "the RaVUVE Manager is held by another program"};
        case WUsbBulkD::LinkResult::Rejected:
            throw CliFailure{CliExit::LinkFailure, "the RaVUVE Manager attached fails the checks of its USB "
                                                   "descriptors and pipes"};
        case WUsbBulkD::LinkResult::NoDevice:
        case WUsbBulkD::LinkResult::Open:
            break;
        }
        throw CliFailure{CliExit::Absent, "no RaVUVE Manager is attached"};
    }
    OsdpManager probe(ManagerInterfaceGuid(), Trace, Installation.Bulk(), Installation.Time());
    if (probe.Link()) {
        probe.CloseManager();
        Manager.CloseManager();
        throw CliFailure{CliExit::TwoAttached, "two RaVUVE Managers are attached; the tool works with one at a time"};
    }
    WithManager([this] {
        Manager.StartConnection();
        Manager.ReadReaderList();
    });
}

void DeviceSession::ConnectK17()
{
    if (!K17.Open()) {
        if (Installation.K17AccessRefused())
            throw CliFailure{CliExit::AccessRefused, "the system refuses this program access to the VE-K17 (udev rules)"};
        if (K17.LastOpenResult() == VeHID::OpenResult::Held)
            throw CliFailure{CliExit::Busy, "the VE-K17 is held by another program"};
        throw CliFailure{CliExit::Absent, "no VE-K17 is attached"};
    }
    VeK17 probe(K17.Vendor(), K17.Product(), Trace, Installation.Hid());
    if (probe.Open()) {
        probe.Close();
        K17.Close();
        throw CliFailure{CliExit::TwoAttached, "two VE-K17 readers are attached; the tool works with one at a time"};
    }
    WithK17([this] { K17.Identify(); });
}

void DeviceSession::ReconnectManager() { Retry([this] { ConnectManager(); }); }

void DeviceSession::ReconnectK17() { Retry([this] { ConnectK17(); }); }

void DeviceSession::Retry(const std::function<void()>& connect)
{
    const uint64_t start = NowMs();
    for (;;) {
        try {
            connect();
            return;
        } catch (const CliFailure& failure) {
            const bool restarting = failure.Exit == CliExit::Absent || failure.Exit == CliExit::LinkFailure;
            if (!restarting || NowMs() - start >= kRestartMs)
                throw;
        }
        Sleep(kPollIntervalMs);
    }
}

bool DeviceSession::ReadListUntil(const std::function<bool()>& holds, uint32_t windowMs)
{
    const uint64_t start = NowMs();
    for (;;) {
        WithManager([this] { Manager.ReadReaderList(); });
        if (holds())
            return true;
        if (NowMs() - start >= windowMs)
            return false;
        Sleep(kPollIntervalMs);
    }
}

uint64_t DeviceSession::NowMs() { return UnixMsOfFileTime(Installation.Time().FileTimeUtc()); }

void DeviceSession::Sleep(uint32_t ms) { Installation.Time().Sleep(ms); }

CliFailure DeviceSession::ManagerFailed(const WUsbErr& failure)
{
    Manager.TraceFailure(failure);
    Manager.CloseManager();
    return {CliExit::LinkFailure, "the link to the RaVUVE Manager failed (" + FormatWUsbErr(failure) + ")"};
}

CliFailure DeviceSession::K17Failed(const VeHIDErr& failure)
{
    K17.TraceFailure(failure);
    K17.Close();
    return {CliExit::LinkFailure, "the link to the VE-K17 failed (" + FormatVeHIDErr(failure) + ")"};
}
