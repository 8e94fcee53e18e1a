// The window as the program starts it: the reader list's rows below the first, the K17 tab's
// controls and the hidden trace memos are built on the event loop's pass after the window's
// first painting (a stand-in paints the rows until then), or sooner when a tick, an action or
// the K17 tab needs them.
#include "AppRig.h"
#include "support/OnScreen.h"
#include "ui/FormControls.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QTabWidget>

#include <functional>
#include <ostream>
#include <string>

namespace {

// The window and its dialog on a simulated installation, with its rows built late; ticks run
// only when a test calls them.
struct LateRowsRig {
    LateRowsRig()
    {
        win.SetUpgradeView(dialog);
        win.findChild<QTimer*>("OsdpTimer")->disconnect(&win);
        win.show();
    }
    QLineEdit* Cell(const char* stem, int row) { return win.findChild<QLineEdit*>(form::RowName(stem, row)); }
    // The window painted for the first time; the pass after it has not run.
    void FirstPaint()
    {
        QCoreApplication::processEvents();
        ASSERT_TRUE(Cell("TypeEdit", 0) != nullptr);
        ASSERT_TRUE(Cell("TypeEdit", 1) == nullptr) << "the rows were built before the first painting's pass";
    }

    VirtualClock clock;
    SimManager manager{kManagerIdent, u"1"};
    SimUsbBus usb{clock};
    SimHidBus hid{clock};
    RecordingPresenter boxes;
    FirmwareCatalogue catalogue{std::vector<std::vector<uint8_t>>{}};
    TMainWin win{{.Bulk = usb, .Hid = hid, .Time = clock, .Firmware = catalogue, .ControlsAfterFirstPaint = true}};
    TUpgradeInfoBx dialog{&win};
};

// What a control is: its kind, box, place, state and look.
std::string Described(const QWidget* control)
{
    if (control == nullptr)
        return "missing";
    const QPalette& palette = control->palette();
    std::string text = std::string(control->metaObject()->className()) + " in " +
                       control->parentWidget()->objectName().toStdString();
    const QRect place = control->geometry();
    text += " at " + std::to_string(place.x()) + "," + std::to_string(place.y()) + " " +
            std::to_string(place.width()) + "x" + std::to_string(place.height());
    text += control->isEnabled() ? " enabled" : " disabled";
    text += control->isVisible() ? " visible" : " not visible";
    text += control->isHidden() ? " hidden" : "";
    text += control->font().bold() ? " bold" : "";
    text += " focus " + std::to_string(control->focusPolicy());
    for (const auto group : {QPalette::Active, QPalette::Disabled, QPalette::Inactive}) {
        text += " " + palette.color(group, control->backgroundRole()).name().toStdString() + "/" +
                palette.color(group, control->foregroundRole()).name().toStdString();
    }
    if (const auto* memo = qobject_cast<const QPlainTextEdit*>(control))
        text += memo->isReadOnly() ? " read-only" : "";
    if (const auto* cell = qobject_cast<const QLineEdit*>(control)) {
        text += cell->isReadOnly() ? " read-only" : "";
        text += " aligned " + std::to_string(cell->alignment()) + " max " + std::to_string(cell->maxLength());
        text += cell->validator() != nullptr ? " validated" : "";
        text += " '" + cell->text().toStdString() + "'";
    }
    return text;
}

TEST(RowsAfterFirstPaint, TheFirstPixelsAreThoseOfTheWindowBuiltAtOnce)
{
    QImage builtAtOnce;
    {
        AppRig atOnce;
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        builtAtOnce = OnScreen(atOnce.win);
    }
    LateRowsRig late;
    late.FirstPaint();
    const QImage first = OnScreen(late.win);
    EXPECT_TRUE(first == builtAtOnce) << "the first pixels are not the form's";
    // The pass after the first painting builds the rows, the next paints them.
    QCoreApplication::processEvents();
    ASSERT_TRUE(late.Cell("PinEdit", 31) != nullptr);
    QCoreApplication::processEvents();
    EXPECT_TRUE(OnScreen(late.win) == first) << "the stand-in's pixels are not the rows'";
    EXPECT_TRUE(OnScreen(late.win) == PaintedNow(late.win));
}

// Every control the window built at once has, the window built late has after the pass
// after its first painting, before any tick.
void ExpectTheControlsOf(QWidget& atOnce, QWidget& late)
{
    const QList<QWidget*> controls = atOnce.findChildren<QWidget*>();
    ASSERT_GT(controls.size(), 400);
    for (const QWidget* control : controls) {
        // The form's controls, not Qt's own parts of them.
        if (control->objectName().isEmpty() || control->objectName().startsWith(QStringLiteral("qt_")))
            continue;
        EXPECT_EQ(Described(late.findChild<QWidget*>(control->objectName())), Described(control))
            << control->objectName().toStdString();
    }
}

TEST(RowsAfterFirstPaint, TheControlsBuiltOnThePassAfterTheFirstPaintingAreThoseOfTheWindowBuiltAtOnce)
{
    AppRig atOnce;
    LateRowsRig late;
    late.FirstPaint();
    QCoreApplication::processEvents();
    ASSERT_TRUE(late.boxes.Boxes.empty());
    ExpectTheControlsOf(atOnce.win, late.win);
}

TEST(RowsAfterFirstPaint, TheK17TabChosenBeforeThePassShowsItsControls)
{
    AppRig atOnce;
    LateRowsRig late;
    late.FirstPaint();
    for (QWidget* win : {static_cast<QWidget*>(&atOnce.win), static_cast<QWidget*>(&late.win)})
        win->findChild<QTabWidget*>("AllSheetPgCtrl")->setCurrentIndex(1);
    ASSERT_TRUE(late.win.findChild<QWidget*>("K17EnterChkBx") != nullptr);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ExpectTheControlsOf(atOnce.win, late.win);
    EXPECT_TRUE(ShownAsItIs(late.win, late.win.findChild<QWidget*>("K17TabSheet")));
}

struct EarlyNeed {
    const char* What;
    std::function<void(LateRowsRig&)> Act;
};

void PrintTo(const EarlyNeed& need, std::ostream* out) { *out << need.What; }

class RowsNeededBeforeThePass : public ::testing::TestWithParam<EarlyNeed> {};

TEST_P(RowsNeededBeforeThePass, FindsThemBuilt)
{
    LateRowsRig rig;
    SimReader reader(DevIdent{102, kReaderType, 7, 3});
    reader.SetBusSpeed(rig.manager.BusSpeed());
    ASSERT_TRUE(rig.manager.Bus().Attach(reader));
    SimReader second(DevIdent{103, kReaderType, 7, 4});
    second.SetBusSpeed(rig.manager.BusSpeed());
    ASSERT_TRUE(rig.manager.Bus().Attach(second));
    rig.usb.Plug(rig.manager);
    rig.FirstPaint();
    GetParam().Act(rig);
    ASSERT_TRUE(rig.Cell("NrEdit", 1) != nullptr);
    EXPECT_EQ(rig.Cell("NrEdit", 1)->text(), QStringLiteral("103"));
    EXPECT_TRUE(rig.Cell("NrEdit", 1)->isEnabled());
    EXPECT_TRUE(rig.Cell("PinEdit", 31) != nullptr);
    EXPECT_TRUE(rig.win.findChild<QWidget*>("K17EnterChkBx") != nullptr);
    EXPECT_TRUE(rig.win.findChild<QWidget*>("TraceK17Win") != nullptr);
    // The pass after the first painting, and the painting after it.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(ShownAsItIs(rig.win, rig.win.findChild<QGroupBox*>("RdListGrpBx")));
}

const EarlyNeed kEarlyNeeds[] = {
    {"a tick", [](LateRowsRig& rig) { rig.win.OsdpTimerTimer(); }},
    {"the bus speed chosen", [](LateRowsRig& rig) { emit rig.win.findChild<QComboBox*>("RdBaudCb")->activated(3); }},
};

INSTANTIATE_TEST_SUITE_P(Window, RowsNeededBeforeThePass, ::testing::ValuesIn(kEarlyNeeds));

}  // namespace
