#include "CliRun.h"

#include "BuildSettings.h"
#include "CliCommandLine.h"
#include "CliExit.h"
#include "CliInstallation.h"
#include "Commands.h"
#include "diag/TraceSet.h"
#include "trace/TraceFile.h"

#include <optional>
#include <variant>

namespace {

constexpr const char* kProgramName = "ravuve-cli";

CommandResult Run(CommandContext& context)
{
    switch (context.Request.Command) {
    case CliCommand::Devices:
        return RunDevices(context);
    case CliCommand::Readers:
        return RunReaders(context);
    case CliCommand::Watch:
        return RunWatch(context);
    case CliCommand::SetSpeed:
        return RunSetSpeed(context);
    case CliCommand::SetAddress:
        return RunSetAddress(context);
    case CliCommand::Options:
        return RunOptions(context);
    case CliCommand::G35:
        return RunG35(context);
    case CliCommand::Show:
        return RunShow(context);
    case CliCommand::K17Config:
        return RunK17Config(context);
    case CliCommand::Upgrade:
        return RunUpgrade(context);
    }
    return RunDevices(context);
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
    if (AsJson)
        Out << document.dump() << '\n';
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
    const char* name = CommandName(request.Command);
    try {
        CommandResult result = Run(context);
        if (result.Failure)
            result.Document["error"] = ErrorJson(*result.Failure);
        if (!result.Document.is_null())
            output.Write(result.Document, result.Text);
        return result.Failure ? Fail(*result.Failure, environment.Err) : static_cast<int>(CliExit::Success);
    } catch (const CliFailure& failure) {
        output.Write({{"command", name}, {"error", ErrorJson(failure)}}, std::string());
        return Fail(failure, environment.Err);
    }
}
