// One poll tick of the main window with a full bus: the manager step's traffic through the
// simulated installation (delays at 0) and the readers tab's redraw, on the offscreen platform.

#include "app/TMainWin.h"
#include "sim/VirtualClock.h"
#include "sim/hid/SimHidBus.h"
#include "sim/usb/SimManager.h"
#include "sim/usb/SimReader.h"
#include "sim/usb/SimUsbBus.h"
#include "support/FullBus.h"
#include "upgrade/FirmwareCatalogue.h"
#include "upgrade/ui/TUpgradeInfoBx.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTimer>

#include <memory>
#include <vector>

namespace {

struct ConnectedWindow {
    explicit ConnectedWindow(int readers) : Readers(AttachOnlineReaders(Device, readers))
    {
        Bus.Plug(Device);
        Win.SetUpgradeView(Dialog);
        Win.findChild<QTimer*>("OsdpTimer")->disconnect(&Win);
        Win.show();
        Win.OsdpTimerTimer();
    }

    VirtualClock Time;
    SimUsbBus Bus{Time};
    SimHidBus Hid{Time};
    SimManager Device{DevIdent{4609, 0x0101, 3, 576}};
    std::vector<std::unique_ptr<SimReader>> Readers;
    FirmwareCatalogue Catalogue{{}};
    TMainWin Win{MainWinSeams{Bus, Hid, Time, Catalogue}};
    TUpgradeInfoBx Dialog{&Win};
};

void QuietTick(benchmark::State& state)
{
    ConnectedWindow rig(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        rig.Win.OsdpTimerTimer();
        rig.Device.ClearRequests();
    }
}
BENCHMARK(QuietTick)->Arg(0)->Arg(32);

// Every reader's list record changes each tick, so every row is refilled.
void TickWithEveryRowChanged(benchmark::State& state)
{
    ConnectedWindow rig(32);
    uint16_t soft = 3;
    for (auto _ : state) {
        state.PauseTiming();
        soft = soft == 3 ? 4 : 3;
        for (auto& reader : rig.Readers)
            reader->SetSoft(soft);
        rig.Device.ClearRequests();
        state.ResumeTiming();
        rig.Win.OsdpTimerTimer();
    }
}
BENCHMARK(TickWithEveryRowChanged);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
