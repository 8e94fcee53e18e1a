// ravuve-config: the tool on the real devices. It takes no command-line arguments and keeps
// no state of its own; everything it shows comes from the devices.
#include "app/TMainWin.h"
#include "diag/ui/QtMessagePresenter.h"
#include "platform/PlatformBackends.h"
#include "platform/SystemClock.h"
#include "upgrade/FirmwareCatalogue.h"
#include "upgrade/ui/TUpgradeInfoBx.h"

#include <QApplication>
#include <QMessageBox>

#include <exception>

namespace {

constexpr int kStartFailed = 1;

}  // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationDisplayName(QString());
    QtMessagePresenter presenter;
    SetMessagePresenter(&presenter);
    try {
        const auto bulk = CreateBulkPlatform();
        const auto hid = CreateHidPlatform();
        SystemClock clock;
        TMainWin mainWin({*bulk, *hid, clock, StoredFirmware()});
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
