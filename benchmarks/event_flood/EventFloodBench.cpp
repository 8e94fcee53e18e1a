// A flood of reader events in one poll tick, as the operator sees it: the manager holds
// `events` card events (from the readers in turn, each with its own number) when the tick
// starts, the marks of the flood before having expired, and the tick fetches and shows them all, the list read and the event-loop pass that
// paints what the tick left to paint included. The platform is Qt's offscreen one unless
// QT_QPA_PLATFORM names another (xcb under xvfb-run, to count the X server's part too).
//
// Besides the tick's host time (wall, its event-loop pass included) it counts how long the
// tick's first card took from the tick's start to its number being painted in "UID:"
// (`first_paint_ms`). After the runs it prints the host time per tick over the 2 ms goal and
// over the tick's device floor (the devices' own time in it, on the virtual clock).
//
// For instruction counts, run one benchmark under callgrind collecting FloodTick alone:
//   valgrind --tool=callgrind --toggle-collect='*FloodTick*' ./event_flood_benchmark
//            --benchmark_filter=FloodTick/40 --benchmark_min_time=0.01
// (one command line).

#include "readers/ui/ReaderRow.h"
#include "support/ConnectedWindow.h"
#include "support/Ratios.h"
#include "support/WindowBenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <QEvent>
#include <QLabel>

#include <array>
#include <chrono>
#include <optional>
#include <string>

namespace {

using Steady = std::chrono::steady_clock;

constexpr double kGoalMs = 2.0;
constexpr int kReaders = 32;

// Notes the first paint of a control after it is armed.
class FirstPaint : public QObject {
public:
    void Arm() { Painted.reset(); }
    std::optional<Steady::time_point> Painted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !Painted)
            Painted = Steady::now();
        return QObject::eventFilter(watched, event);
    }
};

// Card events for `count` readers in turn, each card's number its own.
void PushCards(ConnectedWindow& rig, int count, uint32_t& serial)
{
    for (int i = 0; i < count; ++i) {
        ++serial;
        const std::array<uint8_t, 8> number{0x04, 0x10, 0x20, 0x30, static_cast<uint8_t>(serial >> 24),
                                            static_cast<uint8_t>(serial >> 16), static_cast<uint8_t>(serial >> 8),
                                            static_cast<uint8_t>(serial)};
        rig.Device.PushCard(*rig.Readers[static_cast<size_t>(i % kReaders)], number);
    }
}

// The measured work: one tick and its event-loop pass.
[[gnu::noinline]] void FloodTick(ConnectedWindow& rig) { rig.Tick(); }

void Flood(benchmark::State& state)
{
    const int events = static_cast<int>(state.range(0));
    ConnectedWindow rig(kReaders);
    FirstPaint firstPaint;
    auto* uid = rig.Win.findChild<QLabel*>("RdUid");
    uid->installEventFilter(&firstPaint);
    uint32_t serial = 0;
    // What the process does once, the first time it shows a mark (its glyph's font), is not
    // the flood's.
    PushCards(rig, events, serial);
    rig.Tick();
    Steady::duration host{};
    Steady::duration toFirstPaint{};
    uint64_t floorMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The marks of the flood before have expired and are off the screen: every card's row
        // changes.
        rig.Time.Advance((kEventShowSeconds + 1) * 1000);
        rig.Tick();
        PushCards(rig, events, serial);
        rig.Device.ClearRequests();
        firstPaint.Arm();
        state.ResumeTiming();
        const uint64_t virtualStart = rig.Time.ElapsedMs();
        const auto start = Steady::now();
        FloodTick(rig);
        host += Steady::now() - start;
        floorMs += rig.Time.ElapsedMs() - virtualStart;
        if (firstPaint.Painted)
            toFirstPaint += *firstPaint.Painted - start;
    }
    const auto ticks = static_cast<double>(state.iterations());
    const double hostMs = std::chrono::duration<double, std::milli>(host).count() / ticks;
    state.counters["floor_ms"] = benchmark::Counter(static_cast<double>(floorMs), benchmark::Counter::kAvgIterations);
    state.counters["first_paint_ms"] = std::chrono::duration<double, std::milli>(toFirstPaint).count() / ticks;
    const std::string name = "FloodTick/" + std::to_string(events);
    Ratios::Set(name + ": host ms / goal ms", hostMs, kGoalMs, "the 2 ms goal");
    Ratios::Set(name + ": host ms / device floor ms", hostMs, static_cast<double>(floorMs) / ticks,
                "the devices' time in the tick");
}
BENCHMARK(Flood)->Name("FloodTick")->Arg(1)->Arg(40)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunWindowBenchmarks(argc, argv); }
