#pragma once

#include "CliInstallation.h"
#include "trace/TracedBulkPlatform.h"
#include "trace/TracedHidPlatform.h"

// An installation whose devices are seen through the trace: the back ends of `installation`
// with what they show of the devices (listed, gone, descriptors, attributes) told to `trace`.
class TracedInstallation : public CliInstallation {
public:
    // Both must outlive this installation.
    TracedInstallation(CliInstallation& installation, DeviceTrace& trace)
        : Installation(installation),
          TracedBulk(installation.Bulk(), trace),
          TracedHid(installation.Hid(), trace)
    {
    }

    BulkPlatform& Bulk() override { return TracedBulk; }
    HidPlatform& Hid() override { return TracedHid; }
    Clock& Time() override { return Installation.Time(); }
    FirmwareCatalogue& Firmware() override { return Installation.Firmware(); }
    bool ManagerAccessRefused() const override { return Installation.ManagerAccessRefused(); }
    bool K17AccessRefused() const override { return Installation.K17AccessRefused(); }
    const SessionRules& Rules() const override { return Installation.Rules(); }

private:
    CliInstallation& Installation;
    TracedBulkPlatform TracedBulk;
    TracedHidPlatform TracedHid;
};
