// The manager link's own cost, on the simulated installation with its delays at 0: what a
// poll tick spends in framing, CRC and the reader-list update, apart from the USB time.

#include "diag/TraceSet.h"
#include "frame/CommandFrame.h"
#include "frame/Crc16.h"
#include "link/OsdpManager.h"
#include "link/UsbGuid.h"
#include "sim/VirtualClock.h"
#include "support/FullBus.h"
#include "sim/usb/SimManager.h"
#include "sim/usb/SimReader.h"
#include "sim/usb/SimUsbBus.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

void Crc16OfTheLargestFrame(benchmark::State& state)
{
    std::vector<uint8_t> bytes(frame::kMaxLength);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 31);
    for (auto _ : state)
        benchmark::DoNotOptimize(Crc16(bytes.data(), bytes.size(), kCrc16Initial));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(Crc16OfTheLargestFrame);

// A connected manager with a full bus of readers.
struct ConnectedManager {
    explicit ConnectedManager(int readers) : Readers(AttachOnlineReaders(Device, readers))
    {
        Bus.Plug(Device);
        Manager.Link();
        Manager.StartConnection();
    }

    VirtualClock Time;
    SimUsbBus Bus{Time};
    SimManager Device{DevIdent{4609, 63, 2, 576}};
    std::vector<std::unique_ptr<SimReader>> Readers;
    OsdpManager Manager{ManagerInterfaceGuid(), TraceSink, Bus, Time};
};

void ReaderListRead(benchmark::State& state)
{
    ConnectedManager rig(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(rig.Manager.ReadReaderList());
        rig.Device.ClearRequests();
    }
    state.counters["readers"] = static_cast<double>(rig.Manager.ReaderCount());
}
BENCHMARK(ReaderListRead)->Arg(0)->Arg(8)->Arg(32);

void EventFetchLoop(benchmark::State& state)
{
    ConnectedManager rig(32);
    rig.Manager.ReadReaderList();
    const std::array<uint8_t, 8> card = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t event[kEventDataSize];
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < state.range(0); ++i)
            rig.Device.PushCard(*rig.Readers[static_cast<size_t>(i) % rig.Readers.size()], card);
        rig.Device.ClearRequests();
        state.ResumeTiming();
        while (rig.Manager.FetchEvent(event) != OsdpManager::kNoEvent) {
        }
    }
}
BENCHMARK(EventFetchLoop)->Arg(1)->Arg(16);

}  // namespace
