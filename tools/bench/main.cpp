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
#include "upgrade/FirmwareCatalogue.h"

#include <QApplication>
#include <QStringList>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kScreenshotsFailed = 1;
// Without a display the bench says so and ends, where Qt would abort.
constexpr int kNoDisplay = 1;
const QString kScreenshotsOption = QStringLiteral("--screenshots");

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// Why no window can be shown, as ravuve-config decides it before Qt is started (Qt aborts
// where it finds no display); empty when it may find one. Qt tries the platform plugins
// QT_QPA_PLATFORM lists (NAME or NAME:ARGUMENTS, parted by ';'); without it, on Linux and the
// other X11 systems, it takes the session's (XDG_SESSION_TYPE: wayland, except under GNOME, or
// x11), falling back to xcb. xcb needs DISPLAY and a wayland plugin WAYLAND_DISPLAY; any other
// plugin (offscreen, vnc, eglfs, the Windows and macOS ones) is left to Qt.
std::optional<std::string> MissingDisplay()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    std::vector<std::string> plugins;
    std::istringstream listed(Environment("QT_QPA_PLATFORM"));
    for (std::string entry; std::getline(listed, entry, ';');)
        plugins.push_back(entry.substr(0, entry.find(':')));
    if (plugins.empty()) {
        std::string desktops = Environment("XDG_CURRENT_DESKTOP") + Environment("XDG_SESSION_DESKTOP");
        std::transform(desktops.begin(), desktops.end(), desktops.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (Environment("XDG_SESSION_TYPE") == "wayland" && desktops.find("gnome") == std::string::npos)
            plugins.push_back("wayland");
        plugins.push_back("xcb");
    }
    std::vector<std::string> unset;
    for (const std::string& plugin : plugins) {
        const char* needed = plugin == "xcb" ? "DISPLAY" : plugin.rfind("wayland", 0) == 0 ? "WAYLAND_DISPLAY" : nullptr;
        if (needed == nullptr || !Environment(needed).empty())
            return std::nullopt;
        if (std::find(unset.begin(), unset.end(), needed) == unset.end())
            unset.emplace_back(needed);
    }
    std::string names;
    for (const std::string& name : unset)
        names += (names.empty() ? "" : ", ") + name;
    return "no display to open the window on (" + names + " not set)";
#else
    return std::nullopt;
#endif
}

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
