#include "CliRun.h"

#include "BuildSettings.h"
#include "CliCommandLine.h"
#include "CliExit.h"
#include "CliInstallation.h"
#include "Commands.h"
#include "diag/TraceSet.h"
#include "trace/TraceFile.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <optional>
#include <variant>

namespace {

constexpr const char* kProgramName = "ravuve-cli";

// Every command: the name its JSON record gives it, and what runs it.
struct CommandEntry {
    CliCommand Command;
    const char* Name;
    CommandResult (*Run)(CommandContext& context);
};
constexpr CommandEntry kCommands[] = {
    {CliCommand::Devices, "devices", RunDevices},
    {CliCommand::Readers, "readers", RunReaders},
    {CliCommand::Watch, "watch", RunWatch},
    {CliCommand::SetSpeed, "set-speed", RunSetSpeed},
    {CliCommand::SetAddress, "set-address", RunSetAddress},
    {CliCommand::Options, "options", RunOptions},
    {CliCommand::G35, "g35", RunG35},
    {CliCommand::Show, "show", RunShow},
    {CliCommand::K17Config, "k17-config", RunK17Config},
    {CliCommand::Upgrade, "upgrade", RunUpgrade},
};

const CommandEntry& EntryOf(CliCommand command)
{
    const auto found = std::find_if(std::begin(kCommands), std::end(kCommands),
                                    [command](const CommandEntry& entry) { return entry.Command == command; });
    return found != std::end(kCommands) ? *found : kCommands[0];
}

Json ErrorJson(const CliFailure& failure)
{
    return {{"exit", static_cast<int>(failure.Exit)}, {"kind", ExitKind(failure.Exit)}, {"message", failure.Message}};
}

int Fail(const CliFailure& failure, std::ostream& err)
{
    err << kProgramName << ": " << failure.Message << '\n';
    return static_cast<int>(failure.Exit);
}

}  // namespace

void CommandOutput::Write(const ::Json& document, const std::string& text)
{
    // Text from a device that is no valid UTF-8 is written with replacement characters.
    if (AsJson)
        Out << document.dump(-1, ' ', false, ::Json::error_handler_t::replace) << '\n';
    else
        Out << text;
    Out.flush();
}

int RunCli(const std::vector<std::string>& arguments, CliEnvironment& environment)
{
    const std::variant<CliRequest, int> parsed = ParseCommandLine(arguments, environment.Out, environment.Err);
    if (const int* answered = std::get_if<int>(&parsed))
        return *answered;
    const CliRequest& request = std::get<CliRequest>(parsed);

    CliInstallation& installation = environment.Installation(request.Simulated);
    std::optional<TraceFile> traceFile;
    if (request.TracePath) {
        std::ostream* stream = environment.OpenTrace(*request.TracePath);
        if (stream == nullptr)
            return Fail({CliExit::Failed, "cannot write the trace file " + *request.TracePath}, environment.Err);
        traceFile.emplace(*stream, installation.Time(), std::string(kProgramName) + " " + RAVUVE_VERSION_TEXT);
    }
    CommandOutput output(environment.Out, request.Json);
    CommandContext context{installation,   traceFile ? static_cast<TraceSet&>(*traceFile) : TraceSink,
                           request,        output,
                           environment.Err, environment.ErrIsTerminal,
                           environment.Interrupted};
    const CommandEntry& command = EntryOf(request.Command);
    try {
        CommandResult result = command.Run(context);
        if (result.Failure)
            result.Document["error"] = ErrorJson(*result.Failure);
        if (!result.Document.is_null())
            output.Write(result.Document, result.Text);
        return result.Failure ? Fail(*result.Failure, environment.Err) : static_cast<int>(CliExit::Success);
    } catch (const CliFailure& failure) {
        output.Write({{"command", command.Name}, {"error", ErrorJson(failure)}}, std::string());
        return Fail(failure, environment.Err);
    } catch (const std::exception& fault) {
        // A fault of the program's own (memory, a stream), not of a device.
        const CliFailure failure{CliExit::Failed, fault.what()};
        output.Write({{"command", command.Name}, {"error", ErrorJson(failure)}}, std::string());
        return Fail(failure, environment.Err);
    }
}
