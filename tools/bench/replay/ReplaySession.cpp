#include "ReplaySession.h"

#include "diag/TraceSet.h"
#include "hid/K17Ids.h"

#include <ostream>

ReplaySession::ReplaySession(ParsedTrace trace, const QString& path, const QStringList& lines, Clock& clock,
                             FirmwareCatalogue& catalogue, std::ostream& err)
    : Script(std::move(trace), clock),
      Bulk(Script, clock),
      Hid(Script, kK17VendorId, kK17ProductId),
      MainWin({Bulk, Hid, clock, catalogue, TraceSink}),
      UpgradeInfoBx(&MainWin),
      Player(Script, {&MainWin, &UpgradeInfoBx}),
      View(path, lines)
{
    MainWin.SetUpgradeView(UpgradeInfoBx);
    Script.OnDifference([this, &err](const ReplayDifference& difference) {
        err << "ravuve-bench: replay: " << difference.Text() << "\n";
        err.flush();
        View.AddDifference(difference);
    });
    Pace.setInterval(kStepMs);
    QObject::connect(&Pace, &QTimer::timeout, &View, [this] { Step(); });
}

void ReplaySession::Show()
{
    MainWin.show();
    View.move(MainWin.frameGeometry().topRight());
    View.show();
    Pace.start();
}

void ReplaySession::Step()
{
    Player.PlayDue(true);
    if (Script.Finished() && Player.Done())
        View.PlayedThrough();
    View.StandAt(Script.Position());
}
