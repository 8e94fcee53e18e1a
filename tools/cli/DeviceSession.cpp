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
    if (!step.Linked())
        throw NotLinked(step, kManagerWords,
                        step.Result == SessionStep::Kind::Held && Installation.ManagerAccessRefused());
    WithManager([this] { Manager.ReadReaderList(); });
}

void DeviceSession::ConnectK17()
{
    const SessionStep step = K17Connection.Connect();
    // Where the back end cannot tell (Windows), a reader the system refuses this program looks
    // absent, or held.
    const bool notOpened = step.Result == SessionStep::Kind::Absent || step.Result == SessionStep::Kind::Held;
    if (!step.Linked())
        throw NotLinked(step, kK17Words, notOpened && Installation.K17AccessRefused());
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
    return NotLinked(ManagerConnection.Lose(failure), kManagerWords, false);
}

CliFailure DeviceSession::K17Failed(const VeHIDErr& failure)
{
    return NotLinked(K17Connection.Lose(failure), kK17Words, false);
}

CliFailure DeviceSession::NotLinked(const SessionStep& step, const DeviceWords& device, bool refused)
{
    const std::string name(device.Name);
    if (refused)
        return {CliExit::AccessRefused, "the system refuses this program access to the " + name + " (udev rules)"};
    switch (step.Result) {
    case SessionStep::Kind::Absent:
        return {CliExit::Absent, "no " + name + " is attached"};
    case SessionStep::Kind::Held:
        return {CliExit::Busy, "the " + name + " is held by another program"};
    case SessionStep::Kind::Rejected:
        return {CliExit::LinkFailure, "the " + name + " attached fails the checks of its USB descriptors and pipes"};
    case SessionStep::Kind::TwoAttached:
        return {CliExit::TwoAttached,
                std::string("two ") + device.Plural + " are attached; the tool works with one at a time"};
    case SessionStep::Kind::Lost:
    case SessionStep::Kind::StillThere:
    case SessionStep::Kind::Connected:
        break;
    }
    // Lost: no linked step comes here.
    return {CliExit::LinkFailure, "the link to the " + name + " failed (" + step.Failure + ")"};
}
