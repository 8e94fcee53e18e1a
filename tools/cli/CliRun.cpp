#include "CliRun.h"

#include "BuildSettings.h"
#include "CliCommandLine.h"
#include "CliExit.h"
#include "CliInstallation.h"
#include "Commands.h"
#include "SceneBinding.h"
#include "diag/TraceSet.h"
#include "TracedInstallation.h"
#include "trace/RotatingTraceFile.h"
#include "trace/StreamTraceOutput.h"
#include "trace/TraceFile.h"
#include "trace/TraceFileError.h"
#include "trace/TraceOptions.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <memory>
#include <optional>
#include <variant>

namespace {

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
    {CliCommand::Check, "check", RunCheck},
    {CliCommand::Report, "report", RunReport},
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

// The output --trace FILE goes to: the environment's stream, or FILE itself. Throws the
// CliFailure of a trace that cannot be opened.
std::unique_ptr<TraceOutput> OpenTraceOutput(const std::string& path, const TraceOptions& options,
                                             CliEnvironment& environment)
{
    if (environment.OpenTrace) {
        std::ostream* stream = environment.OpenTrace(path);
        if (stream == nullptr)
            throw CliFailure{CliExit::Failed, "cannot write the trace file " + path};
        return std::make_unique<StreamTraceOutput>(*stream, path);
    }
    try {
        return std::make_unique<RotatingTraceFile>(path, options.LimitBytes);
    } catch (const TraceFileError& refused) {
        throw CliFailure{CliExit::Failed, refused.what()};
    }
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

    CommandOutput output(environment.Out, request.Json);
    const CommandEntry& command = EntryOf(request.Command);
    const auto failBeforeAnyDevice = [&](const CliFailure& failure) {
        output.Write({{"command", command.Name}, {"error", ErrorJson(failure)}}, std::string());
        return Fail(failure, environment.Err);
    };
    CliInstallation& installation = environment.Installation(request.Simulated);
    std::optional<SceneBinding> scene;
    if (request.ScenePath) {
        try {
            scene.emplace(installation, *request.ScenePath);
        } catch (const CliFailure& failure) {
            return failBeforeAnyDevice(failure);
        }
    }
    // A trace that cannot be opened, or whose header cannot be written, stops the run before
    // any device is touched; one that fails later ends the run with its failure, after the
    // command's own result.
    const TraceOptions& traceOptions = request.Trace;
    std::unique_ptr<TraceOutput> traceOutput;
    std::optional<TraceFile> traceFile;
    if (request.TracePath) {
        try {
            traceOutput = OpenTraceOutput(*request.TracePath, traceOptions, environment);
        } catch (const CliFailure& failure) {
            return failBeforeAnyDevice(failure);
        }
        traceFile.emplace(*traceOutput, installation.Time(), std::string(kProgramName) + " " + RAVUVE_VERSION_TEXT,
                          traceOptions.EmptyReads, traceOptions.Credentials);
        if (traceFile->Failure())
            return failBeforeAnyDevice({CliExit::Failed, *traceFile->Failure()});
    }
    // With a trace, the devices are seen through it: when each came and went, what it showed.
    std::optional<TracedInstallation> tracedInstallation;
    if (traceFile)
        tracedInstallation.emplace(installation, *traceFile);
    CliInstallation& devices = tracedInstallation ? static_cast<CliInstallation&>(*tracedInstallation) : installation;
    CommandContext context{devices,        traceFile ? static_cast<TraceSet&>(*traceFile) : TraceSink,
                           request,        output,
                           environment.Err, environment.ErrIsTerminal,
                           environment.Interrupted};
    // The command's own failure decides the exit; a trace cut short beside it is told too.
    const auto traceFailure = [&]() -> std::optional<CliFailure> {
        if (!traceFile || !traceFile->Failure())
            return std::nullopt;
        return CliFailure{CliExit::Failed, *traceFile->Failure()};
    };
    const auto failAfterTheCommand = [&](const CliFailure& failure) {
        output.Write({{"command", command.Name}, {"error", ErrorJson(failure)}}, std::string());
        if (const std::optional<CliFailure> trace = traceFailure())
            Fail(*trace, environment.Err);
        return Fail(failure, environment.Err);
    };
    try {
        CommandResult result = command.Run(context);
        if (scene && request.KeepScene)
            scene->Keep();
        const std::optional<CliFailure> trace = traceFailure();
        if (!result.Failure && trace) {
            result.Failure = trace;
            if (result.Document.is_null())
                result.Document = {{"command", command.Name}};
        } else if (trace) {
            Fail(*trace, environment.Err);
        }
        if (result.Failure)
            result.Document["error"] = ErrorJson(*result.Failure);
        if (!result.Document.is_null())
            output.Write(result.Document, result.Text);
        return result.Failure ? Fail(*result.Failure, environment.Err) : static_cast<int>(CliExit::Success);
    } catch (const CliFailure& failure) {
        return failAfterTheCommand(failure);
    } catch (const std::exception& fault) {
        // A fault of the program's own (memory, a stream), not of a device.
        return failAfterTheCommand({CliExit::Failed, fault.what()});
    }
}
