#include "diag/RecordingPresenter.h"
#include "diag/TraceSet.h"
#include "hid/K17Ids.h"
#include "hid/VeK17.h"
#include "sim/VirtualClock.h"
#include "sim/hid/SimHidBus.h"
#include "sim/hid/SimK17.h"
#include "upgrade/EmbeddedFirmware.h"
#include "upgrade/FirmwareCatalogue.h"
#include "upgrade/FirmwareUpgrader.h"
#include "upgrade/ui/TUpgradeInfoBx.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QWidget>

#include <memory>

namespace {

// The main window stand-in: inside the offscreen screen, so that centring is not clamped.
const QRect kMainWindowRect(100, 80, 600, 420);

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
    // The widget must not be null. The filter needs no removal, as Qt drops it when the counter is
    // destroyed.
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int Paints = 0;

protected:
    // Counts and then passes the event on; the base returns false, so the widget still paints
    // itself.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++Paints;
        return QObject::eventFilter(watched, event);
    }
};

struct DialogRig {
    DialogRig()
    {
        mainWindow.setGeometry(kMainWindowRect);
        mainWindow.show();
    }

    // What every procedure does when it shows the dialog.
    void ShowAsAnUpgradeDoes()
    {
        dialog.ShowUpgrade("RaVUVE Manager, Soft: 1", "2");
        dialog.Repaint();
    }

    VirtualClock clock;
    FirmwareCatalogue catalogue{EmbeddedFirmwareImages()};
    QWidget mainWindow;
    // A child of mainWindow that is held by value. Being declared after it, the dialog is
    // destroyed first and leaves the parent's child list, so the parent does not try to delete it.
    TUpgradeInfoBx dialog{&mainWindow};
    FirmwareUpgrader upgrader{dialog, catalogue, clock};
};

// A K17 of Soft 1 on its bench, opened and identified as the K17 step does.
struct K17OnBench {
    explicit K17OnBench(VirtualClock& clock, bool refusesUpgrade = false) : bench(clock)
    {
        if (refusesUpgrade)
            k17.Refuse('Z');
        bench.Plug(k17);
        EXPECT_TRUE(reader.Open());
        reader.Identify();
    }

    SimK17 k17{DevIdent{300, 66, 1, 0}};
    SimHidBus bench;
    TraceSet trace;
    VeK17 reader{kK17VendorId, kK17ProductId, trace, bench};
};

TEST(TUpgradeInfoBx, ControlsAsDesigned)
{
    struct Row {
        const char* Name;
        QRect Geometry;
        const char* Text;  // nullptr for the progress bar
    };
    const Row rows[] = {
        {"UpgrDevLbl", QRect(32, 24, 345, 20), ""},
        {"Label1", QRect(32, 64, 345, 16), "Wgrywanie aktualnej wersj oprogramowania urządzenia."},
        {"UpgrNewSoftLbl", QRect(128, 96, 121, 16), "Numer nowej wersji:"},
        {"UpgrNewSoft", QRect(256, 96, 7, 16), ""},
        {"UpgrProgrBar", QRect(32, 136, 345, 17), nullptr},
    };
    DialogRig rig;
    const TUpgradeInfoBx& dialog = rig.dialog;
    EXPECT_EQ(dialog.objectName(), "UpgradeInfoBx");
    EXPECT_EQ(dialog.windowTitle(), "Upgrade");
    // Equal minimum and maximum sizes mean that the dialog cannot be resized.
    EXPECT_EQ(dialog.minimumSize(), QSize(410, 182));
    EXPECT_EQ(dialog.maximumSize(), QSize(410, 182));
    EXPECT_EQ(dialog.font().family(), "Tahoma");
    EXPECT_EQ(dialog.font().pixelSize(), 13);
    EXPECT_FALSE(dialog.isVisible());

    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const auto* control = dialog.findChild<QWidget*>(row.Name);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->geometry(), row.Geometry);
        if (row.Text == nullptr)
            continue;
        const auto* label = qobject_cast<const QLabel*>(control);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QString::fromUtf8(row.Text));
        // Tests the horizontal bit only, since the alignment also carries a vertical flag.
        EXPECT_TRUE(label->alignment() & Qt::AlignHCenter);
    }
    EXPECT_EQ(dialog.findChild<QLabel*>("UpgrDevLbl")->font().pixelSize(), 16);
}

TEST(TUpgradeInfoBx, ShowsTheUpgradeAndItsProgress)
{
    DialogRig rig;
    auto* bar = rig.dialog.findChild<QProgressBar*>("UpgrProgrBar");
    ASSERT_NE(bar, nullptr);
    // A leftover value, so that the 0 expected below proves that showing the dialog resets the
    // bar.
    bar->setValue(70);

    rig.ShowAsAnUpgradeDoes();
    EXPECT_TRUE(rig.dialog.isVisible());
    EXPECT_EQ(rig.dialog.findChild<QLabel*>("UpgrDevLbl")->text(), "RaVUVE Manager, Soft: 1");
    EXPECT_EQ(rig.dialog.findChild<QLabel*>("UpgrNewSoft")->text(), "2");
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(bar->value(), 0);

    rig.dialog.SetProgress(48);
    EXPECT_EQ(bar->value(), 48);
    rig.dialog.CloseView();
    EXPECT_FALSE(rig.dialog.isVisible());
}

// No message loop runs during an upgrade: the dialog must be painted all the same.
TEST(TUpgradeInfoBx, PaintedWhenShownAndAtEveryStepWithoutAMessageLoop)
{
    DialogRig rig;
    auto* bar = rig.dialog.findChild<QProgressBar*>("UpgrProgrBar");
    ASSERT_NE(bar, nullptr);
    // Both counters are in place before the dialog is shown, so that the first paint is counted.
    PaintCounter label(rig.dialog.findChild<QLabel*>("UpgrDevLbl"));
    PaintCounter progress(bar);

    rig.ShowAsAnUpgradeDoes();
    EXPECT_GT(label.Paints, 0);
    // The paints so far are the baseline: SetProgress has to add one by itself, as the test
    // processes no events in between.
    const int shown = progress.Paints;
    EXPECT_GT(shown, 0);
    rig.dialog.SetProgress(50);
    EXPECT_GT(progress.Paints, shown);
}

TEST(TUpgradeInfoBx, ShiftedUpOnItsFirstShowingOnly)
{
    DialogRig rig;
    const QPoint centre = rig.mainWindow.geometry().center();

    rig.ShowAsAnUpgradeDoes();
    const QRect first = rig.dialog.geometry();
    EXPECT_EQ(first.size(), QSize(410, 182));
    // One pixel of tolerance for the rounding when sizes are halved. A main window at
    // kMainWindowRect has its centre at (399, 289), so the dialog's lies near (399, 179).
    EXPECT_NEAR(first.center().x(), centre.x(), 1);
    EXPECT_NEAR(first.center().y(), centre.y() - 110, 1);
    rig.dialog.CloseView();

    rig.ShowAsAnUpgradeDoes();
    // Exactly the same place: a second shift would put the dialog 220 pixels above the centre.
    EXPECT_EQ(rig.dialog.geometry(), first);
}

TEST(TUpgradeInfoBx, RunsAK17UpgradeAndClosesAfterIt)
{
    DialogRig rig;
    K17OnBench k17(rig.clock);
    RecordingPresenter boxes;

    EXPECT_TRUE(rig.upgrader.UpgradeK17(k17.reader, "Czytnik klawiaturowy VE-K17").Upgraded());

    EXPECT_FALSE(rig.dialog.isVisible());
    EXPECT_TRUE(boxes.Boxes.empty());
    EXPECT_EQ(rig.dialog.findChild<QLabel*>("UpgrDevLbl")->text(), "Czytnik klawiaturowy VE-K17, Soft: 1");
    EXPECT_EQ(rig.dialog.findChild<QLabel*>("UpgrNewSoft")->text(), "2");
    EXPECT_EQ(rig.dialog.findChild<QProgressBar*>("UpgrProgrBar")->value(), 100);
    EXPECT_EQ(rig.clock.TotalSleptMs(), 26u * 100u);
}

// A failed attempt: the dialog shows its box while it is still up, before the device is
// closed and the restart counted down; the procedure returns the same failure.
TEST(TUpgradeInfoBx, ShowsItsBoxForAFailedUpgradeWhileStillShown)
{
    class VisibilityAtBox : public RecordingPresenter {
    public:
        VisibilityAtBox(const QWidget& dialog, const VeK17& reader) : Dialog(dialog), Reader(reader) {}
        void Present(const std::string& utf8Text, MsgKind kind) override
        {
            RecordingPresenter::Present(utf8Text, kind);
            ShownAndOpen.push_back(Dialog.isVisible() && Reader.IsOpen());
        }
        std::vector<bool> ShownAndOpen;

    private:
        const QWidget& Dialog;
        const VeK17& Reader;
    };
    DialogRig rig;
    K17OnBench k17(rig.clock, true);
    VisibilityAtBox boxes(rig.dialog, k17.reader);

    const UpgradeOutcome outcome = rig.upgrader.UpgradeK17(k17.reader, "Czytnik klawiaturowy VE-K17");

    EXPECT_EQ(outcome.Result, UpgradeOutcome::Kind::Refused);
    EXPECT_EQ(boxes.Boxes, (std::vector<RecordingPresenter::Box>{{"Błąd podczas wykonywania upgrade.", MsgKind::Error}}));
    EXPECT_EQ(boxes.ShownAndOpen, std::vector<bool>{true});
    EXPECT_FALSE(rig.dialog.isVisible());
}

}  // namespace
