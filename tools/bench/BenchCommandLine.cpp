#include "BenchCommandLine.h"

#include <algorithm>
#include <optional>

namespace {

const std::string kScreenshotsOption = "--screenshots";
const std::string kReplayOption = "--replay";
const std::string kUsage = "usage: ravuve-bench [--screenshots DIR | --replay FILE | --version | --help]";

}  // namespace

std::string BenchCommand::Help()
{
    return kUsage + "\n" +
           "RaVUVE Config's window on a simulated installation, with a control window to plug devices,\n"
           "script events and inject faults.\n"
           "\n"
           "  --screenshots DIR  write the README's screenshots into DIR, then exit\n"
           "  --replay FILE      the window on the devices of a traffic trace, played again in real time\n"
           "  --version          print the version and exit\n"
           "  -h, --help         print this help and exit\n";
}

BenchCommand BenchCommand::Read(const std::vector<std::string>& arguments)
{
    const auto given = [&](const std::string& option) {
        return std::find(arguments.begin(), arguments.end(), option) != arguments.end();
    };
    if (given("--help") || given("-h"))
        return {Kind::Help, {}, {}};
    if (given("--version"))
        return {Kind::Version, {}, {}};
    const auto read = [&](const std::string& option, const char* value, Kind what) -> std::optional<BenchCommand> {
        const auto at = std::find(arguments.begin(), arguments.end(), option);
        if (at == arguments.end())
            return std::nullopt;
        BenchCommand command;
        const auto next = at + 1;
        if (next == arguments.end() || next->empty() || next->front() == '-') {
            command.Fault = "ravuve-bench: " + option + " needs " + value + " after it\n" + kUsage + "\n";
            return command;
        }
        command.What = what;
        command.Argument = *next;
        return command;
    };
    if (std::optional<BenchCommand> screenshots = read(kScreenshotsOption, "the folder DIR", Kind::Screenshots))
        return *screenshots;
    if (std::optional<BenchCommand> replay = read(kReplayOption, "the trace FILE", Kind::Replay))
        return *replay;
    return {};
}
