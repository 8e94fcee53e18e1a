#pragma once

#include <string>
#include <vector>

// What ravuve-bench is asked to do, read from its arguments before Qt starts, so that a command
// line it does not understand is told without a display:
//
//   ravuve-bench                      the bench
//   ravuve-bench --screenshots DIR    the README's screenshots into DIR
//   ravuve-bench --replay FILE        the window on the devices of a traffic trace
//   ravuve-bench --version | --help   the answer on standard output, and nothing else
//
// --help (or -h) and --version answer whatever else is given, --help first. An option of the
// other two needs the argument after it, and one that begins with '-' is another option, not its
// value. Arguments it does not know are left to Qt (-platform and the like). --screenshots comes
// first when both are given.
struct BenchCommand {
    enum class Kind { Bench, Screenshots, Replay, Version, Help };
    // What --help prints.
    static std::string Help();
    // A command line not understood, as most tools report it.
    static constexpr int kUsageError = 2;

    Kind What = Kind::Bench;
    // Screenshots: DIR; Replay: FILE.
    std::string Argument;
    // Empty when understood; otherwise the line that says why, and the usage.
    std::string Fault;

    // `arguments` without the program's name.
    static BenchCommand Read(const std::vector<std::string>& arguments);
};
