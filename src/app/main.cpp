// ravuve-config: the tool on the real devices. Without arguments it opens the window; it keeps
// no state of its own, and everything it shows comes from the devices. The command line is read
// before Qt starts, so that --version and --help answer without a display, and without one the
// program says so and ends instead of letting Qt abort. --trace FILE writes the traffic of both
// links to FILE as it goes (TraceFile), for a fault report: under its lock, within its limit.
#include "BuildSettings.h"
#include "app/TMainWin.h"
#include "diag/MsgDlgs.h"
#include "diag/ui/QtMessagePresenter.h"
#include "platform/PlatformBackends.h"
#include "platform/SystemClock.h"
#include "trace/RotatingTraceFile.h"
#include "trace/TraceFile.h"
#include "trace/TracedBulkPlatform.h"
#include "trace/TracedHidPlatform.h"
#include "trace/ui/OperatorActionTrace.h"
#include "trace/TraceCommandLine.h"
#include "trace/TraceFileError.h"
#include "ui/DisplayCheck.h"
#include "upgrade/FirmwareCatalogue.h"
#include "upgrade/ui/TUpgradeInfoBx.h"

#include <CLI/CLI.hpp>

#include <QApplication>
#include <QMessageBox>

#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

namespace {

constexpr int kStartFailed = 1;
// A command line the program does not understand, as most tools report it.
constexpr int kUsageError = 2;

constexpr const char* kProgramName = "ravuve-config";
constexpr const char* kDescription =
    "RaVUVE Config: configuration and service of RaVUVE access-control devices.\n"
    "Without options it opens its window.";

// Empty when the window is to open. Otherwise the program's exit code: 0 after --version or
// --help have printed to standard output, kUsageError after the fault and the usage have gone
// to standard error.
std::optional<int> ReadCommandLine(CLI::App& commandLine, int argc, char* argv[])
{
    try {
        commandLine.parse(argc, argv);
    } catch (const CLI::Success& answered) {
        return commandLine.exit(answered);
    } catch (const CLI::ParseError& fault) {
        std::cerr << kProgramName << ": " << fault.what() << "\n\n" << commandLine.help();
        return kUsageError;
    }
    return std::nullopt;
}

// The box that tells of a trace that another program is writing.
std::string HeldTraceText(const std::string& path)
{
    return "Plik śladu " + path + " zapisuje już inny program. RaVUVE Config działa bez zapisu śladu.";
}

// The box that tells of a trace that could not be written further.
std::string FailedTraceText(const std::string& path, const std::string& reason)
{
    return "Nie można zapisać pliku śladu " + path + " (" + reason +
           "). Ślad kończy się w tym miejscu; RaVUVE Config działa dalej bez niego.";
}

}  // namespace

int main(int argc, char* argv[])
{
    CLI::App commandLine(kDescription, kProgramName);
    commandLine.set_version_flag("--version", std::string(kProgramName) + " " + RAVUVE_VERSION_TEXT,
                                 "Print the version and exit");
    std::string tracePath;
    TraceOptions traceOptions;
    CLI::Option* traceOption =
        commandLine.add_option("--trace", tracePath, "Write every frame of both links to FILE, for a fault report")
            ->type_name("FILE");
    AddTraceOptions(commandLine, traceOption, traceOptions);
    if (const std::optional<int> exitCode = ReadCommandLine(commandLine, argc, argv))
        return *exitCode;

    // The trace is opened before anything else, display or window. One that cannot be opened,
    // or not even begun, ends the program; one another program is writing is told of in a
    // box, and the window opens without a trace.
    SystemClock clock;
    std::unique_ptr<RotatingTraceFile> traceOutput;
    std::optional<TraceFile> trace;
    bool traceHeld = false;
    if (traceOption->count() > 0) {
        try {
            traceOutput = std::make_unique<RotatingTraceFile>(tracePath, traceOptions.LimitBytes);
        } catch (const TraceFileError& refused) {
            std::cerr << kProgramName << ": " << refused.what() << "\n";
            if (refused.What != TraceFileError::Kind::HeldByAnother)
                return kStartFailed;
            traceHeld = true;
        }
    }
    if (traceOutput) {
        trace.emplace(*traceOutput, clock, std::string(kProgramName) + " " + RAVUVE_VERSION_TEXT,
                      traceOptions.EmptyReads, traceOptions.Credentials);
        if (trace->Failure()) {
            std::cerr << kProgramName << ": " << *trace->Failure() << "\n";
            return kStartFailed;
        }
    }

    if (const std::optional<std::string> missing = MissingDisplay()) {
        std::cerr << kProgramName << ": " << *missing << "\n";
        return kStartFailed;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationDisplayName(QString());
    QtMessagePresenter presenter;
    SetMessagePresenter(&presenter);
    if (traceHeld)
        InfoBox(HeldTraceText(tracePath));
    if (trace) {
        // Told once, in the middle of the exchange whose line failed: the poll is off then,
        // as for every box.
        trace->OnFailure([&](const std::string& message) {
            std::cerr << kProgramName << ": " << message << "\n";
            InfoBox(FailedTraceText(tracePath, traceOutput->FailureReason()));
        });
    }
    try {
        // A device that is there but may not be opened is told of in a box; the poll step that
        // meets it runs with the poll timer off until the box is closed.
        const auto tellRefusal = [](const std::string& text) { InfoBox(text); };
        const auto bulk = CreateBulkPlatform(tellRefusal);
        const auto hid = CreateHidPlatform(tellRefusal);
        // With a trace, the devices are seen through it: when each came and went, what it showed.
        DeviceTrace untraced;
        DeviceTrace& deviceTrace = trace ? static_cast<DeviceTrace&>(*trace) : untraced;
        TracedBulkPlatform tracedBulk(*bulk, deviceTrace);
        TracedHidPlatform tracedHid(*hid, deviceTrace);
        TMainWin mainWin({.Bulk = tracedBulk,
                          .Hid = tracedHid,
                          .Time = clock,
                          .Firmware = StoredFirmware(),
                          .Trace = trace ? static_cast<TraceSet&>(*trace) : TraceSink,
                          .ControlsAfterFirstPaint = true});
        TUpgradeInfoBx upgradeInfoBx(&mainWin);
        mainWin.SetUpgradeView(upgradeInfoBx);
        std::optional<OperatorActionTrace> actions;
        if (trace)
            actions.emplace(*trace, std::vector<const QWidget*>{&mainWin, &upgradeInfoBx});
        mainWin.show();
        QApplication::exec();
    } catch (const std::exception& failure) {
        QMessageBox::critical(nullptr, QString(), QString::fromLocal8Bit(failure.what()));
        return kStartFailed;
    }
    return 0;
}
