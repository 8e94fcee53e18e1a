#pragma once

#include "CliCommandLine.h"
#include "CliExit.h"
#include "DeviceFacts.h"

#include <functional>
#include <optional>
#include <ostream>
#include <string>

class CliInstallation;
class TraceSet;

// Where a command writes its records: each as one JSON line, or as text, as the command line
// chose; every record is flushed at once, so that a pipe sees events as they come.
class CommandOutput {
public:
    CommandOutput(std::ostream& out, bool json) : Out(out), AsJson(json) {}
    bool Json() const { return AsJson; }
    // `text` ends with its own line break.
    void Write(const ::Json& document, const std::string& text);

private:
    std::ostream& Out;
    bool AsJson;
};

// What a command runs with.
struct CommandContext {
    CliInstallation& Installation;
    TraceSet& Trace;
    const CliRequest& Request;
    CommandOutput& Output;
    // The upgrade's progress goes here (standard error), as a bar when it is a terminal.
    std::ostream& Progress;
    bool ProgressIsTerminal;
    // Asked once a poll step by watch; true ends it.
    std::function<bool()> Interrupted;
};

// What a command reports: its record, and the failure that ends it after the record, if any. A
// command that cannot report anything throws its CliFailure instead. A null document writes
// nothing (watch has written its records as they came).
struct CommandResult {
    Json Document;
    std::string Text;
    std::optional<CliFailure> Failure;
};

CommandResult RunDevices(CommandContext& context);
CommandResult RunReaders(CommandContext& context);
CommandResult RunWatch(CommandContext& context);
CommandResult RunSetSpeed(CommandContext& context);
CommandResult RunSetAddress(CommandContext& context);
CommandResult RunOptions(CommandContext& context);
CommandResult RunG35(CommandContext& context);
CommandResult RunShow(CommandContext& context);
CommandResult RunK17Config(CommandContext& context);
CommandResult RunUpgrade(CommandContext& context);
CommandResult RunCheck(CommandContext& context);
CommandResult RunReport(CommandContext& context);
