#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

class CliInstallation;

// The name that begins every line the program writes on standard error.
inline constexpr const char* kProgramName = "ravuve-cli";

// What one run of ravuve-cli needs from outside it, so that tests run it whole on a simulated
// installation and a virtual clock.
struct CliEnvironment {
    // The installation a run works on: the real back ends, or with --simulated the simulated one.
    std::function<CliInstallation&(bool simulated)> Installation;
    // Where --trace FILE goes instead of FILE (tests): a stream, or nullptr when it cannot be
    // opened. Left empty, the run opens FILE itself, under its lock, within its bound, created
    // for its owner only (RotatingTraceFile).
    std::function<std::ostream*(const std::string& path)> OpenTrace;
    std::ostream& Out;
    std::ostream& Err;
    // Whether Err is a terminal, where the upgrade progress is a bar.
    bool ErrIsTerminal = false;
    // Asked once a poll step by watch; true ends it (an interruption, Ctrl-C).
    std::function<bool()> Interrupted = [] { return false; };
};

// Runs one command line (without the program's name) and returns the exit code (CliExit).
// The command's records go to Out, as text or JSON; a failure leaves one line on Err and,
// with --json, an error object on Out.
int RunCli(const std::vector<std::string>& arguments, CliEnvironment& environment);
