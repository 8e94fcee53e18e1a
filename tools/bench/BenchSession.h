#pragma once

#include "BenchControlWin.h"
#include "sim/installation/BenchInstallation.h"
#include "app/TMainWin.h"
#include "upgrade/ui/TUpgradeInfoBx.h"

class Clock;
class FirmwareCatalogue;

// ravuve-bench as a whole: the simulated installation in its starting scenario, the tool's
// unchanged main window and upgrade dialog on it, and the control window. The clock and the
// catalogue must outlive the session; on a virtual clock the session runs in tests, with the
// window's timer left to the test.
class BenchSession {
public:
    BenchSession(Clock& clock, FirmwareCatalogue& catalogue);
    BenchSession(const BenchSession&) = delete;
    BenchSession& operator=(const BenchSession&) = delete;

    // Shows both windows within the primary screen's available area (see BenchPlacement).
    void Show();

    // Declared in this order: everything the window's links call into outlives the window.
    BenchInstallation Installation;
    TMainWin MainWin;
    TUpgradeInfoBx UpgradeInfoBx;
    BenchControlWin Control;
};
