#include "BenchSession.h"

#include "BenchPlacement.h"
#include "sim/installation/StartingScenario.h"

#include <QGuiApplication>
#include <QScreen>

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
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Placed before they are shown, with move(): the position is then the frame's.
        const BenchPlacement placement = PlaceBenchWindows(screen->availableGeometry(), MainWin.size(),
                                                           Control.sizeHint(), Control.minimumSizeHint());
        MainWin.move(placement.Main.topLeft());
        MainWin.resize(placement.Main.size());
        Control.move(placement.Control.topLeft());
        Control.resize(placement.Control.size());
    }
    // Shown last, the control window comes on top where the two overlap.
    MainWin.show();
    Control.show();
}
