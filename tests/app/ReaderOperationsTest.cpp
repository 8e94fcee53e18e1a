/*
 * Drives the reader panel of the main window against simulated hardware and checks the effects of
 * each operation: the payloads that reached a reader, the message boxes shown and whether the
 * manager connection is still held. A test builds an AppRig, adds simulated readers, calls Connect
 * and mostly selects a row before it presses a button. Faults are armed on a simulated device just
 * before the step they should hit, so the setup runs undisturbed. The tests separate a reader that
 * refuses a request, a reader that has gone and a broken link, because the panel reports them
 * differently and only the last drops the connection.
 */
#include "AppRig.h"

#include "ui/TabColours.h"

#include <QApplication>
#include <QFocusEvent>
#include <QTest>

namespace {

// Boxes are compared by full text and kind, so a change of wording in the panel must be repeated
// here.
const std::string kNoManager = "Brak połączenia z RaVUVE Managerem.";
const std::string kReaderGone = "Wybrany czytnik właśnie przestał być dostępny.";
const std::string kAddressZero = "Ustawiając Adres = 0 oznaczasz czytnik jako nie posiadający jeszcze ustawionego adresu.";
const std::string kAddressTaken = "Ten adres jest już przypisany innemu czytnikowi.";
const std::string kAddressFailed = "Zapis adresu się nie powiódł.";
const std::string kCfgWritten = "Konfiguracja zapisana do aktualnie wybranego czytnika.";
const std::string kCfgFailed = "Zapis konfiguracji do czytnika się nie powiódł.";
const std::string kAllWritten = "Konfiguracja zapisana do wszystkich dostępnych czytników.";
const std::string kAllFailed = "Zapis konfiguracji do niektórych z dostępnych czytników się nie powiódł.";
const std::string kG35Written = "Konfiguracja VE-G35 zapisana.";
const std::string kG35Failed = "Zapis konfiguracji VE-G35 się nie powiódł.";
// Shown in place of a connected reader's description when the G35 names none, as with type 0xFFFF,
// or when its pages could not be filled in.
const QString kPlaceholder = QStringLiteral("   ============   ");

using Boxes = std::vector<RecordingPresenter::Box>;

// The payloads of the requests with `letter` that reached the reader.
std::vector<std::vector<uint8_t>> Sent(const SimReader& reader, uint8_t letter)
{
    // Keeps the order of arrival. Requests answered with a refusal are in the list too, so a test
    // can check what was sent even when the write failed.
    std::vector<std::vector<uint8_t>> payloads;
    for (const auto& request : reader.Received())
        if (request.Letter == letter)
            payloads.push_back(request.Payload);
    return payloads;
}

// Compares the complete list for one letter, so an extra or repeated request fails as much as a
// missing one. Requests with other letters are ignored.
void ExpectSent(const SimReader& reader, uint8_t letter, const std::vector<std::vector<uint8_t>>& expected)
{
    const auto actual = Sent(reader, letter);
    // The sizes must match before the loop indexes both lists. A failed ASSERT leaves only this
    // helper, and the calling test goes on.
    ASSERT_EQ(actual.size(), expected.size()) << "requests '" << char(letter) << "'";
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(actual[i], expected[i]) << "expected " << Hex(expected[i]) << "\n  actual " << Hex(actual[i]);
}

// Rows count from 0 in the order of the reader list, so the first reader added is row 0.
void Select(AppRig& rig, int row) { QTest::mouseClick(rig.Cell("TypeEdit", row), Qt::LeftButton); }

void TypeAddress(AppRig& rig, const char* text)
{
    // Selecting a reader has already put an address in the field. Without the clear, the typed
    // digits would be joined to it.
    QLineEdit* edit = rig.Edit("RdAddrEdit");
    edit->clear();
    QTest::keyClicks(edit, text);
}

void LeaveAddressField(AppRig& rig)
{
    // The event is sent straight to the field, so the result does not depend on the test window
    // having real keyboard focus. sendEvent returns after the handler has run, so the text can be
    // checked at once.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(rig.Edit("RdAddrEdit"), &out);
}

// The limit is applied on leaving the field, not while typing: 127 and 200 both become 126, and
// 126 itself stays. An empty field stays empty and is not turned into 0.
TEST(ReaderOperations, LeavingTheAddressFieldLimitsItTo126)
{
    struct LimitRow {
        const char* Typed;
        const char* Kept;
    };
    AppRig rig;
    rig.AddReader(1, 5);
    rig.Connect();
    Select(rig, 0);
    for (const LimitRow& row : {LimitRow{"200", "126"}, LimitRow{"127", "126"}, LimitRow{"126", "126"}, LimitRow{"7", "7"},
                                LimitRow{"", ""}}) {
        SCOPED_TRACE(row.Typed);
        TypeAddress(rig, row.Typed);
        LeaveAddressField(rig);
        EXPECT_EQ(rig.Edit("RdAddrEdit")->text(), QString::fromLatin1(row.Kept));
    }
}

TEST(ReaderOperations, SetAddress)
{
    // Sent lists the 'A' payloads expected at the selected reader, one address byte each. An empty
    // list means that the panel stopped the write itself.
    struct AddressRow {
        const char* Case;
        const char* Typed;
        std::vector<std::vector<uint8_t>> Sent;
        Boxes Shown;
    };
    // The selected reader has address 5 and the other one 6. Typing 5 is therefore no conflict,
    // since a reader may keep its own address, while 6 is refused before anything is sent. The
    // note about address 0 does not stop the write: both the box and the payload {0} are expected.
    const AddressRow rows[] = {
        {"new address", "9", {{9}}, {}},
        {"own address", "5", {{5}}, {}},
        {"another reader's address", "6", {}, {{kAddressTaken, MsgKind::Error}}},
        {"address 0 is written after a note", "0", {{0}}, {{kAddressZero, MsgKind::Information}}},
        {"no number counts as 0", "", {{0}}, {{kAddressZero, MsgKind::Information}}},
        // Pressed without leaving the field first.
        {"above 126", "200", {{126}}, {}},
    };
    // A fresh rig for each row keeps addresses, recorded requests and boxes of one case out of the
    // next.
    for (const AddressRow& row : rows) {
        SCOPED_TRACE(row.Case);
        AppRig rig;
        SimReader& reader = rig.AddReader(1, 5);
        rig.AddReader(2, 6);
        rig.Connect();
        Select(rig, 0);
        TypeAddress(rig, row.Typed);
        // click() does not move the focus, so the focus-out handler has not limited the text. The
        // button's own handler has to turn 200 into 126 before sending.
        rig.Button("WrAddrBtn")->click();
        ExpectSent(reader, 'A', row.Sent);
        EXPECT_EQ(rig.boxes.Boxes, row.Shown);
    }
}

// A refusal is an answer from the reader, so the link is working. The operator gets the address
// error and the manager stays held, unlike after a missing reply.
TEST(ReaderOperations, RefusedAddressKeepsTheLink)
{
    AppRig rig;
    SimReader& reader = rig.AddReader(1, 5);
    rig.Connect();
    Select(rig, 0);
    reader.Faults().Refuse('A');
    TypeAddress(rig, "8");
    rig.Button("WrAddrBtn")->click();
    EXPECT_EQ(rig.boxes.Boxes, Boxes({{kAddressFailed, MsgKind::Error}}));
    EXPECT_TRUE(rig.usb.IsHeld(rig.manager));
}

// A reader with address 0 is offered the highest address in the list plus one: 7 gives 8, and 125
// gives 126. With 126 taken the next would be 127, above the limit, so 0 stays in the field. A
// reader that has an address, such as 4, is shown that address.
TEST(ReaderOperations, ProposedAddress)
{
    struct ProposalRow {
        uint8_t Own;
        uint8_t Highest;
        const char* Proposed;
    };
    for (const ProposalRow& row : {ProposalRow{0, 7, "8"}, ProposalRow{0, 126, "0"}, ProposalRow{0, 125, "126"},
                                   ProposalRow{4, 7, "4"}}) {
        SCOPED_TRACE(testing::Message() << int(row.Own) << " " << int(row.Highest));
        AppRig rig;
        rig.AddReader(1, row.Own);
        rig.AddReader(2, row.Highest);
        rig.Connect();
        Select(rig, 0);
        EXPECT_EQ(rig.Edit("RdAddrEdit")->text(), QString::fromLatin1(row.Proposed));
    }
}

// The button acts on the reader of its own row, not on the selected one. Row 0 is selected first
// so that a request sent to the wrong reader would be noticed.
TEST(ReaderOperations, ShowButtonMakesTheReaderKnownAndSelectsIt)
{
    AppRig rig;
    SimReader& first = rig.AddReader(1, 5);
    SimReader& second = rig.AddReader(2, 6);
    rig.Connect();
    Select(rig, 0);
    QTest::mouseClick(rig.Cell<QPushButton>("ShowBtn", 1), Qt::LeftButton);
    ExpectSent(second, 'S', {{5}});
    EXPECT_TRUE(Sent(first, 'S').empty());
    // Lime in the NrEdit cell marks the known reader. The selection has its own mark, lime in the
    // TypeEdit cell.
    EXPECT_EQ(Background(rig.Cell("NrEdit", 1)), tabcolour::Lime);
    EXPECT_EQ(Background(rig.Cell("NrEdit", 0)), tabcolour::WindowBackground());
    EXPECT_EQ(rig.Label("RdRdLbl")->text(), QStringLiteral("VE-F26 Nr: 2, Soft: 7"));
    EXPECT_TRUE(rig.boxes.Boxes.empty());
}

// Checks an order of steps: the missing manager must be reported while the poll timer is still
// running, and the timer must still run afterwards.
TEST(ReaderOperations, ShowButtonWithoutManagerReportsBeforeHoldingThePoll)
{
    AppRig rig;
    CallbackPresenter presenter;
    std::vector<bool> timerActive;
    // Samples the timer at the moment a box is shown. A check after the click could not tell a
    // timer that kept running from one that was stopped and started again.
    presenter.OnBox = [&] { timerActive.push_back(rig.Timer()->isActive()); };
    SimReader& reader = rig.AddReader(1, 5);
    rig.Connect();
    // There is no Tick after the unplug, so the row is still drawn and its button can still be
    // clicked. The click itself has to discover the loss.
    rig.usb.Unplug(rig.manager);
    QTest::mouseClick(rig.Cell<QPushButton>("ShowBtn", 0), Qt::LeftButton);
    EXPECT_EQ(presenter.Boxes, Boxes({{kNoManager, MsgKind::Error}}));
    // One entry also proves that a single box was shown.
    EXPECT_EQ(timerActive, std::vector<bool>({true}));
    EXPECT_TRUE(Sent(reader, 'S').empty());
    EXPECT_TRUE(rig.Timer()->isActive());
}

// The window still draws row 1 when its reader has left the bus. The click ends quietly: no
// request, no box, no selection, and the connection is kept.
TEST(ReaderOperations, ShowButtonOfAReaderThatJustLeftTheListSendsNothing)
{
    AppRig rig;
    rig.AddReader(1, 5);
    SimReader& leaving = rig.AddReader(2, 6);
    rig.Connect();
    rig.manager.Bus().Detach(leaving);
    QTest::mouseClick(rig.Cell<QPushButton>("ShowBtn", 1), Qt::LeftButton);
    EXPECT_TRUE(Sent(leaving, 'S').empty());
    EXPECT_TRUE(rig.boxes.Boxes.empty());
    EXPECT_TRUE(rig.usb.IsHeld(rig.manager));
    EXPECT_TRUE(rig.Label("RdRdLbl")->text().isEmpty());
}

// A refused 'S' is treated like a broken link, not like a refused 'A' or 'C': the manager is
// reported missing and the connection is dropped.
TEST(ReaderOperations, RefusedShowIsALinkFailure)
{
    AppRig rig;
    SimReader& reader = rig.AddReader(1, 5);
    rig.Connect();
    reader.Faults().Refuse('S');
    QTest::mouseClick(rig.Cell<QPushButton>("ShowBtn", 0), Qt::LeftButton);
    EXPECT_EQ(rig.boxes.Boxes, Boxes({{kNoManager, MsgKind::Error}}));
    EXPECT_FALSE(rig.usb.IsHeld(rig.manager));
}

TEST(ReaderOperations, G35SettingsAndReadersAreShownOnSelection)
{
    struct G35Row {
        // Only the first two bytes are given in the rows; aggregate initialisation sets the other
        // six to 0.
        std::array<uint8_t, 8> Settings;
        const char *Time, *Reader1, *Reader2;
    };
    // The second byte holds two bits for each connected reader, reader 1 lowest. 0x0B is binary 10
    // 11, so reader 1 has 3 (outputs) and reader 2 has 2 (inputs). 0x0A is 10 10, inputs for both,
    // and 0 stands for inputs and outputs.
    const G35Row rows[] = {
        {{0x00, 0x00}, "4s", "Wejścia i Wyjścia", "Wejścia i Wyjścia"},
        {{0x3F, 0x0B}, "16s", "Wyjścia", "Wejścia"},
        {{0xF0, 0x0A}, "64s", "Wejścia", "Wejścia"},
    };
    for (const G35Row& row : rows) {
        SCOPED_TRACE(row.Time);
        AppRig rig;
        SimG35Module& module = rig.AddG35(2, 6, DevIdent{31, kReaderType, 2, 0}, DevIdent{0, 0xFFFF, 0, 0});
        // Must come before the selection, because the panel reads the pages at that moment.
        module.SetSettings(row.Settings);
        rig.Connect();
        Select(rig, 0);
        EXPECT_EQ(rig.Combo("RdCfg1TimCb")->currentText(), QString::fromUtf8(row.Time));
        EXPECT_EQ(rig.Combo("RdCfg1Rd1IoCb")->currentText(), QString::fromUtf8(row.Reader1));
        EXPECT_EQ(rig.Combo("RdCfg1Rd2IoCb")->currentText(), QString::fromUtf8(row.Reader2));
        EXPECT_EQ(rig.Label("RdCfg1Rd1Lbl")->text(), QStringLiteral("VE-F26 Nr: 31, Soft: 2"));
        EXPECT_EQ(rig.Label("RdCfg1Rd2Lbl")->text(), kPlaceholder);
        EXPECT_EQ(rig.Label("RdRdLbl")->text(), QStringLiteral("VE-G64 Nr: 2, Soft: 4"));
        // One selection reads pages 1, 2 and 3, each once and in this order.
        ExpectSent(module, 'c', {{1}, {2}, {3}});
    }
}

// The labels describe devices attached to the module, so they must not stay beside another reader.
// The combo boxes keep their last values.
TEST(ReaderOperations, SelectingAnotherReaderEmptiesTheG35LabelsOnly)
{
    AppRig rig;
    SimG35Module& module = rig.AddG35(2, 6, DevIdent{31, kReaderType, 2, 0}, DevIdent{32, kReaderType, 2, 0});
    module.SetSettings({0x3F, 0x0B});
    rig.AddReader(3, 7);
    rig.Connect();
    Select(rig, 0);
    Select(rig, 1);
    EXPECT_TRUE(rig.Label("RdCfg1Rd1Lbl")->text().isEmpty());
    EXPECT_TRUE(rig.Label("RdCfg1Rd2Lbl")->text().isEmpty());
    EXPECT_EQ(rig.Combo("RdCfg1TimCb")->currentText(), QStringLiteral("16s"));
    EXPECT_EQ(rig.Combo("RdCfg1Rd1IoCb")->currentText(), QStringLiteral("Wyjścia"));
}

TEST(ReaderOperations, G35PagesAnsweredWithAStatusByteFillNothing)
{
    AppRig rig;
    SimG35Module& module = rig.AddG35(2, 6, DevIdent{31, kReaderType, 2, 0}, DevIdent{32, kReaderType, 2, 0});
    module.SetSettings({0x3F, 0x0B});
    rig.Connect();
    Select(rig, 0);
    // Sets the starting point. The checks below prove something only if the first selection really
    // filled the boxes.
    ASSERT_EQ(rig.Combo("RdCfg1TimCb")->currentText(), QStringLiteral("16s"));

    // The new settings differ from those on screen. If the panel read them in spite of the short
    // replies, the time would change from 16s to 64s.
    module.SetSettings({0xF0, 0x05});
    // The count of 3 covers the three page reads of one selection, so none of them returns real
    // data.
    module.Faults().ReplaceReply('c', {0}, 3);
    // A click on the row already selected reads the pages again.
    QTest::mouseClick(rig.Cell("NrEdit", 0), Qt::LeftButton);
    EXPECT_EQ(rig.Combo("RdCfg1TimCb")->currentText(), QStringLiteral("16s"));
    EXPECT_EQ(rig.Combo("RdCfg1Rd1IoCb")->currentText(), QStringLiteral("Wyjścia"));
    EXPECT_EQ(rig.Combo("RdCfg1Rd2IoCb")->currentText(), QStringLiteral("Wejścia"));
    // The connected readers become unknown, so both labels fall back to the placeholder, while the
    // combo boxes above keep their old values. A one-byte status is a valid answer, hence no box
    // and no lost link.
    EXPECT_EQ(rig.Label("RdCfg1Rd1Lbl")->text(), kPlaceholder);
    EXPECT_EQ(rig.Label("RdCfg1Rd2Lbl")->text(), kPlaceholder);
    EXPECT_TRUE(rig.boxes.Boxes.empty());
    EXPECT_TRUE(rig.usb.IsHeld(rig.manager));
}

// A G35 whose pages cannot be read is not selected, and the reader selected before is not
// left in the panel: nothing is written afterwards to either of them.
TEST(ReaderOperations, AG35SelectionWhoseReadsFailLeavesNoSelection)
{
    struct Row {
        const char* Fault;
        // Takes both devices because a fault may sit in the module or in the manager; each row
        // uses the one it needs.
        std::function<void(SimG35Module&, SimManager&)> Arm;
    };
    // All four count as link failures. The three-byte reply belongs here because it is neither a
    // page nor the one-byte status that the panel accepts.
    const Row rows[] = {
        {"silence", [](SimG35Module& m, SimManager&) { m.Faults().Inject(SimFault::NoReply, 'c', SimFaultPlan::kAlways); }},
        {"bad CRC", [](SimG35Module& m, SimManager&) { m.Faults().Inject(SimFault::BadCrc, 'c', SimFaultPlan::kAlways); }},
        {"wrong length", [](SimG35Module& m, SimManager&) { m.Faults().ReplaceReply('c', {1, 2, 3}, SimFaultPlan::kAlways); }},
        {"unplug", [](SimG35Module&, SimManager& manager) { manager.Faults().Inject(SimFault::UnplugMidExchange, 'c'); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Fault);
        AppRig rig;
        SimReader& reader = rig.AddReader(3, 7);
        SimG35Module& module = rig.AddG35(2, 6, DevIdent{31, kReaderType, 2, 0}, DevIdent{32, kReaderType, 2, 0});
        rig.Connect();
        Select(rig, 0);
        ASSERT_EQ(rig.Label("RdRdLbl")->text(), QStringLiteral("VE-F26 Nr: 3, Soft: 7"));
        // Armed only after the plain reader has been selected, so that there is an earlier
        // selection which could wrongly survive.
        row.Arm(module, rig.manager);
        Select(rig, 1);
        EXPECT_EQ(rig.boxes.Boxes, Boxes({{kNoManager, MsgKind::Error}}));
        for (int r : {0, 1})
            EXPECT_NE(Background(rig.Cell("TypeEdit", r)), tabcolour::Lime) << r;
        for (const char* label : {"RdRdLbl", "RdCfg1Rd1Lbl", "RdCfg1Rd2Lbl"})
            EXPECT_TRUE(rig.Label(label)->text().isEmpty()) << label;
        EXPECT_TRUE(rig.Edit("RdAddrEdit")->text().isEmpty());

        // Brings the link back whichever fault was used. Otherwise the refusals below could come
        // from a dead connection instead of the missing selection.
        module.Faults().Clear();
        rig.manager.Faults().Clear();
        rig.usb.Plug(rig.manager);
        rig.Tick();
        ASSERT_TRUE(rig.usb.IsHeld(rig.manager));
        EXPECT_FALSE(rig.Button("Cfg0WrBtn")->isEnabled());
        EXPECT_FALSE(rig.Button("Cfg1WrBtn")->isEnabled());
        rig.boxes.Boxes.clear();
        // The buttons are disabled and would swallow a mouse click, so the handlers are called
        // directly. They must check the selection themselves.
        rig.Panel().Cfg0WrBtnClick();
        rig.Panel().Cfg1WrBtnClick();
        EXPECT_EQ(rig.boxes.Boxes, Boxes({{kReaderGone, MsgKind::Error}, {kReaderGone, MsgKind::Error}}));
        EXPECT_TRUE(Sent(module, 'C').empty());
        EXPECT_TRUE(Sent(reader, 'C').empty());
    }
}

// The same bytes go out in both cases; only the module's answer decides which box appears. A
// refusal does not drop the connection.
TEST(ReaderOperations, WriteG35Settings)
{
    struct WriteRow {
        const char* Case;
        bool Refused;
        Boxes Shown;
    };
    for (const WriteRow& row : {WriteRow{"accepted", false, {{kG35Written, MsgKind::Information}}},
                                WriteRow{"refused", true, {{kG35Failed, MsgKind::Error}}}}) {
        SCOPED_TRACE(row.Case);
        AppRig rig;
        SimG35Module& module = rig.AddG35(2, 6, DevIdent{31, kReaderType, 2, 0}, DevIdent{32, kReaderType, 2, 0});
        rig.Connect();
        Select(rig, 0);
        if (row.Refused)
            module.Faults().Refuse('C');
        rig.Combo("RdCfg1TimCb")->setCurrentIndex(1);    // 8s
        rig.Combo("RdCfg1Rd1IoCb")->setCurrentIndex(2);  // Wyjścia
        rig.Combo("RdCfg1Rd2IoCb")->setCurrentIndex(1);  // Wejścia
        QTest::mouseClick(rig.Button("Cfg1WrBtn"), Qt::LeftButton);
        // Page 1 comes first, then eight settings bytes. 0x1F stands for 8s. Outputs give 3 for
        // reader 1 and inputs give 2 for reader 2, so the next byte is 3 + 2 * 4 = 11, or 0x0B.
        ExpectSent(module, 'C', {{1, 0x1F, 0x0B, 0, 0, 0, 0, 0, 0}});
        EXPECT_EQ(rig.boxes.Boxes, row.Shown);
        EXPECT_TRUE(rig.usb.IsHeld(rig.manager));
    }
}

TEST(ReaderOperations, ReaderOptionsShownAndWritten)
{
    struct OptionRow {
        bool Pin, Star, VuRe;
        // A leading 0, then the options: 0x02 for Pin and 0x04 for Star in the first option byte,
        // 0x20 for VuRe in the second. Pin and Star together give 0x06.
        std::vector<uint8_t> Block;
    };
    for (const OptionRow& row : {OptionRow{false, true, false, {0, 0x04, 0x00, 0, 0, 0, 0, 0, 0}},
                                 OptionRow{true, false, true, {0, 0x02, 0x20, 0, 0, 0, 0, 0, 0}},
                                 OptionRow{true, true, true, {0, 0x06, 0x20, 0, 0, 0, 0, 0, 0}},
                                 OptionRow{false, false, false, {0, 0, 0, 0, 0, 0, 0, 0, 0}}}) {
        SCOPED_TRACE(Hex(row.Block));
        AppRig rig;
        SimReader& reader = rig.AddReader(1, 5);
        // Bits that the panel does not show are not written back.
        reader.SetOptions(static_cast<uint8_t>((row.Pin ? 0x02 : 0) | (row.Star ? 0x04 : 0) | 0x01),
                          static_cast<uint8_t>((row.VuRe ? 0x20 : 0) | 0x80), 0x11);
        rig.Connect();
        Select(rig, 0);
        EXPECT_EQ(rig.Check("RdCfg0PinChkBx")->isChecked(), row.Pin);
        EXPECT_EQ(rig.Check("RdCfg0StarChkBx")->isChecked(), row.Star);
        EXPECT_EQ(rig.Check("RdCfg0TrVuReChkBx")->isChecked(), row.VuRe);
        QTest::mouseClick(rig.Button("Cfg0WrBtn"), Qt::LeftButton);
        // The block is built from the check boxes alone. In the first row the reader holds 0x05,
        // 0x80 and 0x11, but 0x04, 0 and 0 are written.
        ExpectSent(reader, 'C', {row.Block});
        EXPECT_EQ(rig.boxes.Boxes, Boxes({{kCfgWritten, MsgKind::Information}}));
    }
}

// The refused block did reach the reader, so it is in the recorded requests. The operator sees the
// configuration error, and the connection stays.
TEST(ReaderOperations, RefusedOptionsKeepTheLink)
{
    AppRig rig;
    SimReader& reader = rig.AddReader(1, 5);
    rig.Connect();
    Select(rig, 0);
    reader.Faults().Refuse('C');
    rig.Check("RdCfg0StarChkBx")->setChecked(true);
    QTest::mouseClick(rig.Button("Cfg0WrBtn"), Qt::LeftButton);
    ExpectSent(reader, 'C', {{0, 0x04, 0, 0, 0, 0, 0, 0, 0}});
    EXPECT_EQ(rig.boxes.Boxes, Boxes({{kCfgFailed, MsgKind::Error}}));
    EXPECT_TRUE(rig.usb.IsHeld(rig.manager));
}

// One refusal must not stop the round: the reader after the refusing one still gets the block. The
// result is reported once at the end, not for each reader.
TEST(ReaderOperations, WriteToAllOnlineReaders)
{
    AppRig rig;
    SimReader& first = rig.AddReader(1, 5);
    SimReader& second = rig.AddReader(2, 6);
    SimReader& offline = rig.AddReader(3, 7, false);
    SimReader& third = rig.AddReader(4, 8);
    rig.Connect();
    second.Faults().Refuse('C');
    rig.Check("RdCfg0TrVuReChkBx")->setChecked(true);
    QTest::mouseClick(rig.Button("Cfg0WrAllBtn"), Qt::LeftButton);
    const std::vector<uint8_t> block = {0, 0, 0x20, 0, 0, 0, 0, 0, 0};
    // Checked before the second press, since recorded requests pile up and each reader would then
    // show two blocks.
    for (const SimReader* reader : {&first, &second, &third})
        ExpectSent(*reader, 'C', {block});
    EXPECT_TRUE(Sent(offline, 'C').empty());
    EXPECT_EQ(rig.boxes.Boxes, Boxes({{kAllFailed, MsgKind::Error}}));

    // The refusal was used up by the first round, so the same press now succeeds with all readers.
    // The old box is removed to allow an exact comparison.
    rig.boxes.Boxes.clear();
    QTest::mouseClick(rig.Button("Cfg0WrAllBtn"), Qt::LeftButton);
    EXPECT_EQ(rig.boxes.Boxes, Boxes({{kAllWritten, MsgKind::Information}}));
}

// Unlike a refusal, a missing reply ends the round. Readers before the silent one have been
// written, those after it get nothing, and the only box is the one about the manager.
TEST(ReaderOperations, WriteToAllEndsAtALinkFailure)
{
    AppRig rig;
    SimReader& first = rig.AddReader(1, 5);
    SimReader& silent = rig.AddReader(2, 6);
    SimReader& third = rig.AddReader(3, 7);
    rig.Connect();
    silent.Faults().Inject(SimFault::NoReply, 'C', SimFaultPlan::kAlways);
    QTest::mouseClick(rig.Button("Cfg0WrAllBtn"), Qt::LeftButton);
    ExpectSent(first, 'C', {{0, 0, 0, 0, 0, 0, 0, 0, 0}});
    EXPECT_TRUE(Sent(third, 'C').empty());
    EXPECT_EQ(rig.boxes.Boxes, Boxes({{kNoManager, MsgKind::Error}}));
    EXPECT_FALSE(rig.usb.IsHeld(rig.manager));
}

TEST(ReaderOperations, WriteToAllUsesNoSelection)
{
    AppRig rig;
    SimReader& gone = rig.AddReader(1, 5);
    SimReader& other = rig.AddReader(2, 6);
    rig.Connect();
    Select(rig, 0);
    // The selected reader goes offline without a Tick. A write that looked at the selection would
    // report the reader as gone; this one skips it and counts as complete.
    gone.SetOnline(false);
    QTest::mouseClick(rig.Button("Cfg0WrAllBtn"), Qt::LeftButton);
    ExpectSent(other, 'C', {{0, 0, 0, 0, 0, 0, 0, 0, 0}});
    EXPECT_TRUE(Sent(gone, 'C').empty());
    EXPECT_EQ(rig.boxes.Boxes, Boxes({{kAllWritten, MsgKind::Information}}));
}

TEST(ReaderOperations, WriteToAllWithNoReaderOnlineSendsNothing)
{
    AppRig rig;
    SimReader& reader = rig.AddReader(1, 5, false);
    rig.Connect();
    EXPECT_FALSE(rig.Button("Cfg0WrAllBtn")->isEnabled());
    // Called directly because the button is disabled. With nobody to write to, nothing can fail,
    // so the success box appears.
    rig.Panel().Cfg0WrAllBtnClick();
    EXPECT_TRUE(reader.Received().empty());
    EXPECT_EQ(rig.boxes.Boxes, Boxes({{kAllWritten, MsgKind::Information}}));
}

TEST(ReaderOperations, UnplugBeforeWriteShowsNoManagerOnceAndSendsNothing)
{
    AppRig rig;
    SimReader& reader = rig.AddReader(1, 5);
    rig.Connect();
    Select(rig, 0);
    // Drops what connecting and selecting have sent, so that the check below can demand no request
    // of any kind.
    reader.ClearReceived();
    rig.usb.Unplug(rig.manager);
    QTest::mouseClick(rig.Button("Cfg0WrBtn"), Qt::LeftButton);
    EXPECT_EQ(rig.boxes.Boxes, Boxes({{kNoManager, MsgKind::Error}}));
    EXPECT_TRUE(reader.Received().empty());
    // The header and the button change as part of the failed write, without waiting for the next
    // Tick.
    EXPECT_EQ(rig.Label("RdManagerLbl")->text(), QStringLiteral("Brak RaVUVE Managera"));
    EXPECT_FALSE(rig.Button("Cfg0WrBtn")->isEnabled());
}

// The reader goes offline between the selection and the press, and no Tick tells the panel. Both
// writes must notice it themselves and send nothing.
TEST(ReaderOperations, SelectedReaderGoneBeforeWrite)
{
    for (const char* button : {"Cfg0WrBtn", "WrAddrBtn"}) {
        SCOPED_TRACE(button);
        AppRig rig;
        SimReader& reader = rig.AddReader(1, 5);
        rig.Connect();
        Select(rig, 0);
        reader.SetOnline(false);
        rig.Button(button)->click();
        EXPECT_EQ(rig.boxes.Boxes, Boxes({{kReaderGone, MsgKind::Error}}));
        EXPECT_TRUE(Sent(reader, 'C').empty());
        EXPECT_TRUE(Sent(reader, 'A').empty());
    }
}

// The connection is given up but the selected reader is remembered. Once the manager is open again
// the row is marked, and the write works without another click.
TEST(ReaderOperations, LinkFailureClosesTheManagerAndKeepsTheSelection)
{
    AppRig rig;
    SimReader& reader = rig.AddReader(1, 5);
    rig.Connect();
    Select(rig, 0);
    reader.Faults().Inject(SimFault::NoReply, 'C', SimFaultPlan::kAlways);
    QTest::mouseClick(rig.Button("Cfg0WrBtn"), Qt::LeftButton);
    EXPECT_EQ(rig.boxes.Boxes, Boxes({{kNoManager, MsgKind::Error}}));
    EXPECT_FALSE(rig.usb.IsHeld(rig.manager));

    reader.Faults().Clear();
    rig.Tick();
    EXPECT_EQ(Background(rig.Cell("TypeEdit", 0)), tabcolour::Lime);
    EXPECT_TRUE(rig.Button("Cfg0WrBtn")->isEnabled());
    QTest::mouseClick(rig.Button("Cfg0WrBtn"), Qt::LeftButton);
    // Only the last box is compared, since the one from the failed write is still in the list.
    EXPECT_EQ(rig.boxes.Boxes.back(), RecordingPresenter::Box({kCfgWritten, MsgKind::Information}));
}

// The refusal comes from the manager itself here, and for 'b' it counts as a link failure, not as
// a rejected setting.
TEST(ReaderOperations, RefusedBusSpeedIsALinkFailure)
{
    AppRig rig;
    rig.AddReader(1, 5);
    rig.Connect();
    rig.manager.Faults().Refuse('b');
    QComboBox* speeds = rig.Combo("RdBaudCb");
    speeds->setCurrentIndex(4);
    // setCurrentIndex does not emit activated, which Qt reserves for a choice by the user, so the
    // test emits it to imitate one.
    emit speeds->activated(4);
    EXPECT_EQ(rig.boxes.Boxes, Boxes({{kNoManager, MsgKind::Error}}));
    EXPECT_FALSE(rig.usb.IsHeld(rig.manager));
    // The list must not keep showing a speed that was never set.
    EXPECT_EQ(speeds->currentIndex(), -1);
}

}  // namespace
