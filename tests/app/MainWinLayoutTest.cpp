/*
 * Checks the main window as it stands right after start, then how it sizes, scrolls, takes typed
 * digits and closes. Tests that need the window build their own AppRig, look controls up by object
 * name and compare them with literal tables, so no state passes from one test to the next; the
 * placement arithmetic is tested without a window. The expected numbers lean on one another: child
 * positions count from the parent widget, and the start size depends on the test screen being
 * smaller than the design. Object names, captions and pixel positions are therefore a contract,
 * and changing one in the window means changing its row here.
 */
#include "AppRig.h"

#include "app/WindowPlacement.h"

#include "ui/TabColours.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>

namespace {

// Tries the caption-bearing classes in turn. Edits, combo boxes, progress bars and text windows
// match none and yield a null QString, which Qt compares equal to the empty caption in the table,
// so for them the caption check says nothing about their content.
QString CaptionOf(const QObject* control)
{
    if (const auto* label = qobject_cast<const QLabel*>(control))
        return label->text();
    // QAbstractButton is the shared base of push buttons and check boxes, so one cast serves both.
    if (const auto* button = qobject_cast<const QAbstractButton*>(control))
        return button->text();
    if (const auto* group = qobject_cast<const QGroupBox*>(control))
        return group->title();
    return {};
}

struct ControlRow {
    // Object name used for the lookup; a control renamed in the window is no longer found under
    // it.
    const char* Name;
    // Exact class name from the meta-object. A subclass carrying its own Q_OBJECT would report its
    // own name and not match.
    const char* Kind;
    // UTF-8 text including leading and trailing blanks, which are part of the comparison.
    const char* Caption;
    // Effective state: a child of a disabled parent counts as disabled even if it was never
    // disabled itself.
    bool Enabled;
    // True only for a control hidden in its own right. Controls on the tab page that is not
    // showing stay false here, although they are not visible either.
    bool Hidden;
};

// The controls as the window shows them before the first tick.
const ControlRow kControls[] = {
    {"RdManagerLbl", "QLabel", "Brak RaVUVE Managera", true, false},
    {"RdBaudLbl", "QLabel", "Prędkość OSDP Bus:", false, false},
    {"RdListGrpBx", "QGroupBox", "", true, false},
    {"TabRdrLbl", "QLabel", "Czytniki", false, false},
    {"TabTypeLbl", "QLabel", "Typ", false, false},
    {"TabNrLbl", "QLabel", "Nr", false, false},
    {"TabSoftLbl", "QLabel", "Soft", false, false},
    {"TabBaudLbl", "QLabel", "Baud", false, false},
    {"TabAddrLbl", "QLabel", "Adr.", false, false},
    {"TabShowLbl", "QLabel", "Pokaż", false, false},
    {"GroupBox2", "QGroupBox", " Zdarzenia ", false, false},
    {"TabPwrLbl", "QLabel", "Zas", false, false},
    {"TabTampLbl", "QLabel", "Tamper", false, false},
    {"Tab1Lbl", "QLabel", "1", false, false},
    {"Tab2Lbl", "QLabel", "2", false, false},
    {"TabKartLbl", "QLabel", "Karty", false, false},
    {"TabUidLbl", "QLabel", "UID", false, false},
    {"TabTelLbl", "QLabel", "VuRe", false, false},
    {"TabPinLbl", "QLabel", "PIN", false, false},
    {"RdRdBox", "QGroupBox", " Dane odczytane z karty ", true, false},
    {"RdUidLbl", "QLabel", "UID:", true, false},
    {"RdUid", "QLabel", "", true, false},
    {"RdSelGrpBx", "QGroupBox", " Wybrany Czytnik ", true, false},
    {"RdRdLbl", "QLabel", "", false, false},
    {"RdAddrLbl", "QLabel", "Adres:", false, false},
    {"RdAddrEdit", "QLineEdit", "", true, false},
    {"WrAddrBtn", "QPushButton", "Ustaw adres czytnika ", false, false},
    {"RdZasGrpBx", "QGroupBox", " Zasilanie ", true, false},
    {"RdULbl", "QLabel", "U:", false, false},
    {"RdUEdit", "QLineEdit", "", false, false},
    {"RdUVLbl", "QLabel", "V", false, false},
    {"RdUppLbl", "QLabel", "Upp:", false, false},
    {"RdUppEdit", "QLineEdit", "", false, false},
    {"RdUppmVLbl", "QLabel", "mV", false, false},
    {"RdMaxUppLbl", "QLabel", "maxUpp:", false, false},
    {"RdMaxUppEdit", "QLineEdit", "", false, false},
    {"RdMaxUppmVLbl", "QLabel", "mV", false, false},
    {"RdCfgGrpBx", "QGroupBox", " Konfiguracja ", true, false},
    {"RdCfg0PinChkBx", "QCheckBox", "PIN wysyłany w całości", false, false},
    {"RdCfg0StarChkBx", "QCheckBox", "gwiazdka kasuje wprowadzone cyfry", false, false},
    {"RdCfg0TrVuReChkBx", "QCheckBox", "Odczyt identyfikatora VuRe telefonu", true, false},
    {"Cfg0WrBtn", "QPushButton", "Zapisz", false, false},
    {"Cfg0WrAllBtn", "QPushButton", "Zapisz do wszystkich", true, false},
    {"RdCfg1GrpBx", "QGroupBox", " Konfiguracja VE-G35 ", true, false},
    {"RdCfg1Rd1TxtLbl", "QLabel", "Czytnik 1:", false, false},
    {"RdCfg1Rd1Lbl", "QLabel", "", false, false},
    {"RdCfg1Rd1RegLbl", "QLabel", "Rejestruje:", false, false},
    {"RdCfg1Rd1IoCb", "QComboBox", "", false, false},
    {"RdCfg1Rd2TxtLbl", "QLabel", "Czytnik 2:", false, false},
    {"RdCfg1Rd2Lbl", "QLabel", "", false, false},
    {"RdCfg1Rd2RegLbl", "QLabel", "Rejestruje:", false, false},
    {"RdCfg1Rd2IoCb", "QComboBox", "", false, false},
    {"RdCfg1TimLbl", "QLabel", "Czas aktywności czytników:", false, false},
    {"RdCfg1TimCb", "QComboBox", "", false, false},
    {"Cfg1WrBtn", "QPushButton", "Zapisz", false, false},
    {"K17Box", "QGroupBox", " Czytnik klawiaturowy VE-K17 ", true, false},
    {"K17RdLbl", "QLabel", "", true, false},
    {"K17ReadBox", "QGroupBox", " Odczyt karty ", true, false},
    {"K17RdWin", "QPlainTextEdit", "", true, false},
    {"K17CfgBox", "QGroupBox", " Konfiguracja ", true, false},
    {"K17CardChrLbl", "QLabel", "Znak poprzedzający nr z karty:", true, false},
    {"K17CardChrCb", "QComboBox", "", true, false},
    {"K17IdBox", "QGroupBox", "", true, false},
    {"K17IdChkBx", "QCheckBox", "Czytać identyfikator VuRe telefonu", true, false},
    {"K17IdChrLbl", "QLabel", "Znak poprzedzający VuRe:", true, false},
    {"K17IdChrCb", "QComboBox", "", true, false},
    {"K17EndBox", "QGroupBox", " Na koniec ", true, false},
    {"K17EndChrLbl", "QLabel", "Znak:", true, false},
    {"K17EndChrCb", "QComboBox", "", true, false},
    {"K17EnterChkBx", "QCheckBox", "Enter", true, false},
    {"K17WrCfgBtn", "QPushButton", "Zapisz konfigurację", true, false},
    {"K17WrCfgBar", "QProgressBar", "", true, true},
    {"StartStopBtn", "QPushButton", "Start/Stop", true, true},
    {"TraceManWin", "QPlainTextEdit", "", true, true},
    {"TraceK17Win", "QPlainTextEdit", "", true, true},
};

// Walks the table against a fresh window without processing events in between, then checks what
// the table has no column for: colour, tick marks, read-only state and the text of a trace window.
TEST(MainWinLayout, ControlsAtStart)
{
    AppRig rig;
    for (const ControlRow& row : kControls) {
        SCOPED_TRACE(row.Name);
        auto* control = rig.Find<QWidget>(row.Name);
        // Stops the whole test, because the following lines dereference the pointer; the trace
        // above names the row that failed.
        ASSERT_NE(control, nullptr);
        EXPECT_STREQ(control->metaObject()->className(), row.Kind);
        EXPECT_EQ(CaptionOf(control), QString::fromUtf8(row.Caption));
        EXPECT_EQ(control->isEnabled(), row.Enabled);
        EXPECT_EQ(control->isHidden(), row.Hidden);
    }
    EXPECT_EQ(TextColour(rig.Label("RdManagerLbl")), tabcolour::Red);
    EXPECT_TRUE(rig.Check("K17EnterChkBx")->isChecked());
    EXPECT_FALSE(rig.Check("K17IdChkBx")->isChecked());
    EXPECT_TRUE(rig.Find<QPlainTextEdit>("TraceManWin")->isReadOnly());
    EXPECT_TRUE(rig.Find<QPlainTextEdit>("TraceK17Win")->isReadOnly());
    EXPECT_TRUE(rig.Find<QPlainTextEdit>("TraceManWin")->toPlainText().isEmpty());
    // Unlike the two trace windows, this one accepts typed input.
    EXPECT_FALSE(rig.Find<QPlainTextEdit>("K17RdWin")->isReadOnly());
}

TEST(MainWinLayout, WindowAndTabs)
{
    AppRig rig;
    EXPECT_EQ(rig.win.windowTitle(), QStringLiteral("RaVUVE Config 1.1"));
    // The test screen (800 × 800) is smaller than the design: the window takes what fits.
    EXPECT_EQ(rig.win.maximumSize(), QSize(994, 1016));
    const Qt::WindowFlags flags = rig.win.windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);

    // With exactly two pages, matching the current page and page 1 by name also proves that the
    // reader page is page 0 and is the one shown first.
    auto* pages = rig.Find<QTabWidget>("AllSheetPgCtrl");
    ASSERT_EQ(pages->count(), 2);
    EXPECT_EQ(pages->tabText(0), QStringLiteral("Czytniki"));
    EXPECT_EQ(pages->tabText(1), QStringLiteral("VE-K17"));
    EXPECT_EQ(pages->currentWidget(), rig.Find<QWidget>("RdTabSheet"));
    EXPECT_EQ(pages->widget(1), rig.Find<QWidget>("K17TabSheet"));

    // In milliseconds, so four ticks a second, already running once the window is built.
    EXPECT_EQ(rig.Timer()->interval(), 250);
    EXPECT_TRUE(rig.Timer()->isActive());
}

// Holds even though the window starts smaller than its design: the content keeps its design
// coordinates and scrolls instead of shrinking.
TEST(MainWinLayout, Geometry)
{
    AppRig rig;
    struct GeometryRow {
        const char* Name;
        QRect Rect;  // relative to the parent
    };
    // Each entry spells out its type because a range-for cannot deduce an element type from bare
    // nested braces.
    for (const GeometryRow& row : {GeometryRow{"TraceManWin", {968, 376, 25, 553}}, GeometryRow{"AllSheetPgCtrl", {8, 8, 961, 961}},
                                   GeometryRow{"RdManagerLbl", {640, 24, 281, 20}}, GeometryRow{"RdBaudLbl", {616, 66, 225, 16}},
                                   GeometryRow{"RdListGrpBx", {16, 12, 577, 909}}, GeometryRow{"GroupBox2", {320, 16, 241, 881}},
                                   GeometryRow{"RdRdBox", {608, 104, 329, 57}}, GeometryRow{"RdSelGrpBx", {608, 176, 329, 601}},
                                   GeometryRow{"K17Box", {16, 24, 921, 257}}, GeometryRow{"TraceK17Win", {968, 8, 25, 369}}}) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(rig.Find<QWidget>(row.Name)->geometry(), row.Rect);
    }
    // The height is set to 0 on both sides, which leaves it out of the comparison and pins only
    // position and width.
    const QRect speeds = rig.Combo("RdBaudCb")->geometry();
    EXPECT_EQ(QRect(speeds.x(), speeds.y(), speeds.width(), 0), QRect(848, 64, 73, 0));
    for (const char* name : {"RdUEdit", "RdUppEdit", "RdMaxUppEdit"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(rig.Edit(name)->width(), 33);
        EXPECT_TRUE(rig.Edit(name)->isReadOnly());
    }
    const QRect bar = rig.Find<QWidget>("K17WrCfgBar")->geometry();
    EXPECT_EQ(bar.size(), QSize(121, 12));
    // QRect::bottom() is top + height - 1, the last pixel row inside the button, so a bar that
    // starts directly beneath it still passes.
    EXPECT_GT(bar.top(), rig.Button("K17WrCfgBtn")->geometry().bottom());
}

TEST(MainWinLayout, EventColumnLabelsStandInsideTheEventsBoxAboveItsRows)
{
    AppRig rig;
    auto* events = rig.Find<QGroupBox>("GroupBox2");
    std::vector<QRect> placed;
    for (const char* name : {"TabPwrLbl", "TabTampLbl", "Tab1Lbl", "Tab2Lbl", "TabKartLbl", "TabUidLbl", "TabTelLbl", "TabPinLbl"}) {
        SCOPED_TRACE(name);
        // The labels are placed in the coordinates of the box's parent, so the box's position is
        // subtracted to get coordinates inside the box. With the box at (320, 16), a label at
        // (336, 24) becomes (16, 8).
        const QRect label = rig.Label(name)->geometry().translated(-events->pos());
        EXPECT_TRUE(events->contentsRect().contains(label));
        EXPECT_LT(label.bottom(), rig.Cell("PwrEdit", 0)->y());
        // Compares with the labels already accepted, so each pair is tested once. Rectangles that
        // merely touch share no pixel and do not intersect.
        for (const QRect& other : placed)
            EXPECT_FALSE(label.intersects(other));
        placed.push_back(label);
    }
}

TEST(MainWinLayout, SmallerWindowScrollsItsContent)
{
    AppRig rig;
    rig.win.resize(500, 400);
    // Lets the pending resize and layout events run; the scroll bar ranges read below depend on
    // them.
    QCoreApplication::processEvents();
    // Finds the first QScrollArea at any depth. The text windows are not matched, since
    // QPlainTextEdit derives from QAbstractScrollArea.
    auto* scroller = rig.win.findChild<QScrollArea*>();
    ASSERT_NE(scroller, nullptr);
    EXPECT_GT(scroller->horizontalScrollBar()->maximum(), 0);
    EXPECT_GT(scroller->verticalScrollBar()->maximum(), 0);
}

TEST(MainWinLayout, StartsWithinTheScreenFrameIncludedAndCentred)
{
    AppRig rig;
    QCoreApplication::processEvents();
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    // Precondition for the last check: only when the design does not fit does the framed window
    // fill the full available height.
    ASSERT_LT(area.height(), 1016) << "the test screen should be smaller than the window's design";
    EXPECT_TRUE(area.contains(rig.win.frameGeometry())) << rig.win.frameGeometry().top();
    // Centres are whole pixels, so an odd difference in size can put them one pixel apart.
    EXPECT_LE((rig.win.frameGeometry().center() - area.center()).manhattanLength(), 1);
    EXPECT_EQ(rig.win.frameGeometry().height(), area.height());
}

// The frame adds 16 to the width and 40 to the height, so the design needs 1010 × 1056 outside. In
// the first row the left edge is (1920 - 1010) / 2 + 8 = 463 and the top is (1200 - 1056) / 2 + 32
// = 104.
TEST(MainWinLayout, FitWindowIntoTakesTheDesignSizeWhereItFitsFrameIncluded)
{
    struct Row {
        const char* Case;
        QRect Area;
        QRect Client;
    };
    const QSize design(994, 1016);
    const QMargins frame(8, 32, 8, 8);
    // Where the height falls short, the client gets what the frame leaves: 1000 - 40 = 960 lines,
    // starting at 32. The area's own origin is added too, as in 27 + 32 = 59 below the panel and
    // 1920 + 135 + 8 = 2063 on the second screen.
    const Row rows[] = {
        {"room to spare", {0, 0, 1920, 1200}, {463, 104, 994, 1016}},
        {"a 1000-line screen", {0, 0, 1600, 1000}, {303, 32, 994, 960}},
        {"an area below a top panel", {0, 27, 1366, 741}, {186, 59, 994, 701}},
        {"a second screen to the right", {1920, 0, 1280, 1024}, {2063, 32, 994, 984}},
        {"exactly the frame and the design", {0, 0, 1010, 1056}, {8, 32, 994, 1016}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Case);
        EXPECT_EQ(FitWindowInto(row.Area, design, frame), row.Client);
    }
}

TEST(MainWinLayout, ListsAndFonts)
{
    AppRig rig;
    // Gathers the entries in list order, so the comparisons below also fail when entries are
    // merely swapped.
    auto items = [](QComboBox* list) {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts << list->itemText(i);
        return texts;
    };
    auto* speeds = rig.Combo("RdBaudCb");
    EXPECT_EQ(items(speeds), QStringList({"9600", "19200", "38400", "57600", "115200", "230400"}));
    // Index -1 is Qt's value for no selection: the speeds are filled in, but none is shown as
    // current.
    EXPECT_EQ(speeds->currentIndex(), -1);
    EXPECT_FALSE(speeds->isEnabled());
    for (const char* name : {"RdCfg1Rd1IoCb", "RdCfg1Rd2IoCb"}) {
        EXPECT_EQ(items(rig.Combo(name)), QStringList({"Wejścia i Wyjścia", "Wejścia", "Wyjścia"}));
        EXPECT_EQ(rig.Combo(name)->currentIndex(), 0);
    }
    auto* times = rig.Combo("RdCfg1TimCb");
    // Sixteen entries from 4s to 64s fit steps of four seconds, entry i being 4·(i + 1); the first
    // two and the last are checked.
    ASSERT_EQ(times->count(), 16);
    EXPECT_EQ(times->itemText(0), QStringLiteral("4s"));
    EXPECT_EQ(times->itemText(1), QStringLiteral("8s"));
    EXPECT_EQ(times->itemText(15), QStringLiteral("64s"));
    EXPECT_EQ(times->currentIndex(), 0);
    for (const char* name : {"K17CardChrCb", "K17IdChrCb", "K17EndChrCb"}) {
        SCOPED_TRACE(name);
        auto* list = rig.Combo(name);
        EXPECT_EQ(items(list), QStringList({"brak", "Sp.", "Tab", ",", ";", ".", ":", "*", "#", "-", "_", "/", "\\", "|"}));
        EXPECT_EQ(list->currentIndex(), 0);
        EXPECT_TRUE(list->font().bold());
        EXPECT_EQ(list->font().pointSize(), 10);
    }

    struct FontRow {
        const char* Name;
        int Points;
        bool Bold;
    };
    for (const FontRow& row : {FontRow{"RdManagerLbl", 12, false}, FontRow{"RdBaudLbl", 10, true},
                               FontRow{"RdRdLbl", 12, true}, FontRow{"RdUidLbl", 10, false},
                               FontRow{"RdCfg1Rd1Lbl", 10, true}, FontRow{"RdCfg1Rd2Lbl", 10, true},
                               FontRow{"TabRdrLbl", 10, false}, FontRow{"K17RdLbl", 12, false}}) {
        SCOPED_TRACE(row.Name);
        const QFont font = rig.Find<QWidget>(row.Name)->font();
        // pointSize() returns -1 for a font sized in pixels, so these fonts must be set in points.
        EXPECT_EQ(font.pointSize(), row.Points);
        EXPECT_EQ(font.bold(), row.Bold);
    }
    // Masking with the expected flag leaves the vertical alignment out of the check.
    EXPECT_EQ(rig.Label("RdManagerLbl")->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    EXPECT_EQ(rig.Label("RdBaudLbl")->alignment() & Qt::AlignRight, Qt::AlignRight);
}

TEST(MainWinLayout, ReaderRowsInBlocksOfFour)
{
    AppRig rig;
    struct RowTop {
        int Row;
        int Top;
    };
    // 64 + 24·r + 8·(r div 4)
    for (const RowTop& row : {RowTop{0, 64}, RowTop{3, 136}, RowTop{4, 168}, RowTop{7, 240}, RowTop{8, 272},
                              RowTop{28, 792}, RowTop{31, 864}}) {
        SCOPED_TRACE(row.Row);
        EXPECT_EQ(rig.Cell("TypeEdit", row.Row)->y(), row.Top);
        EXPECT_EQ(rig.Cell<QPushButton>("ShowBtn", row.Row)->y(), row.Top);
    }
    auto* list = rig.Find<QWidget>("RdListGrpBx");
    // y() counts from a widget's own parent, so an event cell is mapped into the list box before
    // it is compared with a list cell. mapTo needs the list box to be an ancestor of that cell.
    for (int r = 0; r < 32; ++r) {
        SCOPED_TRACE(r);
        // Each event row stands level with its list row.
        EXPECT_EQ(rig.Cell("PwrEdit", r)->mapTo(list, QPoint(0, 0)).y(), rig.Cell("TypeEdit", r)->y());
        EXPECT_EQ(rig.Cell("PinEdit", r)->y(), rig.Cell("UidEdit", r)->y());
    }

    struct CellRow {
        const char* Stem;
        // Counted from the cell's own parent, which is why the list columns and the event columns
        // both begin at 16.
        int Left;
        int Width;
        Qt::Alignment Horizontal;
        bool Bold;
    };
    for (const CellRow& cell : {CellRow{"TypeEdit", 16, 65, Qt::AlignLeft, false}, CellRow{"NrEdit", 88, 41, Qt::AlignRight, false},
                                CellRow{"SoftEdit", 136, 25, Qt::AlignRight, false},
                                CellRow{"BaudEdit", 168, 49, Qt::AlignRight, false},
                                CellRow{"AddrEdit", 232, 29, Qt::AlignRight, true},
                                CellRow{"PwrEdit", 16, 17, Qt::AlignHCenter, true}, CellRow{"Tamp1Edit", 48, 17, Qt::AlignHCenter, true},
                                CellRow{"Tamp2Edit", 72, 17, Qt::AlignHCenter, true}, CellRow{"UidEdit", 104, 17, Qt::AlignHCenter, true},
                                CellRow{"TelEdit", 132, 17, Qt::AlignHCenter, true}, CellRow{"PinEdit", 164, 57, Qt::AlignLeft, false}}) {
        SCOPED_TRACE(cell.Stem);
        // One row stands for all in these column checks; its top is left to the formula above.
        QLineEdit* edit = rig.Cell(cell.Stem, 9);
        EXPECT_EQ(edit->x(), cell.Left);
        EXPECT_EQ(edit->width(), cell.Width);
        EXPECT_EQ(edit->alignment() & Qt::AlignHorizontal_Mask, cell.Horizontal);
        EXPECT_EQ(edit->font().bold(), cell.Bold);
        EXPECT_TRUE(edit->isReadOnly());
        EXPECT_FALSE(edit->isEnabled());
        // The Tab key must skip these cells. Other ways of taking focus are not ruled out.
        EXPECT_NE(edit->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    }
    auto* show = rig.Cell<QPushButton>("ShowBtn", 9);
    EXPECT_EQ(show->text(), QStringLiteral("?"));
    EXPECT_TRUE(show->font().bold());
    // The button's own y is fed back in, so only left edge, width and height are really compared.
    EXPECT_EQ(show->geometry(), QRect(280, show->y(), 21, 21));
    EXPECT_FALSE(show->isEnabled());
    EXPECT_EQ(rig.Cell("AddrEdit", 9)->maxLength(), 3);
}

TEST(MainWinLayout, AddressFieldTakesThreeDigitsOnly)
{
    AppRig rig;
    auto* edit = rig.Edit("RdAddrEdit");
    EXPECT_EQ(edit->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    // The letter and the dash are refused one key at a time without disturbing the digits around
    // them, and the 4 is dropped because three digits are already there.
    QTest::keyClicks(edit, "1a2-34");
    EXPECT_EQ(edit->text(), QStringLiteral("123"));
}

TEST(MainWinLayout, ClosingTheWindowClosesTheManagerLink)
{
    AppRig rig;
    rig.Connect();
    // Without a held link to begin with, the check after closing would pass without proving
    // anything.
    ASSERT_TRUE(rig.usb.IsHeld(rig.manager));
    rig.win.close();
    EXPECT_FALSE(rig.usb.IsHeld(rig.manager));
    EXPECT_FALSE(rig.Timer()->isActive());
    // Neither connecting nor closing may have raised a message box.
    EXPECT_TRUE(rig.boxes.Boxes.empty());
}

}  // namespace
