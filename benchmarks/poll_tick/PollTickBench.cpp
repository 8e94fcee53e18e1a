// Poll ticks of the main window with a full bus, as the operator sees them: the manager step's
// traffic through the simulated installation, the readers tab's drawing, and then the pass of
// the event loop that paints what the tick changed, on the offscreen platform. The host time
// counts the simulated devices' own work too (they build and check frames as the tool does).
//
// Each tick's device floor is the time the devices themselves take for it, on the virtual
// clock: one 5 ms event read that finds nothing and the list exchange, at about a USB round
// trip. After the runs each benchmark's host time per tick (wall, the event-loop pass
// included) is printed over that floor.

#include "support/ConnectedWindow.h"
#include "support/Ratios.h"
#include "support/WindowBenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace {

using Steady = std::chrono::steady_clock;

// The ticks of one run: their host time and their device floor, both summed.
struct TickTimes {
    Steady::duration Host{};
    uint64_t FloorMs = 0;

    void Measure(ConnectedWindow& rig)
    {
        const uint64_t virtualStart = rig.Time.ElapsedMs();
        const auto start = Steady::now();
        rig.Tick();
        Host += Steady::now() - start;
        FloorMs += rig.Time.ElapsedMs() - virtualStart;
    }

    // The floor per tick as a counter, the host time over it as a ratio line.
    void Report(benchmark::State& state, const std::string& name) const
    {
        const auto ticks = static_cast<double>(state.iterations());
        state.counters["floor_ms"] = benchmark::Counter(static_cast<double>(FloorMs), benchmark::Counter::kAvgIterations);
        const double hostMs = std::chrono::duration<double, std::milli>(Host).count() / ticks;
        Ratios::Set(name + ": host ms / device floor ms", hostMs, static_cast<double>(FloorMs) / ticks,
                    "the devices' time in the tick");
    }
};

// Nothing changes: the tick reads no event and an unchanged list, and paints nothing.
void IdleTick(benchmark::State& state)
{
    ConnectedWindow rig(static_cast<int>(state.range(0)));
    TickTimes times;
    for (auto _ : state) {
        times.Measure(rig);
        rig.Device.ClearRequests();
    }
    times.Report(state, "IdleTick/" + std::to_string(state.range(0)));
}
BENCHMARK(IdleTick)->Arg(0)->Arg(32);

// One reader's version changes each tick: its row is redrawn and painted.
void TickWithOneRowChanged(benchmark::State& state)
{
    ConnectedWindow rig(32);
    SimReader& reader = *rig.Readers[5];
    uint16_t soft = 3;
    TickTimes times;
    for (auto _ : state) {
        state.PauseTiming();
        soft = soft == 3 ? 4 : 3;
        reader.SetSoft(soft);
        rig.Device.ClearRequests();
        state.ResumeTiming();
        times.Measure(rig);
    }
    times.Report(state, "TickWithOneRowChanged");
}
BENCHMARK(TickWithOneRowChanged);

// Every reader's list record changes each tick, so every row is refilled and painted.
void TickWithEveryRowChanged(benchmark::State& state)
{
    ConnectedWindow rig(32);
    uint16_t soft = 3;
    TickTimes times;
    for (auto _ : state) {
        state.PauseTiming();
        soft = soft == 3 ? 4 : 3;
        for (auto& reader : rig.Readers)
            reader->SetSoft(soft);
        rig.Device.ClearRequests();
        state.ResumeTiming();
        times.Measure(rig);
    }
    times.Report(state, "TickWithEveryRowChanged");
}
BENCHMARK(TickWithEveryRowChanged);

}  // namespace

int main(int argc, char** argv) { return RunWindowBenchmarks(argc, argv); }
