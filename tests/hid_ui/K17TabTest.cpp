// The K17 tab on the simulated HID bench: the poll step, the tab's redraw, the keystroke
// settings written to the reader, and the upgrade offered on connection. Ticks are run by hand
// on a virtual clock; the window's own timer is not connected.
#include "app/TMainWin.h"
#include "diag/RecordingPresenter.h"
#include "hid/HidTestSupport.h"
#include "support/OnScreen.h"
#include "ui/TabColours.h"
#include "sim/VirtualClock.h"
#include "sim/hid/SimHidBus.h"
#include "sim/hid/SimK17.h"
#include "sim/usb/SimUsbBus.h"
#include "upgrade/EmbeddedFirmware.h"
#include "upgrade/FirmwareCatalogue.h"
#include "upgrade/ui/TUpgradeInfoBx.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// Failure messages show texts as text.
void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

constexpr uint16_t kK17Type = 66;
// The stand-in image of the K17's type has version 2.
constexpr uint8_t kStoredVersion = 2;
constexpr int kK17TabIndex = 1;
constexpr int kReadersTabIndex = 0;
// The K17 step runs on every third tick.
constexpr int kK17StepTicks = 3;

const RecordingPresenter::Box kTwoReadersBox{"Do komputera może być podłączony tylko jeden Czytnik Klawiaturowy VE-K17.",
                                             MsgKind::Error};
const RecordingPresenter::Box kRefusedBox{"K17 nie przyjmuje konfiguracji.", MsgKind::Error};
const RecordingPresenter::Box kNoLinkBox{"Brak połączenia z czytnikiem klawiaturowym K17.", MsgKind::Error};
const RecordingPresenter::Box kUpgradeFailedBox{"Błąd podczas wykonywania upgrade.", MsgKind::Error};

std::vector<uint8_t> AsBytes(const K17Config& config) { return {config.begin(), config.end()}; }

// Watches the write's progress bar: its showings with the range shown, every position set, and
// its hiding, each with the virtual time since the bar was last shown.
class BarWatch : public QObject {
public:
    BarWatch(QProgressBar* bar, const VirtualClock& clock) : Bar(bar), Time(clock)
    {
        bar->installEventFilter(this);
        connect(bar, &QProgressBar::valueChanged, this, [this](int value) { Note(std::to_string(value)); });
    }
    std::vector<std::string> Steps;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            ShownAtMs = Time.ElapsedMs();
            Note("show " + std::to_string(Bar->minimum()) + ".." + std::to_string(Bar->maximum()));
        } else if (event->type() == QEvent::Hide) {
            Note("hide");
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void Note(const std::string& what) { Steps.push_back(what + " @" + std::to_string(Time.ElapsedMs() - ShownAtMs)); }

    QProgressBar* Bar;
    const VirtualClock& Time;
    uint64_t ShownAtMs = 0;
};

// The run after a successful write: the bar shown 0 to 20, the positions 0 to 19 with 5 ms
// after each, then 20 for 50 ms, and hidden.
std::vector<std::string> CompletedWriteBar()
{
    std::vector<std::string> steps{"show 0..20 @0"};
    for (int position = 0; position < 20; ++position)
        steps.push_back(std::to_string(position) + " @" + std::to_string(5 * position));
    steps.push_back("20 @100");
    steps.push_back("hide @150");
    return steps;
}

// The K17 tab's controls, found by their names.
struct K17Controls {
    explicit K17Controls(const QWidget& win) : Win(win) {}
    template <class Widget>
    Widget* Find(const char* name) const
    {
        auto* widget = Win.findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    const QWidget& Win;
    QGroupBox* K17Box = Find<QGroupBox>("K17Box");
    QLabel* K17RdLbl = Find<QLabel>("K17RdLbl");
    QGroupBox* K17ReadBox = Find<QGroupBox>("K17ReadBox");
    QPlainTextEdit* K17RdWin = Find<QPlainTextEdit>("K17RdWin");
    QGroupBox* K17CfgBox = Find<QGroupBox>("K17CfgBox");
    QLabel* K17CardChrLbl = Find<QLabel>("K17CardChrLbl");
    QComboBox* K17CardChrCb = Find<QComboBox>("K17CardChrCb");
    QGroupBox* K17IdBox = Find<QGroupBox>("K17IdBox");
    QCheckBox* K17IdChkBx = Find<QCheckBox>("K17IdChkBx");
    QLabel* K17IdChrLbl = Find<QLabel>("K17IdChrLbl");
    QComboBox* K17IdChrCb = Find<QComboBox>("K17IdChrCb");
    QGroupBox* K17EndBox = Find<QGroupBox>("K17EndBox");
    QLabel* K17EndChrLbl = Find<QLabel>("K17EndChrLbl");
    QComboBox* K17EndChrCb = Find<QComboBox>("K17EndChrCb");
    QCheckBox* K17EnterChkBx = Find<QCheckBox>("K17EnterChkBx");
    QPushButton* K17WrCfgBtn = Find<QPushButton>("K17WrCfgBtn");
    QProgressBar* K17WrCfgBar = Find<QProgressBar>("K17WrCfgBar");
};

// The window on an installation without a manager, showing the K17 tab.
struct K17Rig {
    K17Rig()
    {
        // Ticks come from the test only: the timer still switches on and off, unconnected.
        win.findChild<QTimer*>(QStringLiteral("OsdpTimer"))->disconnect(&win);
        win.SetUpgradeView(dialog);
        win.show();
        win.activateWindow();
        QCoreApplication::processEvents();
        ShowTab(kK17TabIndex);
    }

    void ShowTab(int index)
    {
        auto* bar = win.findChild<QTabWidget*>(QStringLiteral("AllSheetPgCtrl"))->findChild<QTabBar*>();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }

    // Three ticks: the third runs the K17 step.
    void K17Step()
    {
        for (int tick = 0; tick < kK17StepTicks; ++tick)
            win.OsdpTimerTimer();
    }

    VirtualClock clock;
    SimUsbBus usb{clock};
    SimHidBus hid{clock};
    RecordingPresenter boxes;
    FirmwareCatalogue catalogue{EmbeddedFirmwareImages()};
    TMainWin win{{usb, hid, clock, catalogue}};
    TUpgradeInfoBx dialog{&win};
    K17Controls ui{win};
};

// Chooses an item of a character list from the keyboard, as the user would.
void Choose(QComboBox* list, const char* item)
{
    const int index = list->findText(QString::fromUtf8(item));
    ASSERT_GE(index, 0) << item;
    QTest::keyClick(list, Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(list, Qt::Key_Down);
    ASSERT_EQ(list->currentIndex(), index);
}

// Clicks the box's indicator: its middle may lie beyond a short caption.
void SetTicked(QCheckBox* box, bool ticked)
{
    const int middle = box->height() / 2;
    if (box->isChecked() != ticked)
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(middle, middle));
    ASSERT_EQ(box->isChecked(), ticked);
}

void ExpectAbsent(const K17Controls& win)
{
    EXPECT_EQ(win.K17RdLbl->text(), "Brak Czytnika klawiaturowego VE-K17");
    EXPECT_EQ(TextColour(win.K17RdLbl), tabcolour::Red);
    for (QWidget* control : std::initializer_list<QWidget*>{
             win.K17RdWin, win.K17CardChrLbl, win.K17CardChrCb, win.K17IdChrLbl, win.K17IdChrCb, win.K17EndChrLbl,
             win.K17EndChrCb, win.K17IdChkBx, win.K17EnterChkBx, win.K17WrCfgBtn}) {
        SCOPED_TRACE(control->objectName().toStdString());
        EXPECT_FALSE(control->isEnabled());
    }
    for (QComboBox* list : {win.K17CardChrCb, win.K17IdChrCb, win.K17EndChrCb})
        EXPECT_FALSE(list->font().bold()) << list->objectName().toStdString();
    for (QGroupBox* box : {win.K17Box, win.K17ReadBox, win.K17CfgBox, win.K17IdBox, win.K17EndBox})
        EXPECT_TRUE(box->isEnabled()) << box->objectName().toStdString();
}

void ExpectShown(const K17Controls& win, int nr, int soft)
{
    EXPECT_EQ(win.K17RdLbl->text(), QStringLiteral("Czytnik klawiaturowy VE-K17 Nr: %1, Soft: %2").arg(nr).arg(soft));
    EXPECT_EQ(TextColour(win.K17RdLbl), tabcolour::WindowText());
    for (QWidget* control :
         std::initializer_list<QWidget*>{win.K17RdWin, win.K17CardChrLbl, win.K17CardChrCb, win.K17IdChrLbl,
                                         win.K17EndChrLbl, win.K17EndChrCb, win.K17IdChkBx, win.K17EnterChkBx,
                                         win.K17WrCfgBtn}) {
        SCOPED_TRACE(control->objectName().toStdString());
        EXPECT_TRUE(control->isEnabled());
    }
    EXPECT_TRUE(win.K17CardChrCb->font().bold());
    EXPECT_TRUE(win.K17EndChrCb->font().bold());
    // The VuRe character matters only while the phone is read.
    const bool phone = win.K17IdChkBx->isChecked();
    EXPECT_EQ(win.K17IdChrCb->isEnabled(), phone);
    EXPECT_EQ(win.K17IdChrCb->font().bold(), phone);
}

TEST(K17Tab, CharacterListsHoldTheFourteenItemsInOrder)
{
    const QStringList items = {"brak", "Sp.", "Tab", ",", ";", ".", ":", "*", "#", "-", "_", "/", "\\", "|"};
    K17Rig rig;
    for (QComboBox* list : {rig.ui.K17CardChrCb, rig.ui.K17IdChrCb, rig.ui.K17EndChrCb}) {
        SCOPED_TRACE(list->objectName().toStdString());
        EXPECT_FALSE(list->isEditable());
        EXPECT_EQ(list->font().pointSize(), 10);
        EXPECT_EQ(list->currentIndex(), 0);
        ASSERT_EQ(list->count(), items.size());
        for (int i = 0; i < items.size(); ++i)
            EXPECT_EQ(list->itemText(i), items[i]) << i;
    }
}

TEST(K17Tab, NoReaderShowsTheAbsentState)
{
    K17Rig rig;
    ExpectAbsent(rig.ui);
    rig.K17Step();
    ExpectAbsent(rig.ui);
    EXPECT_TRUE(rig.boxes.Boxes.empty());
}

TEST(K17Tab, PluggedReaderIsShownAndUnpluggedOneGoesSilently)
{
    K17Rig rig;
    SimK17 k17{DevIdent{1234, kK17Type, kStoredVersion, 0}};
    rig.hid.Plug(k17);

    rig.win.OsdpTimerTimer();
    rig.win.OsdpTimerTimer();
    ExpectAbsent(rig.ui);
    rig.win.OsdpTimerTimer();
    ExpectShown(rig.ui, 1234, kStoredVersion);
    EXPECT_EQ(QApplication::focusWidget(), rig.ui.K17RdWin);

    rig.hid.Unplug(k17);
    rig.K17Step();
    ExpectAbsent(rig.ui);
    EXPECT_FALSE(rig.win.K17Link().IsOpen());
    EXPECT_TRUE(rig.boxes.Boxes.empty());
    EXPECT_FALSE(rig.dialog.isVisible());
}

TEST(K17Tab, TheTabIsOnScreenWithinTheStepThatFindsOrLosesTheReader)
{
    K17Rig rig;
    SimK17 k17{DevIdent{1234, kK17Type, kStoredVersion, 0}};
    rig.hid.Plug(k17);
    // No pass of the event loop after the steps.
    rig.K17Step();
    ASSERT_TRUE(rig.win.K17Link().IsOpen());
    EXPECT_TRUE(ShownAsItIs(rig.win, rig.ui.K17Box));
    rig.hid.Unplug(k17);
    rig.K17Step();
    ASSERT_FALSE(rig.win.K17Link().IsOpen());
    EXPECT_TRUE(ShownAsItIs(rig.win, rig.ui.K17Box));
}

TEST(K17Tab, AReaderOfTwoNodesIsOneReader)
{
    K17Rig rig;
    SimK17 k17{DevIdent{1234, kK17Type, kStoredVersion, 0}, SimK17::Layout::TwoNodes};
    rig.hid.Plug(k17);

    rig.K17Step();
    ExpectShown(rig.ui, 1234, kStoredVersion);
    EXPECT_TRUE(rig.boxes.Boxes.empty());
    EXPECT_TRUE(rig.hid.IsNodeHeld(k17, 1)) << "the vendor node";
    EXPECT_EQ(rig.hid.HeldCount(), 1U) << "the probe holds nothing after the step";
    rig.K17Step();
    ExpectShown(rig.ui, 1234, kStoredVersion);

    rig.hid.Unplug(k17);
    rig.K17Step();
    ExpectAbsent(rig.ui);
    EXPECT_TRUE(rig.boxes.Boxes.empty());
}

TEST(K17Tab, TwoReadersAreRefusedOncePerEpisode)
{
    using Layout = SimK17::Layout;
    const std::pair<Layout, Layout> layouts[] = {{Layout::OneNode, Layout::OneNode},
                                                 {Layout::TwoNodes, Layout::TwoNodes},
                                                 {Layout::OneNode, Layout::TwoNodes},
                                                 {Layout::TwoNodes, Layout::OneNode}};
    for (const auto& [firstLayout, secondLayout] : layouts) {
        SCOPED_TRACE(testing::Message() << "nodes: " << (firstLayout == Layout::TwoNodes ? 2 : 1) << " and "
                                        << (secondLayout == Layout::TwoNodes ? 2 : 1));
        K17Rig rig;
        SimK17 first{DevIdent{11, kK17Type, kStoredVersion, 0}, firstLayout};
        SimK17 second{DevIdent{22, kK17Type, kStoredVersion, 0}, secondLayout};
        rig.hid.Plug(first);
        rig.hid.Plug(second);

        rig.K17Step();
        rig.K17Step();
        EXPECT_EQ(rig.boxes.Boxes, std::vector<RecordingPresenter::Box>{kTwoReadersBox});
        ExpectAbsent(rig.ui);
        EXPECT_EQ(rig.hid.HeldCount(), 0U);

        rig.hid.Unplug(first);
        rig.K17Step();
        ExpectShown(rig.ui, 22, kStoredVersion);

        // A reader added while one is connected is not noticed until the first one goes.
        rig.hid.Plug(first);
        rig.K17Step();
        ExpectShown(rig.ui, 22, kStoredVersion);
        rig.hid.Unplug(second);
        rig.K17Step();
        ExpectAbsent(rig.ui);

        rig.hid.Plug(second);
        rig.K17Step();
        EXPECT_EQ(rig.boxes.Boxes, (std::vector<RecordingPresenter::Box>{kTwoReadersBox, kTwoReadersBox}));
        ExpectAbsent(rig.ui);
    }
}

// Above 32767: the number is shown as the unsigned word it is.
constexpr uint16_t kConnectedNr = 40000;

// The rig with one reader connected and shown.
struct ConnectedRig : K17Rig {
    ConnectedRig()
    {
        hid.Plug(k17);
        K17Step();
    }
    SimK17 k17{DevIdent{kConnectedNr, kK17Type, kStoredVersion, 0}};
};

TEST(K17Tab, BadAnswersDuringTheStepCloseTheReaderSilently)
{
    struct Row {
        const char* What;
        bool Connected;  // the fault hits the check of a connected reader, else the connection
        SimK17::ReplyFault Fault;
    };
    const Row rows[] = {
        {"connecting, bad CRC", false, SimK17::ReplyFault::BadCrc},
        {"connecting, another letter", false, SimK17::ReplyFault::WrongLetter},
        {"connecting, no reply", false, SimK17::ReplyFault::NoReply},
        {"connected, wrong report", true, SimK17::ReplyFault::WrongReportId},
        {"connected, letter without bit 7", true, SimK17::ReplyFault::MissingReplyBit},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        K17Rig rig;
        SimK17 k17{DevIdent{kConnectedNr, kK17Type, kStoredVersion, 0}};
        rig.hid.Plug(k17);
        if (row.Connected)
            rig.K17Step();
        k17.FaultNextReply(row.Fault);

        rig.K17Step();
        ExpectAbsent(rig.ui);
        EXPECT_EQ(rig.hid.HeldCount(), 0U);
        rig.K17Step();
        ExpectShown(rig.ui, kConnectedNr, kStoredVersion);
        EXPECT_TRUE(rig.boxes.Boxes.empty());
    }
}

TEST(K17Tab, SettingsWrittenAsChosen)
{
    struct Row {
        const char* What;
        const char* CardChar;
        const char* IdChar;
        bool ReadPhone;
        const char* EndChar;
        bool Enter;
        K17Config Expected;
    };
    const Row rows[] = {
        {"defaults", "brak", "brak", false, "brak", true, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80}},
        {"space, hash with the phone read, colon, Enter", "Sp.", "#", true, ":", true,
         {0, 0x20, 0, 0, 0, 0, 0, 0, 0x2C, 0xA0, 0, 0, 0, 0xB3, 0, 0x80}},
        {"VuRe character kept with the phone not read", "\\", "|", false, "_", false,
         {0, 0, 0, 0, 0, 0, 0, 0, 0x31, 0xB1, 0, 0, 0, 0xAD, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        ConnectedRig rig;
        BarWatch bar(rig.ui.K17WrCfgBar, rig.clock);
        Choose(rig.ui.K17CardChrCb, row.CardChar);
        SetTicked(rig.ui.K17IdChkBx, true);
        Choose(rig.ui.K17IdChrCb, row.IdChar);
        SetTicked(rig.ui.K17IdChkBx, row.ReadPhone);
        Choose(rig.ui.K17EndChrCb, row.EndChar);
        SetTicked(rig.ui.K17EnterChkBx, row.Enter);

        QTest::mouseClick(rig.ui.K17WrCfgBtn, Qt::LeftButton);

        EXPECT_TRUE(hidtest::SameBytes(AsBytes(row.Expected), AsBytes(rig.k17.Config())));
        const auto& log = rig.k17.ConfigLog();
        ASSERT_EQ(log.size(), 2U);
        EXPECT_EQ(log[0].Payload.at(0), 0);
        EXPECT_EQ(log[1].Payload.at(0), 1);
        EXPECT_TRUE(rig.boxes.Boxes.empty());
        EXPECT_EQ(bar.Steps, CompletedWriteBar());
        EXPECT_FALSE(rig.ui.K17WrCfgBar->isVisible());
        ExpectShown(rig.ui, kConnectedNr, kStoredVersion);
        EXPECT_FALSE(rig.win.PollSuspended());
        EXPECT_TRUE(rig.win.findChild<QTimer*>(QStringLiteral("OsdpTimer"))->isActive());
    }
}

TEST(K17Tab, RefusedPartStopsTheWrite)
{
    struct Row {
        uint8_t RefusedPart;
        size_t PartsSent;
    };
    for (const Row row : {Row{0, 1}, Row{1, 2}}) {
        SCOPED_TRACE(row.RefusedPart);
        ConnectedRig rig;
        BarWatch bar(rig.ui.K17WrCfgBar, rig.clock);
        rig.k17.RefuseConfigPart(row.RefusedPart);

        QTest::mouseClick(rig.ui.K17WrCfgBtn, Qt::LeftButton);

        EXPECT_EQ(rig.boxes.Boxes, std::vector<RecordingPresenter::Box>{kRefusedBox});
        EXPECT_EQ(rig.k17.ConfigLog().size(), row.PartsSent);
        EXPECT_TRUE(bar.Steps.empty());
        // A refusal is no link failure: the reader stays connected.
        EXPECT_TRUE(rig.win.K17Link().IsOpen());
        ExpectShown(rig.ui, kConnectedNr, kStoredVersion);
    }
}

TEST(K17Tab, LinkFailureWhileWritingClosesTheReader)
{
    struct Row {
        const char* What;
        SimK17::ReplyFault Fault;
        bool StillAttached;
    };
    const Row rows[] = {
        {"invalid reply", SimK17::ReplyFault::BadCrc, true},
        {"reader gone", SimK17::ReplyFault::UnplugBeforeGet, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        ConnectedRig rig;
        BarWatch bar(rig.ui.K17WrCfgBar, rig.clock);
        rig.k17.FaultNextReply(row.Fault);

        QTest::mouseClick(rig.ui.K17WrCfgBtn, Qt::LeftButton);

        EXPECT_EQ(rig.boxes.Boxes, std::vector<RecordingPresenter::Box>{kNoLinkBox});
        EXPECT_FALSE(rig.win.K17Link().IsOpen());
        EXPECT_EQ(rig.hid.HeldCount(), 0U);
        EXPECT_TRUE(bar.Steps.empty());
        ExpectAbsent(rig.ui);

        // The next step takes a reader that is still there and shows it again.
        rig.K17Step();
        if (row.StillAttached)
            ExpectShown(rig.ui, kConnectedNr, kStoredVersion);
        else
            ExpectAbsent(rig.ui);
        EXPECT_EQ(rig.boxes.Boxes.size(), 1U);
    }
}

TEST(K17Tab, ChangingASettingGivesTheFocusBackToTheMemo)
{
    struct Row {
        const char* What;
        void (*Change)(const K17Controls&);
    };
    const Row rows[] = {
        {"card character", [](const K17Controls& win) { Choose(win.K17CardChrCb, "Tab"); }},
        {"end character", [](const K17Controls& win) { Choose(win.K17EndChrCb, ";"); }},
        {"VuRe character", [](const K17Controls& win) { Choose(win.K17IdChrCb, "*"); }},
        {"phone read box clicked", [](const K17Controls& win) { SetTicked(win.K17IdChkBx, !win.K17IdChkBx->isChecked()); }},
    };
    ConnectedRig rig;
    SetTicked(rig.ui.K17IdChkBx, true);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        rig.ui.K17WrCfgBtn->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), rig.ui.K17WrCfgBtn);
        row.Change(rig.ui);
        EXPECT_EQ(QApplication::focusWidget(), rig.ui.K17RdWin);
    }
}

TEST(K17Tab, ReaderChangesMadeWhileAnotherTabIsShownAreDrawnLater)
{
    ConnectedRig rig;
    rig.ShowTab(kReadersTabIndex);
    rig.hid.Unplug(rig.k17);
    rig.K17Step();
    rig.ShowTab(kK17TabIndex);
    ExpectAbsent(rig.ui);

    rig.hid.Plug(rig.k17);
    rig.K17Step();
    ExpectShown(rig.ui, kConnectedNr, kStoredVersion);
}

TEST(K17Tab, OlderFirmwareIsUpgradedOnConnection)
{
    K17Rig rig;
    const uint8_t* image = rig.catalogue.FindImage(kK17Type);
    ASSERT_NE(image, nullptr);
    const size_t blocks = FirmwareCatalogue::BlockCount(image);
    SimK17 k17{DevIdent{77, kK17Type, 1, 0}};
    k17.Firmware().SetExpectedImage(std::vector<uint8_t>(image, image + FirmwareCatalogue::RecordSize(blocks)));
    rig.hid.Plug(k17);

    rig.K17Step();
    EXPECT_TRUE(rig.boxes.Boxes.empty());
    EXPECT_EQ(rig.dialog.findChild<QLabel*>("UpgrDevLbl")->text(), "Czytnik klawiaturowy VE-K17, Soft: 1");
    EXPECT_FALSE(rig.dialog.isVisible());
    EXPECT_EQ(k17.Ident().Soft, kStoredVersion);
    // The upgrade closed the reader; it restarted and the next step finds it again.
    ExpectAbsent(rig.ui);

    rig.K17Step();
    ExpectShown(rig.ui, 77, kStoredVersion);
    EXPECT_EQ(k17.Firmware().ReceivedBlocks().size(), blocks * FirmwareCatalogue::kBlockSize);
}

TEST(K17Tab, AReaderWithAShortIdentityIsShownAndNotUpgraded)
{
    struct Row {
        size_t RecordLength;
        int ShownSoft;  // what the record tells of the version 1, missing bytes read as 0
    };
    for (const Row row : {Row{4, 0}, Row{6, 1}, Row{7, 1}}) {
        SCOPED_TRACE(row.RecordLength);
        K17Rig rig;
        SimK17 k17{DevIdent{77, kK17Type, 1, 0}};
        k17.SetIdentityLength(row.RecordLength);
        rig.hid.Plug(k17);

        rig.K17Step();
        ExpectShown(rig.ui, 77, row.ShownSoft);
        EXPECT_TRUE(rig.boxes.Boxes.empty());
        EXPECT_TRUE(rig.dialog.findChild<QLabel*>("UpgrDevLbl")->text().isEmpty()) << "the dialog was never shown";
        EXPECT_FALSE(rig.dialog.isVisible());
        ASSERT_TRUE(k17.LastRequest().has_value());
        EXPECT_EQ(k17.LastRequest()->Letter, 'M');
        EXPECT_FALSE(k17.Firmware().InProgress()) << "no 'Z' was sent";
        EXPECT_EQ(k17.Firmware().BlocksReceived(), 0);

        rig.K17Step();
        ExpectShown(rig.ui, 77, row.ShownSoft);
        EXPECT_EQ(k17.Ident().Soft, 1);
    }
}

TEST(K17Tab, FailedUpgradeIsNotShownConnectedNorOfferedAgain)
{
    K17Rig rig;
    SimK17 k17{DevIdent{77, kK17Type, 1, 0}};
    k17.Firmware().RefuseBlock(1);
    rig.hid.Plug(k17);

    rig.K17Step();
    EXPECT_EQ(rig.boxes.Boxes, std::vector<RecordingPresenter::Box>{kUpgradeFailedBox});
    // The attempt closed the reader: the tab does not go on showing it.
    ExpectAbsent(rig.ui);

    // The next step takes the reader again with its old version, and offers it nothing.
    rig.K17Step();
    ExpectShown(rig.ui, 77, 1);
    EXPECT_EQ(rig.boxes.Boxes.size(), 1U);
    ASSERT_TRUE(k17.LastRequest().has_value());
    EXPECT_EQ(k17.LastRequest()->Letter, 'M');
}

}  // namespace
