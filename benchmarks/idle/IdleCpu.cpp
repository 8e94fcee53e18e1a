// What ravuve-config costs while it waits, on the real clock and the real back ends: the
// process's CPU time per poll tick, side by side in one run, for
//   window   an empty Qt window of the same size with the same 250 ms timer (the peer);
//   none     the tool with no device at all;
//   foreign  the tool on a desktop with ordinary HID devices and no K17: a sysfs tree in a
//            temporary directory with the hidraw nodes of six devices (keyboard, mouse,
//            receiver, headset, game pad, UPS), which the K17 listing reads instead of /sys.
// The kinds take turns, round after round, each for a second first (the first K17 step reads
// every node once) and then measured; each kind's figure is the median of its rounds, so that
// the rest of the machine's load weighs on all three alike.
//
//   idle_cpu [ROUNDS] [SECONDS] [window|none|foreign]
//       ROUNDS rounds (default 7) of SECONDS measured per kind (default 4); all three kinds
//       unless one is named (for strace -c)
//
// The platform is Qt's offscreen one unless QT_QPA_PLATFORM says otherwise.

#include "BuildSettings.h"
#include "app/TMainWin.h"
#include "hid/K17Ids.h"
#include "platform/SystemClock.h"
#include "platform/hidapi/HidapiHidPlatform.h"
#include "platform/libusb/LibusbBulkPlatform.h"
#include "support/FakeHidraw.h"
#include "support/Ratios.h"
#include "upgrade/FirmwareCatalogue.h"
#include "upgrade/ui/TUpgradeInfoBx.h"

#include <QApplication>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kDefaultRounds = 7;
constexpr int kDefaultSeconds = 4;
constexpr int kWarmUpMs = 1000;
constexpr int kMsPerSecond = 1000;
constexpr uint16_t kManagerVendorId = RAVUVE_MANAGER_VID_VALUE;
constexpr uint16_t kManagerProductId = RAVUVE_MANAGER_PID_VALUE;

double ProcessCpuUs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// Runs the event loop for the warm-up, then for `seconds`; the CPU time of the second part and
// the ticks in it.
struct Measured {
    double CpuUs = 0;
    int Ticks = 0;
};

Measured RunFor(int seconds, const int& ticks)
{
    QTimer::singleShot(kWarmUpMs, [] { QCoreApplication::exit(0); });
    QApplication::exec();
    const int ticksBefore = ticks;
    const double cpuBefore = ProcessCpuUs();
    QTimer::singleShot(seconds * kMsPerSecond, [] { QCoreApplication::exit(0); });
    QApplication::exec();
    return {ProcessCpuUs() - cpuBefore, ticks - ticksBefore};
}

Measured EmptyWindow(int seconds)
{
    QWidget window;
    window.resize(TMainWin::kWidth, TMainWin::kHeight);
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(TMainWin::kPollIntervalMs);
    int ticks = 0;
    // Off for the tick and on again after it, as the tool's poll timer.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        timer.stop();
        ++ticks;
        timer.start();
    });
    timer.start();
    window.show();
    return RunFor(seconds, ticks);
}

Measured Tool(int seconds, bool foreignNodes)
{
    FakeHidraw sysfs;
    if (foreignNodes)
        sysfs.AddDesktop();
    LibusbBulkPlatform bulk(kManagerVendorId, kManagerProductId);
    HidapiHidPlatform hid(kK17VendorId, kK17ProductId, nullptr, sysfs.Root());
    SystemClock clock;
    FirmwareCatalogue catalogue{{}};
    TMainWin win({bulk, hid, clock, catalogue});
    TUpgradeInfoBx dialog(&win);
    win.SetUpgradeView(dialog);
    int ticks = 0;
    auto* timer = win.findChild<QTimer*>(QStringLiteral("OsdpTimer"));
    QObject::connect(timer, &QTimer::timeout, [&ticks] { ++ticks; });
    win.show();
    return RunFor(seconds, ticks);
}

}  // namespace

int main(int argc, char* argv[])
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRounds;
    const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : kDefaultSeconds;
    const std::string only = argc > 3 ? argv[3] : "";
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    const std::map<std::string, std::function<Measured()>> kinds = {
        {"window", [seconds] { return EmptyWindow(seconds); }},
        {"none", [seconds] { return Tool(seconds, false); }},
        {"foreign", [seconds] { return Tool(seconds, true); }},
    };
    const char* const order[] = {"window", "none", "foreign"};
    std::map<std::string, std::vector<double>> perTick;
    for (int round = 0; round < rounds; ++round) {
        for (const char* name : order) {
            if (!only.empty() && only != name)
                continue;
            const Measured measured = kinds.at(name)();
            perTick[name].push_back(measured.CpuUs / std::max(measured.Ticks, 1));
        }
    }

    std::printf("idle CPU, %d rounds of %d s per kind, platform %s\n", rounds, seconds,
                qgetenv("QT_QPA_PLATFORM").constData());
    std::printf("%-8s %14s %10s %10s\n", "kind", "median us/tick", "min", "max");
    std::map<std::string, double> median;
    for (const char* name : order) {
        auto& values = perTick[name];
        if (values.empty())
            continue;
        std::sort(values.begin(), values.end());
        median[name] = values[values.size() / 2];
        std::printf("%-8s %14.1f %10.1f %10.1f\n", name, median[name], values.front(), values.back());
    }
    if (median.count("window") && median.count("none"))
        Ratios::Set("the tool without devices / an empty window (us/tick)", median["none"], median["window"],
                    "an empty Qt window with the same timer");
    if (median.count("none") && median.count("foreign"))
        Ratios::Set("the tool with foreign HID nodes / without (us/tick)", median["foreign"], median["none"],
                    "the tool with no device at all");
    Ratios::Print();
    return 0;
}
