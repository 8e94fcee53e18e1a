// How long ravuve-config takes from its start to its window on screen and to its first poll
// tick, as the operator waits for it: each run is a fresh process (libraries loaded, fonts
// found, the window built as main() builds it, on the real back ends), timed from the moment
// it is spawned. The program runs itself as that child.
//
//   start_time [RUNS]     RUNS fresh starts (default 10); prints the median, the fastest and
//                         the slowest of each phase, and the window's median over its goal.
//
// The platform is Qt's offscreen one unless QT_QPA_PLATFORM says otherwise (for example
// QT_QPA_PLATFORM=xcb under xvfb-run, to count the X server's part too).

#include "app/TMainWin.h"
#include "diag/MsgDlgs.h"
#include "diag/ui/QtMessagePresenter.h"
#include "platform/PlatformBackends.h"
#include "platform/SystemClock.h"
#include "upgrade/FirmwareCatalogue.h"
#include "upgrade/ui/TUpgradeInfoBx.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kDefaultRuns = 10;
// The window is to be on screen within this long of the start.
constexpr double kShownGoalMs = 120.0;
constexpr const char* kChildOption = "--child";

// The phases the child reports, in the order they come.
enum Phase { kApplication, kConstructed, kShown, kFirstTick, kPhaseCount };
constexpr std::array<const char*, kPhaseCount> kPhaseNames = {"QApplication made", "window constructed",
                                                               "window shown (painted)", "first tick"};

int64_t MonotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Stamps a phase on the parent's pipe: its number and the monotonic time, one line each.
void Stamp(int fd, Phase phase)
{
    char line[64];
    const int length = std::snprintf(line, sizeof line, "%d %lld\n", static_cast<int>(phase),
                                     static_cast<long long>(MonotonicNs()));
    if (length > 0 && write(fd, line, static_cast<size_t>(length)) != length)
        std::_Exit(EXIT_FAILURE);
}

// The first paint of the window: the stamp follows once the painting that paint event begins
// has returned to the event loop.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(int fd) : Fd(fd) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !Seen) {
            Seen = true;
            QTimer::singleShot(0, this, [this] { Stamp(Fd, kShown); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    int Fd;
    bool Seen = false;
};

// ravuve-config's main(), stamping its phases; ends after the first tick.
int RunChild(int argc, char* argv[], int fd)
{
    QApplication application(argc, argv);
    QApplication::setApplicationDisplayName(QString());
    QtMessagePresenter presenter;
    SetMessagePresenter(&presenter);
    Stamp(fd, kApplication);

    const auto tellRefusal = [](const std::string& text) { InfoBox(text); };
    const auto bulk = CreateBulkPlatform(tellRefusal);
    const auto hid = CreateHidPlatform(tellRefusal);
    SystemClock clock;
    TMainWin mainWin({*bulk, *hid, clock, StoredFirmware()});
    TUpgradeInfoBx upgradeInfoBx(&mainWin);
    mainWin.SetUpgradeView(upgradeInfoBx);
    Stamp(fd, kConstructed);

    FirstPaint painted(fd);
    mainWin.installEventFilter(&painted);
    auto* timer = mainWin.findChild<QTimer*>("OsdpTimer");
    timer->disconnect(&mainWin);
    QObject::connect(timer, &QTimer::timeout, &mainWin, [&] {
        Stamp(fd, kFirstTick);
        mainWin.OsdpTimerTimer();
        QCoreApplication::exit(0);
    });
    mainWin.show();
    return QApplication::exec();
}

// One fresh start: the phases' times in ms from the spawn, or none when the child failed.
bool TimeOneStart(const char* self, std::array<double, kPhaseCount>& phases)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return false;
    const std::string fdText = std::to_string(pipeFds[1]);
    char* const childArgv[] = {const_cast<char*>(self), const_cast<char*>(kChildOption),
                               const_cast<char*>(fdText.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    pid_t child = 0;
    const int64_t start = MonotonicNs();
    const int spawned = posix_spawn(&child, self, &actions, nullptr, childArgv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        return false;
    }
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;

    std::array<bool, kPhaseCount> seen{};
    int phase = 0;
    long long at = 0;
    int consumed = 0;
    for (const char* line = text.c_str(); std::sscanf(line, "%d %lld\n%n", &phase, &at, &consumed) == 2; line += consumed) {
        if (phase < 0 || phase >= kPhaseCount)
            return false;
        phases[static_cast<size_t>(phase)] = static_cast<double>(at - start) / 1e6;
        seen[static_cast<size_t>(phase)] = true;
    }
    return std::all_of(seen.begin(), seen.end(), [](bool s) { return s; });
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc == 3 && std::strcmp(argv[1], kChildOption) == 0)
        return RunChild(argc, argv, std::atoi(argv[2]));

    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRuns;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::array<std::vector<double>, kPhaseCount> times;
    for (int run = 0; run < runs; ++run) {
        std::array<double, kPhaseCount> phases{};
        if (!TimeOneStart("/proc/self/exe", phases)) {
            std::fprintf(stderr, "start_time: run %d failed\n", run + 1);
            return EXIT_FAILURE;
        }
        for (size_t p = 0; p < kPhaseCount; ++p)
            times[p].push_back(phases[p]);
    }

    std::printf("ravuve-config start, %d fresh processes, platform %s; ms from the spawn\n", runs,
                qgetenv("QT_QPA_PLATFORM").constData());
    std::printf("%-24s %8s %8s %8s\n", "phase", "median", "min", "max");
    for (size_t p = 0; p < kPhaseCount; ++p) {
        const auto [low, high] = std::minmax_element(times[p].begin(), times[p].end());
        std::printf("%-24s %8.1f %8.1f %8.1f\n", kPhaseNames[p], Median(times[p]), *low, *high);
    }
    std::printf("window shown / %.0f ms goal: %.2f\n", kShownGoalMs, Median(times[kShown]) / kShownGoalMs);
    return 0;
}
