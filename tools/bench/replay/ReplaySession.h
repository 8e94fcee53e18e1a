#pragma once

#include "ReplayView.h"
#include "app/TMainWin.h"
#include "replay/ReplayBulkPlatform.h"
#include "replay/ReplayHidPlatform.h"
#include "replay/ReplayScript.h"
#include "replay/ui/OperatorActionPlayer.h"
#include "upgrade/ui/TUpgradeInfoBx.h"

#include <QTimer>

#include <iosfwd>
#include <string>

class Clock;
class FirmwareCatalogue;

// ravuve-bench --replay FILE: the tool's unchanged window and upgrade dialog on the devices of a
// trace (ReplayScript), the operator's actions done again at their times, and the replay's
// view beside them. Each difference is shown in the view and written to `err`, one line. On a
// virtual clock a test drives it: Step() and the window's own poll.
class ReplaySession {
public:
    // How often the session looks whether an action is due and where the replay stands.
    static constexpr int kStepMs = 50;

    // The clock, the catalogue and `err` must outlive the session. `lines`: the file's lines.
    ReplaySession(ParsedTrace trace, const QString& path, const QStringList& lines, Clock& clock,
                  FirmwareCatalogue& catalogue, std::ostream& err);
    ReplaySession(const ReplaySession&) = delete;
    ReplaySession& operator=(const ReplaySession&) = delete;

    void Show();
    // Does the actions that are due and shows where the replay stands.
    void Step();

    // Declared in this order: everything the window's links call into outlives the window.
    ReplayScript Script;
    ReplayBulkPlatform Bulk;
    ReplayHidPlatform Hid;
    TMainWin MainWin;
    TUpgradeInfoBx UpgradeInfoBx;
    OperatorActionPlayer Player;
    ReplayView View;

private:
    QTimer Pace;
};
