// ravuve-bench: the tool on a simulated installation, in real time, with a control window to
// plug devices, script events and inject faults. It carries the stand-in firmware images the
// simulated devices accept.
#include "BenchSession.h"
#include "diag/ui/QtMessagePresenter.h"
#include "platform/SystemClock.h"
#include "upgrade/FirmwareCatalogue.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationDisplayName(QString());
    QtMessagePresenter presenter;
    SetMessagePresenter(&presenter);
    SystemClock clock;
    BenchSession session(clock, StoredFirmware());
    session.Show();
    return QApplication::exec();
}
