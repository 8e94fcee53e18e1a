// ravuve-bench's memory over a long run: the bench in its starting scenario, both windows
// shown, one reader selected in the tool, on a virtual clock that moves 250 ms from one poll
// tick to the next, so that a day of polling takes minutes. Every tick is followed by a pass
// of the event loop, the traffic view shows its batch (its timer, on the real clock, comes
// every 100 ms) and the control window follows the devices every 500 ms, as in the bench.
// The readers are used as a busy door is: about one card in 8 ticks (every 2 s) at a reader
// drawn at random on a fixed seed, each with a number of its own, and now and then a PIN or a
// phone identifier in its place; every 10 minutes a flood of 40 cards in one tick.
// Prints the resident set size (VmRSS) at the start and after each simulated hour, and the
// last over the goal and over the start, both from the same run.
//
//   bench_memory [HOURS]   simulated hours (default 24)
//
// The platform is Qt's offscreen one unless QT_QPA_PLATFORM says otherwise.

#include "BenchControlWin.h"
#include "BenchSession.h"
#include "support/Ratios.h"
#include "TrafficView.h"
#include "readers/ui/ReadersTab.h"
#include "sim/VirtualClock.h"
#include "sim/usb/SimManager.h"
#include "sim/usb/SimReader.h"
#include "upgrade/EmbeddedFirmware.h"
#include "upgrade/FirmwareCatalogue.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

namespace {

constexpr int kDefaultHours = 24;
constexpr uint32_t kTickMs = 250;
constexpr int kTicksPerHour = 3600 * 1000 / kTickMs;
constexpr int kTicksPerControlRefresh = 500 / kTickMs;
constexpr int kTicksPerCard = 8;
constexpr int kTicksPerFlood = 10 * 60 * 1000 / kTickMs;
constexpr int kFloodCards = 40;
// The bench is to stay below this after a day.
constexpr double kGoalMiB = 50.0;
constexpr double kKiBPerMiB = 1024.0;

// The resident set size in MiB, from /proc/self/status; 0 where that is not there.
double ResidentMiB()
{
    std::ifstream status("/proc/self/status");
    std::string field;
    while (status >> field) {
        if (field == "VmRSS:") {
            double kib = 0;
            status >> kib;
            return kib / kKiBPerMiB;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

// The door's traffic: cards, and now and then a PIN or a phone identifier, at random readers.
class DoorTraffic {
public:
    explicit DoorTraffic(BenchSession& session)
        : Manager(session.Installation.Manager(BenchInstallation::kFirst)), Readers(session.Installation.Readers())
    {
    }

    void Tick(int tick)
    {
        if (Readers.empty())
            return;
        if (tick % kTicksPerFlood == 0) {
            for (int i = 0; i < kFloodCards; ++i)
                Card();
        } else if (tick % kTicksPerCard == 0) {
            Card();
        }
    }

private:
    void Card()
    {
        const SimReader& reader = *Readers[std::uniform_int_distribution<size_t>(0, Readers.size() - 1)(Random)];
        ++Serial;
        const std::array<uint8_t, 8> number{0x04, 0x5A, static_cast<uint8_t>(Serial >> 40), static_cast<uint8_t>(Serial >> 32),
                                            static_cast<uint8_t>(Serial >> 24), static_cast<uint8_t>(Serial >> 16),
                                            static_cast<uint8_t>(Serial >> 8), static_cast<uint8_t>(Serial)};
        switch (Serial % 16) {
        case 0:
            Manager.PushPin(reader, std::to_string(1000 + Serial % 9000));
            break;
        case 1:
            Manager.PushPhoneId(reader, number);
            break;
        default:
            Manager.PushCard(reader, number);
            break;
        }
    }

    SimManager& Manager;
    const std::vector<std::unique_ptr<SimReader>>& Readers;
    std::mt19937 Random{20261230};
    uint64_t Serial = 0;
};

}  // namespace

int main(int argc, char* argv[])
{
    const int hours = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultHours;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    VirtualClock clock;
    FirmwareCatalogue catalogue{EmbeddedFirmwareImages()};
    BenchSession session(clock, catalogue);
    TMainWin& win = session.MainWin;
    win.findChild<QTimer*>(QStringLiteral("OsdpTimer"))->disconnect(&win);
    session.Control.RefreshTimer->disconnect(&session.Control);
    session.Show();

    DoorTraffic door(session);
    int ticks = 0;
    const auto tick = [&] {
        clock.Advance(kTickMs);
        door.Tick(ticks);
        win.OsdpTimerTimer();
        if (++ticks % kTicksPerControlRefresh == 0)
            session.Control.RefreshFromDevices();
        session.Control.Traffic->ShowPending();
        QCoreApplication::processEvents();
    };
    tick();
    // The operator picks the first reader, whose supply values the tool then shows.
    win.Readers().RdTabEditClick(win.findChild<QLineEdit*>(QStringLiteral("TypeEdit00")));
    tick();

    const double start = ResidentMiB();
    std::printf("ravuve-bench on a virtual clock, %d simulated hours, platform %s\n", hours,
                qgetenv("QT_QPA_PLATFORM").constData());
    std::printf("%8s %10s %12s\n", "hour", "RSS MiB", "host s");
    std::printf("%8d %10.1f %12.1f\n", 0, start, 0.0);
    const auto began = std::chrono::steady_clock::now();
    double rss = start;
    for (int hour = 1; hour <= hours; ++hour) {
        for (int i = 0; i < kTicksPerHour; ++i)
            tick();
        rss = ResidentMiB();
        const std::chrono::duration<double> host = std::chrono::steady_clock::now() - began;
        std::printf("%8d %10.1f %12.1f\n", hour, rss, host.count());
        std::fflush(stdout);
    }
    std::printf("growth: %.1f MiB\n", rss - start);
    Ratios::Set("RSS at the end / goal (MiB)", rss, kGoalMiB, "the 50 MiB goal");
    Ratios::Set("RSS at the end / at the start (MiB)", rss, start, "the start, in the same run");
    Ratios::Print();
    return 0;
}
