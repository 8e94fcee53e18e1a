// The cost of the upgrade procedures on the simulated installation, without the 2.6-second
// wind-down (the virtual clock takes it at no cost): framing, CRC and the device side of every
// block.

#include "diag/TraceSet.h"
#include "link/OsdpManager.h"
#include "link/UsbGuid.h"
#include "sim/VirtualClock.h"
#include "sim/usb/SimManager.h"
#include "sim/usb/SimReader.h"
#include "sim/usb/SimUsbBus.h"
#include "upgrade/EmbeddedFirmware.h"
#include "upgrade/FirmwareCatalogue.h"
#include "upgrade/FirmwareUpgrader.h"
#include "upgrade/UpgradeProgressView.h"

#include <benchmark/benchmark.h>

namespace {

class SilentView : public UpgradeProgressView {
public:
    void ShowUpgrade(const std::string&, const std::string&) override {}
    void SetProgress(int) override {}
    void Repaint() override {}
    void CloseView() override {}
};

constexpr uint16_t kManagerType = 63;  // stand-in: 34 blocks
constexpr uint16_t kReaderType = 66;   // stand-in: 35 blocks, 39 with the device table
constexpr uint16_t kOtherType = 61;    // empty slot

void ManagerUpgrade(benchmark::State& state)
{
    VirtualClock clock;
    SimManager device{DevIdent{200, kManagerType, 1, 96}};
    SimUsbBus bench{clock};
    bench.Plug(device);
    TraceSet trace;
    OsdpManager manager{ManagerInterfaceGuid(), trace, bench, clock};
    SilentView view;
    double completed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        device.SetIdent(DevIdent{200, kManagerType, 1, 96});
        device.ClearRequests();
        FirmwareCatalogue catalogue{EmbeddedFirmwareImages()};
        FirmwareUpgrader upgrader{view, catalogue, clock};
        manager.Link();
        manager.Identify();
        state.ResumeTiming();
        completed += upgrader.UpgradeManager(manager, "RaVUVE Manager").Upgraded() ? 1 : 0;
    }
    // 1 when every iteration ran a whole upgrade rather than the quick refusal.
    state.counters["completed"] = benchmark::Counter(completed, benchmark::Counter::kAvgIterations);
}
BENCHMARK(ManagerUpgrade)->Unit(benchmark::kMillisecond);

void ReaderUpgrade(benchmark::State& state)
{
    VirtualClock clock;
    SimReader reader{DevIdent{17, kReaderType, 1, 17}};
    SimManager device{DevIdent{1, kOtherType, 1, 96}};
    device.Bus().Attach(reader);
    SimUsbBus bench{clock};
    bench.Plug(device);
    TraceSet trace;
    OsdpManager manager{ManagerInterfaceGuid(), trace, bench, clock};
    manager.Link();
    SilentView view;
    double completed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Let the last upgrade's restart finish first, so that it does not install version 2
        // over the old version set here.
        while (reader.IsRestarting())
            manager.ReadReaderList();
        reader.SetIdent(DevIdent{17, kReaderType, 1, 17});
        reader.ClearReceived();
        manager.ReadReaderList();
        FirmwareCatalogue catalogue{EmbeddedFirmwareImages()};
        FirmwareUpgrader upgrader{view, catalogue, clock};
        state.ResumeTiming();
        completed += upgrader.UpgradeReader(manager, 0).DealtWith() && !reader.Received().empty() ? 1 : 0;
    }
    state.counters["completed"] = benchmark::Counter(completed, benchmark::Counter::kAvgIterations);
}
BENCHMARK(ReaderUpgrade)->Unit(benchmark::kMillisecond);

}  // namespace
