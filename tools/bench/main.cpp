// ravuve-bench: the tool on a simulated installation, in real time, with a control window to
// plug devices, script events and inject faults. It carries the stand-in firmware images the
// simulated devices accept.
//
//   ravuve-bench                      the bench
//   ravuve-bench --screenshots DIR    the README's screenshots into DIR, then exit (best run
//                                     with QT_QPA_PLATFORM=offscreen)
#include "BenchSession.h"
#include "ScreenshotTour.h"
#include "diag/ui/QtMessagePresenter.h"
#include "platform/SystemClock.h"
#include "ui/DisplayCheck.h"
#include "upgrade/FirmwareCatalogue.h"

#include <QApplication>
#include <QStringList>

#include <iostream>
#include <optional>
#include <string>

namespace {

constexpr int kScreenshotsFailed = 1;
// Without a display the bench says so and ends, where Qt would abort.
constexpr int kNoDisplay = 1;
const QString kScreenshotsOption = QStringLiteral("--screenshots");
}  // namespace

int main(int argc, char* argv[])
{
    if (const std::optional<std::string> missing = MissingDisplay()) {
        std::cerr << "ravuve-bench: " << *missing << "\n";
        return kNoDisplay;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationDisplayName(QString());
    QtMessagePresenter presenter;
    SetMessagePresenter(&presenter);

    const QStringList arguments = QApplication::arguments();
    const qsizetype option = arguments.indexOf(kScreenshotsOption);
    if (option >= 0 && option + 1 < arguments.size())
        return TakeScreenshots(arguments[option + 1]) ? 0 : kScreenshotsFailed;

    SystemClock clock;
    BenchSession session(clock, StoredFirmware());
    session.Show();
    return QApplication::exec();
}
