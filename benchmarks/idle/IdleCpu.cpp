// What ravuve-config costs while it waits, on the real clock and the real back ends: the
// process's CPU time per poll tick, side by side in one run, for
//   window   an empty Qt window of the same size with the same 250 ms timer (the peer);
//   none     the tool with no device at all, on this machine's own sysfs;
//   foreign  the tool on a desktop with ordinary HID devices and no K17: the hidraw nodes of six
//            devices (keyboard, mouse, receiver, headset, game pad, UPS) laid over /sys in a
//            private mount namespace (a sysfs tree in a temporary directory bound over
//            /sys/class and /sys/devices/virtual), so that the tool's listing finds them where
//            it looks on a desktop, whichever code reads them. It needs root (CAP_SYS_ADMIN).
//            (libudev, and with it hidapi's enumeration, refuses nodes that are not on sysfs
//            itself: what hid_enumerate costs is measured by hid_benchmark.)
// Each kind runs in a fresh process of its own, in turns, round after round, each for a second
// and four ticks first (its first paint, and the first K17 step, which reads every node once)
// and then measured; each kind's figure is the
// median of its rounds, so that the rest of the machine's load weighs on all three alike.
//
//   idle_cpu [ROUNDS] [SECONDS] [window|none|foreign]
//       ROUNDS rounds (default 7) of SECONDS measured per kind (default 4); all three kinds
//       unless one is named (for strace -c)
//   idle_cpu --instructions [SECONDS]
//       each kind once under callgrind (valgrind on the PATH): the instructions per tick of its
//       measured part, which the machine's load does not move
//
// The platform is Qt's offscreen one unless QT_QPA_PLATFORM says otherwise.

#include "BuildSettings.h"
#include "app/TMainWin.h"
#include "hid/K17Ids.h"
#include "platform/hidapi/HidapiHidPlatform.h"
#include "platform/libusb/LibusbBulkPlatform.h"
#include "support/FakeHidraw.h"
#include "support/IdleWindow.h"
#include "support/Ratios.h"

#include <QApplication>
#include <QTimer>

#include <valgrind/callgrind.h>

#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kDefaultRounds = 7;
constexpr int kDefaultSeconds = 4;
constexpr int kWarmUpMs = 1000;
// Past the first K17 step, which reads every node once.
constexpr int kWarmUpTicks = 4;
constexpr uint16_t kManagerVendorId = RAVUVE_MANAGER_VID_VALUE;
constexpr uint16_t kManagerProductId = RAVUVE_MANAGER_PID_VALUE;

// The measured part under callgrind alone is dumped; elsewhere the marks do nothing.
IdleMeasured RunFor(int seconds, const int& ticks)
{
    return RunIdle(seconds, ticks, {kWarmUpMs, kWarmUpTicks}, [](bool starting) {
        if (starting)
            CALLGRIND_ZERO_STATS;
        else
            CALLGRIND_DUMP_STATS_AT("measured");
    });
}

IdleMeasured EmptyWindow(int seconds)
{
    QWidget window;
    window.resize(TMainWin::kWidth, TMainWin::kHeight);
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(TMainWin::kPollIntervalMs);
    int ticks = 0;
    // Off for the tick and on again after it, as the tool's poll timer.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        timer.stop();
        ++ticks;
        timer.start();
    });
    timer.start();
    window.show();
    return RunFor(seconds, ticks);
}

// The tool on the real back ends and this process's /sys.
IdleMeasured Tool(int seconds)
{
    LibusbBulkPlatform bulk(kManagerVendorId, kManagerProductId);
    HidapiHidPlatform hid(kK17VendorId, kK17ProductId);
    CountedToolWindow tool(bulk, hid);
    return RunFor(seconds, tool.Ticks);
}

// Lays `sysfs` over /sys for this process alone: a private mount namespace with the tree's
// class/ bound over /sys/class and its devices/virtual over /sys/devices/virtual.
bool LayOverSys(const FakeHidraw& sysfs)
{
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        std::fprintf(stderr, "idle_cpu: foreign needs a private mount namespace (run it as root): %s\n",
                     std::strerror(errno));
        return false;
    }
    const std::string classes = (sysfs.Root() / "class").string();
    const std::string devices = (sysfs.Root() / "devices" / "virtual").string();
    if (mount(classes.c_str(), "/sys/class", nullptr, MS_BIND, nullptr) != 0 ||
        mount(devices.c_str(), "/sys/devices/virtual", nullptr, MS_BIND, nullptr) != 0) {
        std::fprintf(stderr, "idle_cpu: cannot lay the nodes over /sys: %s\n", std::strerror(errno));
        return false;
    }
    return true;
}

constexpr const char* kKindOption = "--kind";

// One kind in this process, its figures on stdout: CPU microseconds and ticks.
int RunKind(int argc, char* argv[], const std::string& kind, int seconds)
{
    FakeHidraw sysfs;
    if (kind == "foreign") {
        sysfs.AddDesktop("virtual");
        if (!LayOverSys(sysfs))
            return EXIT_FAILURE;
    }
    QApplication application(argc, argv);
    const IdleMeasured measured = kind == "window" ? EmptyWindow(seconds) : Tool(seconds);
    std::printf("%.1f %d\n", measured.CpuUs, measured.Ticks);
    return 0;
}

// Runs `kind` in a fresh process, under `wrapper` (a command line before the program) when
// given; none when it failed.
std::optional<IdleMeasured> RunKindProcess(const std::string& self, const std::string& kind, int seconds,
                                           std::vector<std::string> wrapper = {})
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return std::nullopt;
    std::vector<std::string> arguments = std::move(wrapper);
    for (const std::string& argument : {self, std::string(kKindOption), kind, std::to_string(seconds)})
        arguments.push_back(argument);
    std::vector<char*> childArgv;
    for (std::string& argument : arguments)
        childArgv.push_back(argument.data());
    childArgv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, childArgv[0], &actions, nullptr, childArgv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        return std::nullopt;
    }
    FILE* output = fdopen(pipeFds[0], "r");
    double cpuUs = 0;
    int ticks = 0;
    const bool read = std::fscanf(output, "%lf %d", &cpuUs, &ticks) == 2;
    std::fclose(output);
    int status = 0;
    waitpid(child, &status, 0);
    if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return IdleMeasured{cpuUs, ticks};
}

// The kind's CPU time per tick, or none when it failed.
std::optional<double> MeasureKind(const std::string& self, const std::string& kind, int seconds)
{
    const std::optional<IdleMeasured> run = RunKindProcess(self, kind, seconds);
    if (!run)
        return std::nullopt;
    return run->CpuUs / std::max(run->Ticks, 1);
}

// The instructions of the first callgrind dump of `out`, over every thread: the "summary:"
// lines of its files, one a thread (out.1-01, out.1-02, …), a thread idle since the zeroing
// leaving none.
std::optional<double> DumpedInstructions(const std::filesystem::path& out)
{
    std::optional<double> total;
    std::error_code error;
    const std::string stem = out.filename().string() + ".1-";
    for (const auto& entry : std::filesystem::directory_iterator(out.parent_path(), error)) {
        if (entry.path().filename().string().rfind(stem, 0) != 0)
            continue;
        std::ifstream dump(entry.path());
        std::string line;
        while (std::getline(dump, line)) {
            if (line.rfind("summary: ", 0) == 0) {
                total = total.value_or(0) + std::strtod(line.c_str() + std::strlen("summary: "), nullptr);
                break;
            }
        }
    }
    return total;
}

// Each kind once under callgrind: instructions per tick of the measured part.
int MeasureInstructions(const std::string& self, int seconds)
{
    FakeHidraw dumps;
    const char* const order[] = {"window", "none", "foreign"};
    std::map<std::string, double> perTick;
    std::printf("instructions per tick under callgrind, %d s measured per kind, platform %s\n", seconds,
                qgetenv("QT_QPA_PLATFORM").constData());
    for (const char* name : order) {
        const std::filesystem::path out = dumps.Root() / name;
        const std::optional<IdleMeasured> run = RunKindProcess(
            self, name, seconds,
            {"valgrind", "-q", "--tool=callgrind", "--separate-threads=yes", "--callgrind-out-file=" + out.string()});
        const std::optional<double> instructions = DumpedInstructions(out);
        if (!run || !instructions) {
            std::fprintf(stderr, "idle_cpu: %s failed under callgrind\n", name);
            return EXIT_FAILURE;
        }
        perTick[name] = *instructions / std::max(run->Ticks, 1);
        std::printf("%-8s %12.0f instructions/tick over %d ticks\n", name, perTick[name], run->Ticks);
    }
    Ratios::Set("the tool without devices / an empty window (instructions/tick)", perTick["none"],
                perTick["window"], "an empty Qt window with the same timer");
    Ratios::Set("the tool with foreign HID nodes / without (instructions/tick)", perTick["foreign"], perTick["none"],
                "the tool with no device at all");
    Ratios::Print();
    return 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 4 && std::strcmp(argv[1], kKindOption) == 0)
        return RunKind(argc, argv, argv[2], std::max(1, std::atoi(argv[3])));

    std::error_code error;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
    if (argc >= 2 && std::strcmp(argv[1], "--instructions") == 0)
        return MeasureInstructions(self, argc > 2 ? std::max(1, std::atoi(argv[2])) : kDefaultSeconds);

    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRounds;
    const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : kDefaultSeconds;
    const std::string only = argc > 3 ? argv[3] : "";

    const char* const order[] = {"window", "none", "foreign"};
    std::map<std::string, std::vector<double>> perTick;
    for (int round = 0; round < rounds; ++round) {
        for (const char* name : order) {
            if (!only.empty() && only != name)
                continue;
            const std::optional<double> measured = MeasureKind(self, name, seconds);
            if (!measured) {
                std::fprintf(stderr, "idle_cpu: %s failed in round %d\n", name, round + 1);
                return EXIT_FAILURE;
            }
            perTick[name].push_back(*measured);
        }
    }

    std::printf("idle CPU, %d rounds of %d s per kind, a fresh process each, platform %s%s\n", rounds, seconds,
                qgetenv("QT_QPA_PLATFORM").constData(),
                std::filesystem::exists("/sys/class/hidraw", error) ? "" : "; this machine's sysfs has no hidraw class");
    std::printf("%-8s %14s %10s %10s\n", "kind", "median us/tick", "min", "max");
    std::map<std::string, double> median;
    for (const char* name : order) {
        auto& values = perTick[name];
        if (values.empty())
            continue;
        std::sort(values.begin(), values.end());
        median[name] = values[values.size() / 2];
        std::printf("%-8s %14.1f %10.1f %10.1f\n", name, median[name], values.front(), values.back());
    }
    if (median.count("window") && median.count("none"))
        Ratios::Set("the tool without devices / an empty window (us/tick)", median["none"], median["window"],
                    "an empty Qt window with the same timer");
    if (median.count("none") && median.count("foreign"))
        Ratios::Set("the tool with foreign HID nodes / without (us/tick)", median["foreign"], median["none"],
                    "the tool with no device at all");
    Ratios::Print();
    return 0;
}
