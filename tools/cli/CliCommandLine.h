#pragma once

#include "trace/TraceOptions.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace CLI {
class App;
}

enum class CliCommand { Devices, Readers, Watch, SetSpeed, SetAddress, Options, G35, Show, K17Config, Upgrade, Check, Report };
enum class ReportLanguage { Polish, English };
enum class UpgradeTarget { Manager, K17, Reader, Readers };

// The supply limits the checks apply unless told others: a band around the 12 V the readers
// are fed with, narrower than what a 12 V reader tolerates, and a ripple well above what a
// sound supply shows (the simulated installation's readers show 20 to 60 mV).
inline constexpr uint32_t kDefaultMinVoltageMv = 11000;
inline constexpr uint32_t kDefaultMaxVoltageMv = 14000;
inline constexpr uint32_t kDefaultMaxRippleMv = 200;

// What one run of ravuve-cli is asked to do, as its command line says it. A setting the
// command line does not give stays empty: the command keeps what the device holds.
struct CliRequest {
    bool Json = false;
    bool Simulated = false;
    std::optional<std::string> TracePath;
    // --trace-limit, --trace-empty-reads
    TraceOptions Trace;
    // --scene FILE: the simulated installation's scene instead of the starting one; with
    // --keep-scene the run writes what it changed back to FILE.
    std::optional<std::string> ScenePath;
    bool KeepScene = false;
    CliCommand Command = CliCommand::Devices;

    // watch: stop after so many events, or so long, or at an interruption.
    std::optional<uint64_t> WatchEvents;
    std::optional<uint64_t> WatchMs;
    // set-speed
    uint32_t Baud = 0;
    // The reader (NR or NR:TYPE) of set-address, options, g35, show and upgrade reader.
    std::string Reader;
    // set-address
    int Address = 0;
    // options
    bool AllReaders = false;
    std::optional<bool> PinWhole;
    std::optional<bool> StarClears;
    std::optional<bool> ReadVuRe;
    // g35: the items of the activity time (4 s steps from 4 s) and of the two modes.
    std::optional<int> G35TimeItem;
    std::optional<int> G35Reader1Mode;
    std::optional<int> G35Reader2Mode;
    // k17 config: character items (K17Characters.h) and the two switches.
    std::optional<int> CardPrefix;
    std::optional<int> VuRePrefix;
    std::optional<int> Suffix;
    std::optional<bool> K17ReadVuRe;
    std::optional<bool> Enter;
    // upgrade
    UpgradeTarget Target = UpgradeTarget::Manager;
    // check and report: the limits of the supply checks, in millivolts, and whether the
    // VE-K17 belongs to the site.
    uint32_t MinVoltageMv = kDefaultMinVoltageMv;
    uint32_t MaxVoltageMv = kDefaultMaxVoltageMv;
    uint32_t MaxRippleMv = kDefaultMaxRippleMv;
    bool WantK17 = false;
    // report
    std::optional<std::string> HtmlPath;
    bool Overwrite = false;
    std::string Site;
    std::string Technician;
    ReportLanguage Language = ReportLanguage::Polish;
};

// The names of the G35 reader modes, in item order.
inline constexpr const char* kG35ModeNames[] = {"both", "inputs", "outputs"};
// The G35 activity time of an item: 4 s for item 0, 4 s more for each item after it.
inline constexpr int kG35TimeStepSeconds = 4;
inline constexpr int kG35TimeItems = 16;

// `arguments` without the program's name. Returns the request, or the exit code when the
// command line was answered: 0 after --help or --version (printed on `out`), 2 for a command
// line that is not understood (one line on `err`).
std::variant<CliRequest, int> ParseCommandLine(const std::vector<std::string>& arguments, std::ostream& out,
                                               std::ostream& err);
// Hands `document` the whole command line as --help describes it, its options and commands
// with their texts, for what documents it beside --help (the manual page).
void DescribeCommandLine(const std::function<void(const CLI::App&)>& document);
