// A manager upgrade on the real clock, the tool's own way and in ravuve-bench, side by side:
// the wall time of the poll tick that connects and upgrades, over the time the devices and the
// procedure's own pauses take in it (every such wait is a sleep on the clock, so the time slept
// is the devices' time). After the runs the median of the upgrades' ratios is printed, which
// the rest of the machine's load moves least; what lies above 1 is host work: framing and CRC,
// the progress dialog, and in the bench its recording, its traffic view and its control window.
//
// The tool runs on a simulated manager paced as the bench paces its own (a USB round trip of
// about a millisecond), with as many readers on its bus as the bench starts with, without the
// bench's recording platforms or control window.

#include "sim/installation/BenchInstallation.h"
#include "BenchSession.h"
#include "sim/installation/StartingScenario.h"
#include "app/TMainWin.h"
#include "platform/SystemClock.h"
#include "sim/hid/SimHidBus.h"
#include "sim/usb/SimManager.h"
#include "sim/usb/SimReader.h"
#include "sim/usb/SimUsbBus.h"
#include "support/FullBus.h"
#include "support/Ratios.h"
#include "support/WindowBenchmarkMain.h"
#include "upgrade/EmbeddedFirmware.h"
#include "upgrade/FirmwareCatalogue.h"
#include "upgrade/ui/TUpgradeInfoBx.h"

#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using Steady = std::chrono::steady_clock;

// The machine's clock, keeping count of the time spent asleep on it.
class SleepTimingClock : public SystemClock {
public:
    void Sleep(uint32_t ms) override
    {
        const auto start = Steady::now();
        SystemClock::Sleep(ms);
        Slept += Steady::now() - start;
    }
    Steady::duration Slept{};
};

// The bench's first manager: type 63, whose stand-in image is version 2.
const DevIdent kManagerIdent{0x1201, 0x003F, 2, 576};

// The window at its design size, as a desktop's screen shows it, whatever the offscreen one.
void ShowWhole(TMainWin& win) { win.resize(win.maximumSize()); }

// The tool on one simulated manager.
class ToolRig {
public:
    static constexpr const char* kName = "ManagerUpgrade in the tool";
    explicit ToolRig(Clock& clock) : Usb(clock), Hid(clock), Win({Usb, Hid, clock, Catalogue}), Dialog(&Win)
    {
        Usb.SetRoundTripDelayMs(BenchInstallation::kUsbRoundTripMs);
        Device.SetBusTiming(true);
        Usb.Plug(Device);
        Win.SetUpgradeView(Dialog);
        Win.show();
        ShowWhole(Win);
    }
    TMainWin& Window() { return Win; }
    SimManager& Manager() { return Device; }
    void Replug()
    {
        Usb.Unplug(Device);
        Usb.Plug(Device);
    }

private:
    SimManager Device{kManagerIdent};
    std::vector<std::unique_ptr<SimReader>> Readers = AttachOnlineReaders(Device, static_cast<int>(kScenarioReaderCount));
    SimUsbBus Usb;
    SimHidBus Hid;
    FirmwareCatalogue Catalogue{EmbeddedFirmwareImages()};
    TMainWin Win;
    TUpgradeInfoBx Dialog;
};

// ravuve-bench as its operator runs it, both windows shown.
class BenchRig {
public:
    static constexpr const char* kName = "ManagerUpgrade in ravuve-bench";
    explicit BenchRig(Clock& clock) : Session(clock, Catalogue)
    {
        Session.Show();
        ShowWhole(Session.MainWin);
    }
    TMainWin& Window() { return Session.MainWin; }
    SimManager& Manager() { return Session.Installation.Manager(BenchInstallation::kFirst); }
    void Replug() { Session.Installation.ReplugManager(BenchInstallation::kFirst); }

private:
    FirmwareCatalogue Catalogue{EmbeddedFirmwareImages()};
    BenchSession Session;
};

// The poll interval after a tick, in which the event loop runs as it does between two ticks
// of the window's own timer (the bench's traffic view shows its batch then).
void Interval()
{
    QEventLoop loop;
    QTimer::singleShot(TMainWin::kPollIntervalMs, &loop, &QEventLoop::quit);
    loop.exec();
}

void Tick(TMainWin& win)
{
    win.OsdpTimerTimer();
    Interval();
}

// Ticks until the window has the manager connected; false when it does not come to that.
bool Connect(TMainWin& win)
{
    constexpr int kEnoughTicks = 8;
    for (int i = 0; i < kEnoughTicks && !win.ManagerLink().HasUsbHandle(); ++i)
        Tick(win);
    return win.ManagerLink().HasUsbHandle();
}

template <class Rig>
void ManagerUpgrade(benchmark::State& state)
{
    SleepTimingClock clock;
    Rig rig(clock);
    TMainWin& win = rig.Window();
    // The ticks come when the benchmark says; every other timer runs as it would.
    win.findChild<QTimer*>(QStringLiteral("OsdpTimer"))->disconnect(&win);
    double deviceSeconds = 0;
    std::vector<double> ratios;
    double completed = 0;
    for (auto _ : state) {
        // After an upgrade the manager restarts and the window finds it again.
        if (!Connect(win)) {
            state.SkipWithError("the manager does not connect");
            break;
        }
        DevIdent older = rig.Manager().Ident();
        older.Soft = static_cast<uint16_t>(kManagerIdent.Soft - 1);
        rig.Manager().SetIdent(older);
        rig.Replug();
        // The link to the manager that went away fails here; the next tick connects anew.
        Tick(win);
        const int restarts = rig.Manager().Restarts();
        const auto slept = clock.Slept;
        const auto start = Steady::now();
        win.OsdpTimerTimer();
        const std::chrono::duration<double> wall = Steady::now() - start;
        state.SetIterationTime(wall.count());
        const double device = std::chrono::duration<double>(clock.Slept - slept).count();
        deviceSeconds += device;
        ratios.push_back(wall.count() / device);
        completed += rig.Manager().Restarts() > restarts ? 1 : 0;
        Interval();
    }
    state.counters["device_s"] = benchmark::Counter(deviceSeconds, benchmark::Counter::kAvgIterations);
    if (!ratios.empty()) {
        std::sort(ratios.begin(), ratios.end());
        Ratios::Set(std::string(Rig::kName) + ": wall / device, median", ratios[ratios.size() / 2], 1.0,
                    "the devices' and pauses' time");
    }
    // 1 when every iteration ran a whole upgrade.
    state.counters["completed"] = benchmark::Counter(completed, benchmark::Counter::kAvgIterations);
}
BENCHMARK_TEMPLATE(ManagerUpgrade, ToolRig)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(ManagerUpgrade, BenchRig)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunWindowBenchmarks(argc, argv); }
