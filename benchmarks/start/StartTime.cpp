// How long ravuve-config takes from its start to its window's first pixels on the display and
// to its first poll tick, as the operator waits for it, next to an empty Qt window of the same
// size and timer started the same way (the floor: what Qt and the X server take anyway). Each
// run is a fresh process (libraries loaded, fonts found, the window built as main() builds it,
// on the real back ends), timed from the moment it is spawned; the program runs itself as
// both children, in turns.
//
//   start_time [RUNS]     RUNS fresh starts of each (default 10); prints the median, the
//                         fastest and the slowest of each phase, the tool's first pixels over
//                         the empty window's and its first tick after its first pixels.
//
// The pixels are read back from the X server: the parent polls the child's window (two rows
// of it) until at least 90 % of their pixels are other than black, the colour of the root
// (Xvfb's default stipple or -br) that shows through a window not yet painted. It needs an X
// display, e.g. xvfb-run -a -s "-screen 0 1920x1200x24" start_time.

#include "app/TMainWin.h"
#include "diag/MsgDlgs.h"
#include "diag/ui/QtMessagePresenter.h"
#include "platform/PlatformBackends.h"
#include "platform/SystemClock.h"
#include "support/Ratios.h"
#include "upgrade/FirmwareCatalogue.h"
#include "upgrade/ui/TUpgradeInfoBx.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>

#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kDefaultRuns = 10;
// The tool's first pixels are to come at most this long after the empty window's.
constexpr double kPixelsGoalMs = 30.0;
constexpr const char* kToolOption = "--tool";
constexpr const char* kEmptyOption = "--empty";
// How long the parent waits for a window's pixels, and how often it looks.
constexpr int64_t kPixelsTimeoutNs = 10'000'000'000;
constexpr timespec kPollPause{0, 500'000};
constexpr double kPaintedShare = 0.9;

// The phases a child reports, in the order they come, and the parent's own, the pixels.
enum Phase { kApplication, kConstructed, kFirstTick, kPixels, kPhaseCount };
constexpr std::array<const char*, kPhaseCount> kPhaseNames = {"QApplication made", "window constructed",
                                                               "first tick", "first pixels"};
// The line a child writes once its window is shown: its X window and size.
constexpr int kWindowLine = 9;

int64_t MonotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void WriteLine(int fd, const std::string& line)
{
    if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        std::_Exit(EXIT_FAILURE);
}

// Stamps a phase on the parent's pipe: its number and the monotonic time, one line each.
void Stamp(int fd, Phase phase)
{
    WriteLine(fd, std::to_string(static_cast<int>(phase)) + " " + std::to_string(MonotonicNs()) + "\n");
}

// Shows `window` and tells the parent which X window it is, then ends the process's event loop
// at the first tick of `timer`, which runs `tick` first.
template <class Tick>
int ShowAndRunToFirstTick(int fd, QWidget& window, QTimer& timer, Tick tick)
{
    QObject::connect(&timer, &QTimer::timeout, &window, [fd, tick] {
        Stamp(fd, kFirstTick);
        tick();
        QCoreApplication::exit(0);
    });
    window.show();
    WriteLine(fd, std::to_string(kWindowLine) + " " + std::to_string(window.winId()) + " " +
                      std::to_string(window.width()) + " " + std::to_string(window.height()) + "\n");
    return QApplication::exec();
}

// ravuve-config's main(), stamping its phases; ends after the first tick.
int RunTool(int argc, char* argv[], int fd)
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
    TMainWin mainWin({.Bulk = *bulk, .Hid = *hid, .Time = clock, .Firmware = StoredFirmware(),
                      .ControlsAfterFirstPaint = true});
    TUpgradeInfoBx upgradeInfoBx(&mainWin);
    mainWin.SetUpgradeView(upgradeInfoBx);
    Stamp(fd, kConstructed);

    auto* timer = mainWin.findChild<QTimer*>("OsdpTimer");
    timer->disconnect(&mainWin);
    return ShowAndRunToFirstTick(fd, mainWin, *timer, [&mainWin] { mainWin.OsdpTimerTimer(); });
}

// An empty Qt window of the given size with the tool's timer.
int RunEmpty(int argc, char* argv[], int fd, int width, int height)
{
    QApplication application(argc, argv);
    Stamp(fd, kApplication);
    QWidget window;
    window.resize(width, height);
    QTimer timer;
    timer.setInterval(TMainWin::kPollIntervalMs);
    timer.setTimerType(Qt::PreciseTimer);
    timer.start();
    Stamp(fd, kConstructed);
    return ShowAndRunToFirstTick(fd, window, timer, [] {});
}

// The parent's connection to the X server, to read a child's window back.
class PixelReader {
public:
    PixelReader() : Connection(xcb_connect(nullptr, nullptr)) {}
    ~PixelReader() { xcb_disconnect(Connection); }
    PixelReader(const PixelReader&) = delete;
    PixelReader& operator=(const PixelReader&) = delete;

    bool Connected() const { return xcb_connection_has_error(Connection) == 0; }

    // Waits until `window` shows its painting; the time it was seen, or 0 on a time-out.
    int64_t WaitForPixels(uint32_t window, int width, int height)
    {
        const int64_t deadline = MonotonicNs() + kPixelsTimeoutNs;
        while (MonotonicNs() < deadline) {
            if (Painted(window, width, height / 3) && Painted(window, width, 2 * height / 3))
                return MonotonicNs();
            nanosleep(&kPollPause, nullptr);
        }
        return 0;
    }

private:
    // Whether row `y` of `window` is painted: mostly other than black. A window not yet
    // mapped answers with an error, which counts as not painted.
    bool Painted(uint32_t window, int width, int y)
    {
        const auto cookie = xcb_get_image(Connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, static_cast<int16_t>(y),
                                          static_cast<uint16_t>(width), 1, ~0u);
        xcb_generic_error_t* error = nullptr;
        const std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
            xcb_get_image_reply(Connection, cookie, &error), &std::free);
        std::free(error);
        if (!reply || reply->depth < 24)
            return false;
        const int length = xcb_get_image_data_length(reply.get());
        const uint8_t* data = xcb_get_image_data(reply.get());
        const int pixels = std::min(length / 4, width);
        int painted = 0;
        for (int i = 0; i < pixels; ++i) {
            const uint8_t* pixel = data + 4 * i;
            painted += (pixel[0] | pixel[1] | pixel[2]) != 0 ? 1 : 0;
        }
        return pixels > 0 && painted >= kPaintedShare * pixels;
    }

    xcb_connection_t* Connection;
};

struct Start {
    std::array<double, kPhaseCount> Phases{};
    int Width = 0;
    int Height = 0;
};

// Reads the child's lines into `phases` (ms from `start`) up to and including its window line
// (when `untilWindow`) or to the end; false on a malformed line.
bool ReadLines(FILE* lines, int64_t start, Start& run, std::array<bool, kPhaseCount>& seen, uint32_t* window)
{
    char line[128];
    while (std::fgets(line, sizeof line, lines) != nullptr) {
        int phase = 0;
        unsigned long long value = 0;
        int width = 0;
        int height = 0;
        if (window != nullptr && std::sscanf(line, "%d %llu %d %d", &phase, &value, &width, &height) == 4 &&
            phase == kWindowLine) {
            *window = static_cast<uint32_t>(value);
            run.Width = width;
            run.Height = height;
            return true;
        }
        long long at = 0;
        if (std::sscanf(line, "%d %lld", &phase, &at) != 2 || phase < 0 || phase >= kPixels)
            return false;
        run.Phases[static_cast<size_t>(phase)] = static_cast<double>(at - start) / 1e6;
        seen[static_cast<size_t>(phase)] = true;
    }
    return window == nullptr;
}

// One fresh start of a child given `options`: its phases in ms from the spawn, or none when it
// failed.
bool TimeOneStart(PixelReader& pixels, const std::vector<std::string>& options, Start& run)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return false;
    std::vector<std::string> arguments{"/proc/self/exe"};
    for (const std::string& option : options)
        arguments.push_back(option == "FD" ? std::to_string(pipeFds[1]) : option);
    std::vector<char*> childArgv;
    for (std::string& argument : arguments)
        childArgv.push_back(argument.data());
    childArgv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    pid_t child = 0;
    const int64_t start = MonotonicNs();
    const int spawned = posix_spawn(&child, childArgv[0], &actions, nullptr, childArgv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        return false;
    }
    FILE* lines = fdopen(pipeFds[0], "r");
    std::array<bool, kPhaseCount> seen{};
    uint32_t window = 0;
    bool read = ReadLines(lines, start, run, seen, &window);
    if (read) {
        const int64_t painted = pixels.WaitForPixels(window, run.Width, run.Height);
        run.Phases[kPixels] = static_cast<double>(painted - start) / 1e6;
        seen[kPixels] = painted != 0;
        read = ReadLines(lines, start, run, seen, nullptr);
    }
    std::fclose(lines);
    int status = 0;
    waitpid(child, &status, 0);
    return read && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
           std::all_of(seen.begin(), seen.end(), [](bool s) { return s; });
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

using Times = std::array<std::vector<double>, kPhaseCount>;

void PrintPhases(const char* what, const Times& times)
{
    std::printf("%s\n%-24s %8s %8s %8s\n", what, "phase", "median", "min", "max");
    for (size_t p = 0; p < kPhaseCount; ++p) {
        const auto [low, high] = std::minmax_element(times[p].begin(), times[p].end());
        std::printf("%-24s %8.1f %8.1f %8.1f\n", kPhaseNames[p], Median(times[p]), *low, *high);
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc == 3 && std::strcmp(argv[1], kToolOption) == 0) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        return RunTool(argc, argv, std::atoi(argv[2]));
    }
    if (argc == 5 && std::strcmp(argv[1], kEmptyOption) == 0) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        return RunEmpty(argc, argv, std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    }

    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRuns;
    PixelReader pixels;
    if (!pixels.Connected()) {
        std::fprintf(stderr, "start_time: no X display (run it under xvfb-run -a -s \"-screen 0 1920x1200x24\")\n");
        return EXIT_FAILURE;
    }
    Times tool;
    Times empty;
    std::vector<double> pixelsOverEmpty;
    std::vector<double> tickAfterPixels;
    std::string size;
    for (int run = 0; run < runs; ++run) {
        // The empty window takes the tool's size, which the first run tells; after it the two
        // take turns at going first.
        Start toolRun;
        Start emptyRun;
        auto runTool = [&] { return TimeOneStart(pixels, {kToolOption, "FD"}, toolRun); };
        auto runEmpty = [&] { return TimeOneStart(pixels, {kEmptyOption, "FD", size.substr(0, size.find(' ')),
                                                           size.substr(size.find(' ') + 1)}, emptyRun); };
        const bool toolFirst = run % 2 == 0;
        bool done = toolFirst ? runTool() : runEmpty();
        if (done && run == 0)
            size = std::to_string(toolRun.Width) + " " + std::to_string(toolRun.Height);
        done = done && (toolFirst ? runEmpty() : runTool());
        if (!done) {
            std::fprintf(stderr, "start_time: run %d failed\n", run + 1);
            return EXIT_FAILURE;
        }
        for (size_t p = 0; p < kPhaseCount; ++p) {
            tool[p].push_back(toolRun.Phases[p]);
            empty[p].push_back(emptyRun.Phases[p]);
        }
        pixelsOverEmpty.push_back(toolRun.Phases[kPixels] - emptyRun.Phases[kPixels]);
        tickAfterPixels.push_back(toolRun.Phases[kFirstTick] - toolRun.Phases[kPixels]);
    }

    std::printf("%d fresh processes each, X display %s, window %s; ms from the spawn\n", runs,
                qgetenv("DISPLAY").constData(), size.c_str());
    PrintPhases("ravuve-config", tool);
    PrintPhases("empty Qt window of the same size and timer", empty);
    std::printf("first pixels after the empty window's, median of the runs' differences: %.1f ms (goal %.0f)\n",
                Median(pixelsOverEmpty), kPixelsGoalMs);
    std::printf("first tick after the first pixels, median: %.1f ms (goal %d)\n", Median(tickAfterPixels),
                TMainWin::kPollIntervalMs);
    Ratios::Set("first pixels: tool / empty window", Median(tool[kPixels]), Median(empty[kPixels]),
                "the empty window's first pixels");
    Ratios::Set("first pixels: tool / (empty window + 30 ms)", Median(tool[kPixels]),
                Median(empty[kPixels]) + kPixelsGoalMs, "the goal");
    Ratios::Set("first tick after first pixels / interval", Median(tickAfterPixels), TMainWin::kPollIntervalMs,
                "the poll interval");
    Ratios::Print();
    return 0;
}
