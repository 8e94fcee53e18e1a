#pragma once

#include "sim/installation/BenchInstallation.h"
#include "platform/SystemClock.h"
#include "session/SessionRules.h"
#include "upgrade/FirmwareCatalogue.h"

#include <memory>

class BulkPlatform;
class Clock;
class HidPlatform;

// What ravuve-cli's commands run on: the device back ends, the clock, the firmware images they
// may offer, and the settings of the rules the devices are found and kept by. Outlives every
// command run on it.
class CliInstallation {
public:
    virtual ~CliInstallation() = default;

    virtual BulkPlatform& Bulk() = 0;
    virtual HidPlatform& Hid() = 0;
    virtual Clock& Time() = 0;
    virtual FirmwareCatalogue& Firmware() = 0;
    // Whether the system has refused this program access to a device that is there (the back
    // end told so). False where a back end cannot tell.
    virtual bool ManagerAccessRefused() const { return false; }
    virtual bool K17AccessRefused() const { return false; }
    // The product's, unless the installation is set up with others.
    virtual const SessionRules& Rules() const;
};

// The real back ends chosen by the build, on the machine's clock, with the images this build
// carries for the real devices (the maker's, none by default) and never a stand-in.
class RealInstallation : public CliInstallation {
public:
    RealInstallation();

    BulkPlatform& Bulk() override { return *BulkBackEnd; }
    HidPlatform& Hid() override { return *HidBackEnd; }
    Clock& Time() override { return SystemTime; }
    FirmwareCatalogue& Firmware() override { return StoredFirmware(); }
    bool ManagerAccessRefused() const override { return ManagerRefused; }
    bool K17AccessRefused() const override { return K17Refused; }

private:
    bool ManagerRefused = false;
    bool K17Refused = false;
    SystemClock SystemTime;
    std::unique_ptr<BulkPlatform> BulkBackEnd;
    std::unique_ptr<HidPlatform> HidBackEnd;
};

// ravuve-bench's simulated installation in its starting scene (one manager with six bus
// devices, one VE-K17), on the given clock, with the stand-in images the simulated devices
// accept, under the given rules. Tests reach the devices through Bench().
class SimulatedInstallation : public CliInstallation {
public:
    explicit SimulatedInstallation(Clock& clock, const SessionRules& rules = {});

    BulkPlatform& Bulk() override { return Devices.Bulk(); }
    HidPlatform& Hid() override { return Devices.Hid(); }
    Clock& Time() override { return SimulatedTime; }
    FirmwareCatalogue& Firmware() override { return StandIns; }
    const SessionRules& Rules() const override { return SimulatedRules; }
    BenchInstallation& Bench() { return Devices; }

private:
    SessionRules SimulatedRules;
    Clock& SimulatedTime;
    BenchInstallation Devices;
    FirmwareCatalogue StandIns;
};
