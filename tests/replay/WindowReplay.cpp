#include "WindowReplay.h"

#include "CliInstallation.h"
#include "hid/K17Ids.h"
#include "replay/ReplayBulkPlatform.h"
#include "replay/ReplayHidPlatform.h"
#include "replay/ReplayScript.h"
#include "replay/TraceParser.h"
#include "replay/ui/OperatorActionPlayer.h"
#include "trace/TraceFile.h"
#include "trace/TracedBulkPlatform.h"
#include "trace/TracedHidPlatform.h"
#include "trace/ui/OperatorActionTrace.h"
#include "upgrade/EmbeddedFirmware.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sstream>

namespace {

constexpr int kClickInset = 6;

std::vector<std::string> TextsOf(const RecordingPresenter& boxes)
{
    std::vector<std::string> texts;
    for (const auto& box : boxes.Boxes)
        texts.push_back(box.Text);
    return texts;
}

// The control of the window named so; a test that names none there fails.
template <class Control>
Control* Named(TMainWin& window, const char* name)
{
    auto* control = window.findChild<Control*>(QString::fromLatin1(name));
    if (control == nullptr)
        ADD_FAILURE() << "no control " << name;
    return control;
}

// The window with its poll timer cut off: ticks come when a test calls them.
void Prepare(TMainWin& window, TUpgradeInfoBx& dialog)
{
    window.SetUpgradeView(dialog);
    window.findChild<QTimer*>("OsdpTimer")->disconnect(&window);
    window.show();
}

}  // namespace

std::string WindowReplay::Played::FirstDifference() const
{
    return Differences.empty() ? std::string() : Differences.front().Text();
}

WindowReplay::Recorded WindowReplay::Record(const std::function<void(SimulatedInstallation&)>& scene,
                                            const std::function<void(Operator&, SimulatedInstallation&)>& work)
{
    VirtualClock clock;
    SimulatedInstallation installation(clock);
    scene(installation);
    RecordingPresenter boxes;
    std::ostringstream out;
    TraceFile trace(out, clock, "ravuve-config 1.1");
    TracedBulkPlatform bulk(installation.Bulk(), trace);
    TracedHidPlatform hid(installation.Hid(), trace);
    {
        TMainWin window({bulk, hid, clock, installation.Firmware(), trace});
        TUpgradeInfoBx dialog(&window);
        Prepare(window, dialog);
        OperatorActionTrace actions(trace, {&window, &dialog});
        Operator person{[&](int count) {
                            for (int i = 0; i < count; ++i)
                                window.OsdpTimerTimer();
                        },
                        [&](const char* control) {
                            if (auto* widget = Named<QWidget>(window, control))
                                // Near its left edge, where a check box's indicator is.
                                QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier,
                                                  QPoint(kClickInset, widget->height() / 2));
                        },
                        [&](const char* control, int item) {
                            auto* combo = Named<QComboBox>(window, control);
                            if (combo == nullptr)
                                return;
                            combo->showPopup();
                            QAbstractItemView* list = combo->view();
                            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                                              list->visualRect(list->model()->index(item, 0)).center());
                        },
                        [&](const char* control, int tab) {
                            if (auto* tabs = Named<QTabWidget>(window, control))
                                QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, Qt::NoModifier,
                                                  tabs->tabBar()->tabRect(tab).center());
                        },
                        [&](const char* control, const char* text) {
                            auto* edit = Named<QLineEdit>(window, control);
                            if (edit == nullptr)
                                return;
                            edit->selectAll();
                            QTest::keyClicks(edit, QString::fromUtf8(text));
                            QFocusEvent left(QEvent::FocusOut, Qt::TabFocusReason);
                            QApplication::sendEvent(edit, &left);
                        }};
        work(person, installation);
    }
    return {out.str(), TextsOf(boxes)};
}

WindowReplay::Played WindowReplay::Play(const std::string& text)
{
    std::istringstream in(text);
    ParsedTrace trace = TraceParser::Parse(in);
    VirtualClock clock(trace.Records.empty() ? VirtualClock::kDefaultStartUnixSeconds
                                             : trace.Records.front().UnixMs / 1000);
    ReplayScript script(std::move(trace), clock);
    ReplayBulkPlatform bulk(script, clock);
    ReplayHidPlatform hid(script, kK17VendorId, kK17ProductId);
    FirmwareCatalogue images(StandInFirmwareImages());
    RecordingPresenter boxes;
    Played played;
    {
        TMainWin window({bulk, hid, clock, images, TraceSink});
        TUpgradeInfoBx dialog(&window);
        Prepare(window, dialog);
        OperatorActionPlayer player(script, {&window, &dialog});
        size_t done = 0;
        for (int tick = 0; tick < kMaxTicks; ++tick) {
            done += player.PlayDue(false).size();
            if (script.Finished() && player.Done())
                break;
            window.OsdpTimerTimer();
        }
        played.ActionsDone = player.Done() && done == player.All().size();
    }
    played.Differences = script.Differences();
    if (const std::optional<ReplayDifference> unplayed = script.Unplayed())
        played.Differences.push_back(*unplayed);
    played.Boxes = TextsOf(boxes);
    return played;
}
