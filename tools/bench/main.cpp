// ravuve-bench: the tool on a simulated installation, in real time, with a control window to
// plug devices, script events and inject faults. It carries the stand-in firmware images the
// simulated devices accept.
//
//   ravuve-bench                      the bench
//   ravuve-bench --screenshots DIR    the README's screenshots into DIR, then exit (best run
//                                     with QT_QPA_PLATFORM=offscreen)
//   ravuve-bench --replay FILE        the window on the devices of a traffic trace, played again
//                                     in real time, with a view of where the replay stands
//   ravuve-bench --version | --help   the answer, without a display
// An option without its argument ends the bench with exit 2 (BenchCommand).
#include "BenchCommandLine.h"
#include "BuildSettings.h"
#include "BenchSession.h"
#include "ReplaySession.h"
#include "ScreenshotTour.h"
#include "diag/ui/QtMessagePresenter.h"
#include "platform/SystemClock.h"
#include "replay/TraceParser.h"
#include "ui/DisplayCheck.h"
#include "upgrade/FirmwareCatalogue.h"

#include <QApplication>
#include <QStringList>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kScreenshotsFailed = 1;
// A trace that cannot be read or replayed.
constexpr int kReplayFailed = 1;
// Without a display the bench says so and ends, where Qt would abort.
constexpr int kNoDisplay = 1;

// The window on the devices of the trace at `path`, until it is closed.
int Replay(const QString& path)
{
    const std::string file = path.toStdString();
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::cerr << "ravuve-bench: cannot read the trace " << file << "\n";
        return kReplayFailed;
    }
    std::ostringstream content;
    content << in.rdbuf();
    std::istringstream text(content.str());
    ParsedTrace trace;
    try {
        trace = TraceParser::Parse(text);
    } catch (const TraceParseError& refused) {
        std::cerr << "ravuve-bench: cannot replay " << file << ": " << refused.what() << "\n";
        return kReplayFailed;
    }
    QStringList lines = QString::fromUtf8(content.str()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    SystemClock clock;
    ReplaySession session(std::move(trace), path, lines, clock, StoredFirmware(), std::cerr);
    session.Show();
    return QApplication::exec();
}
}  // namespace

int main(int argc, char* argv[])
{
    const BenchCommand understood = BenchCommand::Read(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
    if (!understood.Fault.empty()) {
        std::cerr << understood.Fault;
        return BenchCommand::kUsageError;
    }
    if (understood.What == BenchCommand::Kind::Help) {
        std::cout << BenchCommand::Help();
        return 0;
    }
    if (understood.What == BenchCommand::Kind::Version) {
        std::cout << "ravuve-bench " << RAVUVE_VERSION_TEXT << "\n";
        return 0;
    }
    if (const std::optional<std::string> missing = MissingDisplay()) {
        std::cerr << "ravuve-bench: " << *missing << "\n";
        return kNoDisplay;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationDisplayName(QString());
    QtMessagePresenter presenter;
    SetMessagePresenter(&presenter);

    // Read again from Qt's arguments, which hold a path as the system gave it (in UTF-16 on
    // Windows), not as the narrow argv had room for.
    std::vector<std::string> arguments;
    for (const QString& argument : QApplication::arguments().mid(1))
        arguments.push_back(argument.toStdString());
    const BenchCommand command = BenchCommand::Read(arguments);
    if (command.What == BenchCommand::Kind::Screenshots)
        return TakeScreenshots(QString::fromStdString(command.Argument)) ? 0 : kScreenshotsFailed;
    if (command.What == BenchCommand::Kind::Replay)
        return Replay(QString::fromStdString(command.Argument));

    SystemClock clock;
    BenchSession session(clock, StoredFirmware());
    session.Show();
    return QApplication::exec();
}
