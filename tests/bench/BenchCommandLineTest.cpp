// ravuve-bench's command line, read before Qt starts: each option with its argument, the bench
// without one, --version and --help before anything else, and an option whose argument is
// missing told as a usage fault that names it.
#include "BenchCommandLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct CommandLine {
    const char* Name;
    std::vector<std::string> Arguments;
    BenchCommand::Kind What;
    std::string Argument;
    // The fault's first line; empty when understood.
    std::string Fault;
};

void PrintTo(const CommandLine& row, std::ostream* out) { *out << row.Name; }

class Read : public testing::TestWithParam<CommandLine> {};

TEST_P(Read, AsTheBenchTakesIt)
{
    const CommandLine& row = GetParam();
    const BenchCommand command = BenchCommand::Read(row.Arguments);
    EXPECT_EQ(command.Fault.substr(0, command.Fault.find('\n')), row.Fault);
    if (!row.Fault.empty()) {
        EXPECT_NE(command.Fault.find("\nusage: ravuve-bench "), std::string::npos) << command.Fault;
        return;
    }
    EXPECT_EQ(command.What, row.What);
    EXPECT_EQ(command.Argument, row.Argument);
}

using Kind = BenchCommand::Kind;

INSTANTIATE_TEST_SUITE_P(
    BenchCommandLine, Read,
    testing::Values(
        CommandLine{"nothing", {}, Kind::Bench, "", ""},
        CommandLine{"a trace to replay", {"--replay", "fault.trace"}, Kind::Replay, "fault.trace", ""},
        CommandLine{"screenshots into a folder", {"--screenshots", "shots"}, Kind::Screenshots, "shots", ""},
        CommandLine{"screenshots before a replay", {"--replay", "fault.trace", "--screenshots", "shots"},
                    Kind::Screenshots, "shots", ""},
        CommandLine{"an option of Qt's left to it", {"-platform", "offscreen", "--replay", "fault.trace"},
                    Kind::Replay, "fault.trace", ""},
        CommandLine{"replay without a file", {"--replay"}, Kind::Bench, "",
                    "ravuve-bench: --replay needs the trace FILE after it"},
        CommandLine{"replay followed by another option", {"--replay", "-platform", "offscreen"}, Kind::Bench, "",
                    "ravuve-bench: --replay needs the trace FILE after it"},
        CommandLine{"screenshots without a folder", {"--screenshots"}, Kind::Bench, "",
                    "ravuve-bench: --screenshots needs the folder DIR after it"},
        CommandLine{"the version", {"--version"}, Kind::Version, "", ""},
        CommandLine{"the help", {"--help"}, Kind::Help, "", ""},
        CommandLine{"the short help", {"-h"}, Kind::Help, "", ""},
        CommandLine{"the help before the version", {"--version", "--help"}, Kind::Help, "", ""},
        CommandLine{"the version whatever else", {"--replay", "--version"}, Kind::Version, "", ""}),
    [](const testing::TestParamInfo<CommandLine>& info) {
        std::string name = info.param.Name;
        std::replace(name.begin(), name.end(), ' ', '_');
        std::erase(name, '\'');
        return name;
    });

}  // namespace
