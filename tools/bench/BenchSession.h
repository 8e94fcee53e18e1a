#pragma once

#include "BenchControlWin.h"
#include "BenchInstallation.h"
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
    // The control window's distance from the main window, and the least width it is given.
    static constexpr int kWindowGap = 8;
    static constexpr int kControlMinWidth = 560;

    BenchSession(Clock& clock, FirmwareCatalogue& catalogue);
    BenchSession(const BenchSession&) = delete;
    BenchSession& operator=(const BenchSession&) = delete;

    // Shows the main window at the left of the screen and the control window beside it.
    void Show();

    // Declared in this order: everything the window's links call into outlives the window.
    BenchInstallation Installation;
    TMainWin MainWin;
    TUpgradeInfoBx UpgradeInfoBx;
    BenchControlWin Control;
};
