// A soak of the main window: an hour of poll ticks on the virtual clock (and four, to show the
// trend), on the simulated
// installation and the offscreen platform, with everything a long service session brings:
// plug storms of the manager, a second manager now and then, K17 replugs, readers going off
// and on line and leaving and joining the bus, and floods of events. It reports the resident
// set size before the window exists, after a warm-up and at the end, the heap in use before the
// window, after the warm-up, at the end and once the window has closed (what the program holds,
// apart from what the allocator keeps), and what is left held once the window has closed:
// device handles on both simulated buses, and the process's open file descriptors against their
// number after the warm-up (Qt opens its font and platform files, and its thread pool its event
// descriptors, while the first window works, and keeps them for the application).

#include "app/TMainWin.h"
#include "diag/MsgDlgs.h"
#include "sim/VirtualClock.h"
#include "sim/hid/SimHidBus.h"
#include "sim/hid/SimK17.h"
#include "sim/usb/SimG35Module.h"
#include "sim/usb/SimManager.h"
#include "sim/usb/SimReader.h"
#include "sim/usb/SimUsbBus.h"
#include "support/WindowBenchmarkMain.h"
#include "upgrade/FirmwareCatalogue.h"
#include "upgrade/ui/TUpgradeInfoBx.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QTimer>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kHourMs = 60 * 60 * 1000;
constexpr uint64_t kWarmUpMs = 10 * 60 * 1000;
constexpr uint32_t kTickIntervalMs = 250;
constexpr int kReaders = 32;
// How often, in ticks, each kind of disturbance comes (a tick is a quarter of a second and
// what its exchanges took).
constexpr int kPlugStormEvery = 1200;       // about every five minutes: ten unplugs in a row
constexpr int kPlugStormLength = 10;
// About every seven minutes a second manager comes while the first is connected, and the first
// is plugged in again, so that the connection meets both; the second goes a few ticks later.
constexpr int kSecondManagerEvery = 1700;
constexpr int kSecondManagerOffset = 600;
constexpr int kSecondManagerTicks = 4;
constexpr int kK17ReplugEvery = 480;        // about every two minutes
constexpr int kReaderChangeEvery = 40;      // about every ten seconds: one reader off or on line
constexpr int kBusChangeEvery = 900;        // a reader leaves the bus, or comes back
constexpr int kEventFloodEvery = 240;       // about every minute: a flood of events
constexpr int kEventFlood = 300;
constexpr uint32_t kSeed = 20240101;

// The process's resident set size in bytes, from /proc/self/status.
double ResidentBytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) * 1024.0;
    return 0;
}

// The bytes the program has allocated and not freed.
double HeapInUse() { return static_cast<double>(mallinfo2().uordblks); }

double OpenDescriptors()
{
    double count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// Counts the boxes instead of keeping them, so that the soak's own records do not grow.
class CountingPresenter : public MessagePresenter {
public:
    CountingPresenter() { SetMessagePresenter(this); }
    ~CountingPresenter() override { SetMessagePresenter(nullptr); }
    CountingPresenter(const CountingPresenter&) = delete;
    CountingPresenter& operator=(const CountingPresenter&) = delete;
    void Present(const std::string&, MsgKind) override { ++Shown; }
    uint64_t Shown = 0;
};

// The installation: a manager with a full bus, one of them a G35 module, a second manager kept
// at hand, and a K17.
struct Installation {
    Installation()
    {
        for (int i = 0; i < kReaders; ++i) {
            const DevIdent ident{static_cast<uint16_t>(100 + i), static_cast<uint16_t>(i == 7 ? SimG35Module::kType : 0x0146),
                                 3, static_cast<uint16_t>(i + 1)};
            if (i == 7)
                Readers.push_back(std::make_unique<SimG35Module>(ident, DevIdent{41, 0x0146, 2, 0}, DevIdent{42, 0x0146, 2, 0}));
            else
                Readers.push_back(std::make_unique<SimReader>(ident));
            Readers.back()->SetCapFlags((1u << 3) | (1u << 4));
            Readers.back()->SetSupply(static_cast<uint16_t>(1200 + i), 3, 9);
            Manager.Bus().Attach(*Readers.back());
        }
        Usb.Plug(Manager);
        Hid.Plug(K17);
    }

    VirtualClock Time;
    std::vector<std::unique_ptr<SimReader>> Readers;
    SimManager Manager{DevIdent{4609, 0x0101, 3, 576}, u"1"};
    SimManager Second{DevIdent{4610, 0x0101, 3, 576}, u"2"};
    SimK17 K17{DevIdent{17, 0x0101, 1, 0}};
    SimUsbBus Usb{Time};
    SimHidBus Hid{Time};
    FirmwareCatalogue Catalogue{{}};
};

void Toggle(SimUsbBus& bus, SimManager& manager)
{
    if (bus.IsPlugged(manager))
        bus.Unplug(manager);
    else
        bus.Plug(manager);
}

// One tick's disturbances, by the tick's number.
void Disturb(Installation& site, std::mt19937& random, uint64_t tick)
{
    const auto pick = [&random](size_t count) { return std::uniform_int_distribution<size_t>(0, count - 1)(random); };
    const uint64_t inStorm = tick % kPlugStormEvery;
    if (inStorm < 2 * kPlugStormLength)
        Toggle(site.Usb, site.Manager);
    const uint64_t inSecond = (tick + kSecondManagerOffset) % kSecondManagerEvery;
    if (inSecond == 0 || inSecond == kSecondManagerTicks)
        Toggle(site.Usb, site.Second);
    if (inSecond == 1) {
        site.Usb.Unplug(site.Manager);
        site.Usb.Plug(site.Manager);
    }
    if (tick % kK17ReplugEvery == 0) {
        site.Hid.Unplug(site.K17);
        site.Hid.Plug(site.K17);
    }
    if (tick % kReaderChangeEvery == 0) {
        SimReader& reader = *site.Readers[pick(site.Readers.size())];
        reader.SetOnline(!reader.IsOnline());
    }
    if (tick % kBusChangeEvery == 0) {
        SimReader& reader = *site.Readers[pick(site.Readers.size())];
        if (site.Manager.Bus().IsAttached(reader))
            site.Manager.Bus().Detach(reader);
        else
            site.Manager.Bus().Attach(reader);
    }
    const int events = tick % kEventFloodEvery == 0 ? kEventFlood : static_cast<int>(pick(3));
    for (int i = 0; i < events; ++i) {
        const SimReader& reader = *site.Readers[pick(site.Readers.size())];
        switch (pick(4)) {
        case 0:
            site.Manager.PushCard(reader, {1, 2, 3, 4, 5, 6, 7, static_cast<uint8_t>(i)});
            break;
        case 1:
            site.Manager.PushPin(reader, std::to_string(1000 + i));
            break;
        case 2:
            site.Manager.PushStatus(reader, static_cast<uint8_t>(pick(4)), static_cast<uint8_t>(pick(2)));
            break;
        default:
            site.Manager.PushPhoneId(reader, {9, 8, 7, 6, 5, 4, 3, static_cast<uint8_t>(i)});
            break;
        }
    }
    // The simulated devices record what reaches them; that is the simulator's memory, not
    // the window's.
    site.Manager.ClearRequests();
    site.Second.ClearRequests();
    for (auto& reader : site.Readers)
        reader->ClearReceived();
}

void Soak(benchmark::State& state)
{
    const uint64_t soakMs = static_cast<uint64_t>(state.range(0)) * kHourMs;
    for (auto _ : state) {
        const double rssStart = ResidentBytes();
        const double heapStart = HeapInUse();
        CountingPresenter boxes;
        Installation site;
        std::mt19937 random(kSeed);
        double rssWarm = 0;
        double heapWarm = 0;
        double descriptorsWarm = 0;
        double rssEnd = 0;
        double heapEnd = 0;
        uint64_t ticks = 0;
        {
            TMainWin win{MainWinSeams{site.Usb, site.Hid, site.Time, site.Catalogue}};
            TUpgradeInfoBx dialog{&win};
            win.SetUpgradeView(dialog);
            win.findChild<QTimer*>("OsdpTimer")->disconnect(&win);
            win.show();
            while (site.Time.ElapsedMs() < soakMs) {
                Disturb(site, random, ticks);
                win.OsdpTimerTimer();
                QCoreApplication::processEvents();
                site.Time.Advance(kTickIntervalMs);
                ++ticks;
                if (rssWarm == 0 && site.Time.ElapsedMs() >= kWarmUpMs) {
                    rssWarm = ResidentBytes();
                    heapWarm = HeapInUse();
                    descriptorsWarm = OpenDescriptors();
                }
            }
            rssEnd = ResidentBytes();
            heapEnd = HeapInUse();
            win.close();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        const double heapClosed = HeapInUse();
        using benchmark::Counter;
        state.counters["rss_start"] = Counter(rssStart, Counter::kDefaults, Counter::OneK::kIs1024);
        state.counters["rss_warm"] = Counter(rssWarm, Counter::kDefaults, Counter::OneK::kIs1024);
        state.counters["rss_end"] = Counter(rssEnd, Counter::kDefaults, Counter::OneK::kIs1024);
        state.counters["heap_warm"] = Counter(heapWarm, Counter::kDefaults, Counter::OneK::kIs1024);
        state.counters["heap_end"] = Counter(heapEnd, Counter::kDefaults, Counter::OneK::kIs1024);
        state.counters["heap_start"] = Counter(heapStart, Counter::kDefaults, Counter::OneK::kIs1024);
        state.counters["heap_closed"] = Counter(heapClosed, Counter::kDefaults, Counter::OneK::kIs1024);
        state.counters["usb_held"] = static_cast<double>(site.Usb.HeldCount());
        state.counters["hid_held"] = static_cast<double>(site.Hid.HeldCount());
        state.counters["fds_warm"] = descriptorsWarm;
        state.counters["fds_closed"] = OpenDescriptors();
        state.counters["ticks"] = static_cast<double>(ticks);
        state.counters["boxes"] = static_cast<double>(boxes.Shown);
    }
}
BENCHMARK(Soak)->ArgName("hours")->Arg(1)->Arg(4)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) { return RunWindowBenchmarks(argc, argv); }
