#include "DeviceSession.h"

#include "CliInstallation.h"
#include "clock/Clock.h"
#include "hid/K17Ids.h"
#include "link/UsbGuid.h"

DeviceSession::DeviceSession(CliInstallation& installation, TraceSet& trace)
    : Installation(installation),
      Manager(ManagerInterfaceGuid(), trace, installation.Bulk(), installation.Time()),
      K17(kK17VendorId, kK17ProductId, trace, installation.Hid()),
      ManagerConnection(Manager, installation.Bulk(), trace, installation.Time(), installation.Rules()),
      K17Connection(K17, installation.Hid(), trace)
{
}

void DeviceSession::ConnectManager()
{
    const SessionStep step = ManagerConnection.Connect();
    switch (step.Result) {
    case SessionStep::Kind::StillThere:
    case SessionStep::Kind::Connected:
        break;
    case SessionStep::Kind::Absent:
        throw CliFailure{CliExit::Absent, "no RaVUVE Manager is attached"};
    case SessionStep::Kind::Held:
        if (Installation.ManagerAccessRefused())
            throw CliFailure{CliExit::AccessRefused,
                             "the system refuses this program access to the RaVUVE Manager (udev rules)"};
        throw CliFailure{CliExit::Busy, "the RaVUVE Manager is held by another program"};
    case SessionStep::Kind::Rejected:
        throw CliFailure{CliExit::LinkFailure, "the RaVUVE Manager attached fails the checks of its USB "
                                               "descriptors and pipes"};
    case SessionStep::Kind::TwoAttached:
        throw CliFailure{CliExit::TwoAttached, "two RaVUVE Managers are attached; the tool works with one at a time"};
    case SessionStep::Kind::Lost:
        throw ManagerLost(step);
    }
    WithManager([this] { Manager.ReadReaderList(); });
}

void DeviceSession::ConnectK17()
{
    const SessionStep step = K17Connection.Connect();
    switch (step.Result) {
    case SessionStep::Kind::StillThere:
    case SessionStep::Kind::Connected:
        return;
    case SessionStep::Kind::Absent:
    case SessionStep::Kind::Held:
    case SessionStep::Kind::Rejected:
        break;
    case SessionStep::Kind::TwoAttached:
        throw CliFailure{CliExit::TwoAttached, "two VE-K17 readers are attached; the tool works with one at a time"};
    case SessionStep::Kind::Lost:
        throw K17Lost(step);
    }
    if (Installation.K17AccessRefused())
        throw CliFailure{CliExit::AccessRefused, "the system refuses this program access to the VE-K17 (udev rules)"};
    if (step.Result == SessionStep::Kind::Held)
        throw CliFailure{CliExit::Busy, "the VE-K17 is held by another program"};
    throw CliFailure{CliExit::Absent, "no VE-K17 is attached"};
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

CliFailure DeviceSession::ManagerFailed(const WUsbErr& failure) { return ManagerLost(ManagerConnection.Lose(failure)); }

CliFailure DeviceSession::K17Failed(const VeHIDErr& failure) { return K17Lost(K17Connection.Lose(failure)); }

CliFailure DeviceSession::ManagerLost(const SessionStep& step)
{
    return {CliExit::LinkFailure, "the link to the RaVUVE Manager failed (" + step.Failure + ")"};
}

CliFailure DeviceSession::K17Lost(const SessionStep& step)
{
    return {CliExit::LinkFailure, "the link to the VE-K17 failed (" + step.Failure + ")"};
}
