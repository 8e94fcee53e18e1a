#include "BenchSession.h"

#include "StartingScenario.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace {

// Builds the scenario before the window exists, so that its first tick finds it.
BenchInstallation& WithStartingScenario(BenchInstallation& installation)
{
    BuildStartingScenario(installation);
    return installation;
}

}  // namespace

BenchSession::BenchSession(Clock& clock, FirmwareCatalogue& catalogue)
    : Installation(clock),
      MainWin({WithStartingScenario(Installation).Bulk(), Installation.Hid(), clock, catalogue}),
      UpgradeInfoBx(&MainWin),
      Control(Installation, catalogue, MainWin)
{
    MainWin.SetUpgradeView(UpgradeInfoBx);
}

void BenchSession::Show()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        MainWin.show();
        Control.show();
        return;
    }
    // Placed before they are shown, with move(): the position is then the frame's, and the
    // window manager keeps both title bars on the screen. The frames are not known yet, so the
    // control window is as tall as the main window (which the screen must hold anyway) and
    // leaves a gap at the right edge for its border.
    const QRect space = screen->availableGeometry();
    MainWin.move(space.topLeft());
    const int left = space.left() + MainWin.width() + kWindowGap;
    const int width = std::max(kControlMinWidth, space.right() + 1 - kWindowGap - left);
    Control.move(std::max(space.left(), std::min(left, space.right() + 1 - width)), space.top());
    Control.resize(width, std::min(MainWin.height(), space.height()));
    MainWin.show();
    Control.show();
}
