#pragma once

// What the idle benchmarks share: the process's CPU time, the window as ravuve-config builds
// it on given back ends with its poll ticks counted, and the event loop's run that measures a
// window after its warm-up.

#include "app/TMainWin.h"
#include "platform/SystemClock.h"
#include "upgrade/FirmwareCatalogue.h"
#include "upgrade/ui/TUpgradeInfoBx.h"

#include <QApplication>
#include <QTimer>

#include <time.h>

#include <functional>

inline double ProcessCpuUs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// The CPU time of a measured part and the poll ticks in it.
struct IdleMeasured {
    double CpuUs = 0;
    int Ticks = 0;
};

// A warm-up lasts its time and its ticks, whichever is longer: the window's first paint and
// its first K17 step come before the measured part, however slowly the process runs (under
// callgrind too).
struct IdleWarmUp {
    int Ms = 0;
    int Ticks = 0;
};

// Runs the event loop for the warm-up, then for `seconds`, while `ticks` counts the poll
// ticks. `bracket`, when given, is called with true right before the measured part and with
// false right after it.
inline IdleMeasured RunIdle(int seconds, const int& ticks, IdleWarmUp warmUp,
                            const std::function<void(bool)>& bracket = {})
{
    constexpr int kMsPerSecond = 1000;
    QTimer::singleShot(warmUp.Ms, [] { QCoreApplication::exit(0); });
    QApplication::exec();
    while (ticks < warmUp.Ticks)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const int ticksBefore = ticks;
    const double cpuBefore = ProcessCpuUs();
    if (bracket)
        bracket(true);
    QTimer::singleShot(seconds * kMsPerSecond, [] { QCoreApplication::exit(0); });
    QApplication::exec();
    if (bracket)
        bracket(false);
    return {ProcessCpuUs() - cpuBefore, ticks - ticksBefore};
}

// The window on `bulk` and `hid` with no firmware image and its upgrade view, shown, its poll
// ticks counted in Ticks.
struct CountedToolWindow {
    CountedToolWindow(BulkPlatform& bulk, HidPlatform& hid) : Window({bulk, hid, Clock, Catalogue}), Dialog(&Window)
    {
        Window.SetUpgradeView(Dialog);
        auto* timer = Window.findChild<QTimer*>(QStringLiteral("OsdpTimer"));
        QObject::connect(timer, &QTimer::timeout, [this] { ++Ticks; });
        Window.show();
    }
    CountedToolWindow(const CountedToolWindow&) = delete;
    CountedToolWindow& operator=(const CountedToolWindow&) = delete;

    SystemClock Clock;
    FirmwareCatalogue Catalogue{{}};
    TMainWin Window;
    TUpgradeInfoBx Dialog;
    int Ticks = 0;
};
