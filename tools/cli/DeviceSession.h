#pragma once

#include "CliExit.h"
#include "hid/VeHIDErr.h"
#include "hid/VeK17.h"
#include "link/OsdpManager.h"
#include "link/WUsbErr.h"
#include "session/K17Session.h"
#include "session/ManagerSession.h"

#include <cstdint>
#include <functional>

class CliInstallation;
class TraceSet;

// The device objects of one command, found and kept by the sessions the window uses
// (ManagerSession, K17Session), whose steps become exit codes here. Every exchange runs under
// the link's own time-outs and resend; a link failure closes the link, leaves its reason in the
// trace, and becomes a CliFailure.
class DeviceSession {
public:
    // The window's poll interval: a command that waits for a device asks it no faster.
    static constexpr uint32_t kPollIntervalMs = 250;
    // How long a setting the device accepted may take to show in the manager's list.
    static constexpr uint32_t kReadBackMs = 5000;
    // How long a device may take to come back after a firmware upgrade; the upgrade itself
    // already waits 2.6 seconds for the restart.
    static constexpr uint32_t kRestartMs = 15000;

    static constexpr const char* kManagerName = ManagerSession::kDeviceLabel;
    static constexpr const char* kK17Name = "VE-K17";

    DeviceSession(CliInstallation& installation, TraceSet& trace);

    // Opens the one manager attached, runs the set-up and reads the reader list.
    // Throws CliFailure: absent, busy, access refused, two attached, link failure.
    void ConnectManager();
    // Opens the one VE-K17 attached and identifies it. Throws as ConnectManager; a VE-K17 that
    // another program holds counts as absent where the back end cannot tell (Windows).
    void ConnectK17();
    // After an upgrade: tries the connection again every poll interval until the device is
    // back, for at most kRestartMs; then throws the last failure.
    void ReconnectManager();
    void ReconnectK17();

    // Runs exchanges on a link: its failure becomes a CliFailure (link failure), the link closed.
    template <class Exchanges>
    auto WithManager(Exchanges exchanges) -> decltype(exchanges())
    {
        return Guarded<WUsbErr>(exchanges, &DeviceSession::ManagerFailed);
    }
    template <class Exchanges>
    auto WithK17(Exchanges exchanges) -> decltype(exchanges())
    {
        return Guarded<VeHIDErr>(exchanges, &DeviceSession::K17Failed);
    }

    // Reads the reader list every poll interval until `holds` is true, for at most `windowMs`;
    // true when it came to hold.
    bool ReadListUntil(const std::function<bool()>& holds, uint32_t windowMs = kReadBackMs);
    // Milliseconds on the installation's clock.
    uint64_t NowMs();
    void Sleep(uint32_t ms);

    CliInstallation& Installation;
    OsdpManager Manager;
    VeK17 K17;
    ManagerSession ManagerConnection;
    K17Session K17Connection;

private:
    template <class LinkFailure, class Exchanges>
    auto Guarded(Exchanges& exchanges, CliFailure (DeviceSession::*failed)(const LinkFailure&)) -> decltype(exchanges())
    {
        try {
            return exchanges();
        } catch (const LinkFailure& failure) {
            throw (this->*failed)(failure);
        }
    }
    // How the exits name a device: "RaVUVE Manager", "two RaVUVE Managers".
    struct DeviceWords {
        const char* Name;
        const char* Plural;
    };
    static constexpr DeviceWords kManagerWords{kManagerName, "RaVUVE Managers"};
    static constexpr DeviceWords kK17Words{kK17Name, "VE-K17 readers"};

    CliFailure ManagerFailed(const WUsbErr& failure);
    CliFailure K17Failed(const VeHIDErr& failure);
    // The exit of a step that left no device linked, the same for both devices; `refused`: the
    // system refuses this program access to the device that is there.
    static CliFailure NotLinked(const SessionStep& step, const DeviceWords& device, bool refused);
    // Tries `connect` until it succeeds or `windowMs` has passed; a device still absent, or
    // failing as it comes up, is tried again.
    void Retry(const std::function<void()>& connect);
};
