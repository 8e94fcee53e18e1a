// ravuve-config: the tool on the real devices. Without arguments it opens the window; it keeps
// no state of its own, and everything it shows comes from the devices. The command line is read
// before Qt starts, so that --version and --help answer without a display. --trace FILE writes
// the traffic of both links to FILE as it goes (TraceFile), for a fault report.
#include "BuildSettings.h"
#include "app/TMainWin.h"
#include "diag/MsgDlgs.h"
#include "diag/ui/QtMessagePresenter.h"
#include "platform/PlatformBackends.h"
#include "platform/SystemClock.h"
#include "trace/TraceFile.h"
#include "upgrade/FirmwareCatalogue.h"
#include "upgrade/ui/TUpgradeInfoBx.h"

#include <CLI/CLI.hpp>

#include <QApplication>
#include <QMessageBox>

#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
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

// The trace file, opened before any window; nothing when it cannot be written (said on
// standard error).
std::unique_ptr<std::ofstream> OpenTraceFile(const std::string& path)
{
    auto file = std::make_unique<std::ofstream>(path, std::ios::out | std::ios::trunc);
    if (*file)
        return file;
    std::cerr << kProgramName << ": cannot write the trace file " << path << ": " << std::strerror(errno) << "\n";
    return nullptr;
}

}  // namespace

int main(int argc, char* argv[])
{
    CLI::App commandLine(kDescription, kProgramName);
    commandLine.set_version_flag("--version", std::string(kProgramName) + " " + RAVUVE_VERSION_TEXT,
                                 "Print the version and exit");
    std::string tracePath;
    CLI::Option* traceOption =
        commandLine.add_option("--trace", tracePath, "Write every frame of both links to FILE, for a fault report")
            ->type_name("FILE");
    if (const std::optional<int> exitCode = ReadCommandLine(commandLine, argc, argv))
        return *exitCode;
    std::unique_ptr<std::ofstream> traceFile;
    if (traceOption->count() > 0 && !(traceFile = OpenTraceFile(tracePath)))
        return kStartFailed;

    QApplication application(argc, argv);
    QApplication::setApplicationDisplayName(QString());
    QtMessagePresenter presenter;
    SetMessagePresenter(&presenter);
    try {
        // A device that is there but may not be opened is told of in a box; the poll step that
        // meets it runs with the poll timer off until the box is closed.
        const auto tellRefusal = [](const std::string& text) { InfoBox(text); };
        const auto bulk = CreateBulkPlatform(tellRefusal);
        const auto hid = CreateHidPlatform(tellRefusal);
        SystemClock clock;
        std::optional<TraceFile> trace;
        if (traceFile)
            trace.emplace(*traceFile, clock, std::string(kProgramName) + " " + RAVUVE_VERSION_TEXT);
        TMainWin mainWin({*bulk, *hid, clock, StoredFirmware(), trace ? static_cast<TraceSet&>(*trace) : TraceSink});
        TUpgradeInfoBx upgradeInfoBx(&mainWin);
        mainWin.SetUpgradeView(upgradeInfoBx);
        mainWin.show();
        QApplication::exec();
    } catch (const std::exception& failure) {
        QMessageBox::critical(nullptr, QString(), QString::fromLocal8Bit(failure.what()));
        return kStartFailed;
    }
    return 0;
}
