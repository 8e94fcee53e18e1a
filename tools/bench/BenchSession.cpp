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
      MainWin({WithStartingScenario(Installation).Bulk(), Installation.Hid(), clock}),
      UpgradeInfoBx(&MainWin, catalogue, clock),
      Control(Installation, catalogue, MainWin)
{
    MainWin.SetUpgradeInfoBx(&UpgradeInfoBx);
}

void BenchSession::Show()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    MainWin.show();
    if (screen == nullptr) {
        Control.show();
        return;
    }
    const QRect space = screen->availableGeometry();
    MainWin.move(space.topLeft());
    const int left = MainWin.frameGeometry().right() + kWindowGap;
    const int width = std::max(kControlMinWidth, space.right() - left);
    Control.setGeometry(std::min(left, space.right() - width), space.top(), width, space.height());
    Control.show();
}
