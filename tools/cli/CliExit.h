#pragma once

#include <span>
#include <string>

// What ravuve-cli's exit code tells a script. Each failure also leaves one line on standard
// error (and, with --json, an error object on standard output).
enum class CliExit : int {
    Success = 0,
    Failed = 1,         // the program could not run: a file of its own (trace, report, scene) cannot be written or read
    Usage = 2,          // the command line is not understood
    Absent = 3,         // the device, or the reader named, is not there
    Busy = 4,           // the device is there but held: by another program, or by this one
    LinkFailure = 5,    // the device stopped answering, or answered wrongly, during the command
    Refused = 6,        // the device refused the request, or the tool's rules did before anything was sent
    TwoAttached = 7,    // two managers or two VE-K17 readers are attached; the tool works with one
    AccessRefused = 8,  // the system refuses this program access to the device (udev rules)
    CheckFailed = 9,    // the site failed at least one of its commissioning checks
};

// The word a JSON error object names the exit by.
const char* ExitKind(CliExit exit);

// Every exit code, in order: its kind and what it tells, for the manual page.
struct ExitCodeEntry {
    CliExit Exit;
    const char* Kind;
    const char* Meaning;
};
std::span<const ExitCodeEntry> ExitCodes();

// A command that cannot be carried out, thrown by value: the exit code and its line.
struct CliFailure {
    CliExit Exit;
    std::string Message;
};
