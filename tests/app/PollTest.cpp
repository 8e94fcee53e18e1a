#include "AppRig.h"

#include "ui/TabColours.h"

#include <QTest>

#include <stdexcept>

namespace {

const QString kMark = QString(QChar(0x2714));
const std::string kTwoManagers = "Do komputera może być podłączony tylko jeden OSDP Manager.";
const std::string kNoManager = "Brak połączenia z RaVUVE Managerem.";
constexpr uint16_t kStandInType = 66;

QString ManagerLabel(const DevIdent& ident)
{
    return QStringLiteral("RaVUVE Manager Nr: %1, Soft: %2").arg(ident.Nr).arg(ident.Soft);
}

// A reader of the stand-in type, older than its stored image, so that a firmware pass sends it 'u'.
SimReader& AddOutdatedReader(AppRig& rig, uint8_t address, bool online = true)
{
    SimReader& reader = rig.AddReader(1, address, online, kStandInType);
    reader.SetSoft(1);
    return reader;
}

size_t Requests(const SimReader& reader, uint8_t letter)
{
    size_t count = 0;
    for (const auto& request : reader.Received())
        count += request.Letter == letter ? 1 : 0;
    return count;
}

TEST(Poll, NoManagerShowsOnlyTheLabel)
{
    AppRig rig;
    rig.Tick(4);
    EXPECT_EQ(rig.Label("RdManagerLbl")->text(), QStringLiteral("Brak RaVUVE Managera"));
    EXPECT_EQ(TextColour(rig.Label("RdManagerLbl")), tabcolour::Red);
    EXPECT_TRUE(rig.boxes.Boxes.empty());
    EXPECT_EQ(rig.usb.HeldCount(), 0u);
    EXPECT_TRUE(rig.Timer()->isActive());
}

TEST(Poll, PlugInShowsNumberAndVersionInTheSameTick)
{
    AppRig rig;
    rig.Tick();
    rig.usb.Plug(rig.manager);
    rig.Tick();
    EXPECT_EQ(rig.Label("RdManagerLbl")->text(), ManagerLabel(kManagerIdent));
    EXPECT_EQ(TextColour(rig.Label("RdManagerLbl")), tabcolour::WindowText());
    EXPECT_TRUE(rig.Label("RdBaudLbl")->isEnabled());
    EXPECT_TRUE(rig.Label("TabPinLbl")->isEnabled());
    EXPECT_EQ(rig.Combo("RdBaudCb")->currentText(), QStringLiteral("9600"));
    EXPECT_TRUE(rig.manager.ClockSetTo().has_value());
    EXPECT_EQ(rig.manager.RequestCount('n'), 1u);
    EXPECT_TRUE(rig.boxes.Boxes.empty());
}

TEST(Poll, TwoManagersShowOneBoxPerEpisode)
{
    AppRig rig;
    rig.usb.Plug(rig.manager);
    rig.usb.Plug(rig.second);
    rig.Tick(4);
    EXPECT_EQ(rig.BoxTexts(), std::vector<std::string>({kTwoManagers}));
    EXPECT_EQ(rig.boxes.Boxes[0].Kind, MsgKind::Error);
    EXPECT_EQ(rig.usb.HeldCount(), 0u);
    EXPECT_EQ(rig.Label("RdManagerLbl")->text(), QStringLiteral("Brak RaVUVE Managera"));

    rig.usb.Unplug(rig.second);
    rig.Tick();
    EXPECT_EQ(rig.Label("RdManagerLbl")->text(), ManagerLabel(kManagerIdent));

    // A second attachment while connected is noticed at the next connection.
    rig.usb.Plug(rig.second);
    rig.Tick();
    EXPECT_EQ(rig.boxes.Boxes.size(), 1u);
    rig.usb.Unplug(rig.manager);
    rig.usb.Plug(rig.manager);
    rig.Tick(2);
    EXPECT_EQ(rig.BoxTexts(), std::vector<std::string>({kTwoManagers, kTwoManagers}));
    EXPECT_EQ(rig.usb.HeldCount(), 0u);
}

TEST(Poll, UnplugRecoversSilentlyAndBlanksTheFilledRows)
{
    AppRig rig;
    rig.AddReader(11, 5);
    rig.AddReader(12, 6);
    rig.Connect();
    EXPECT_EQ(rig.Cell("TypeEdit", 1)->text(), QStringLiteral("VE-F26"));
    EXPECT_TRUE(rig.Cell("TypeEdit", 1)->isEnabled());

    rig.usb.Unplug(rig.manager);
    rig.Tick();
    EXPECT_TRUE(rig.boxes.Boxes.empty());
    EXPECT_EQ(rig.Label("RdManagerLbl")->text(), QStringLiteral("Brak RaVUVE Managera"));
    for (int r : {0, 1}) {
        SCOPED_TRACE(r);
        for (const char* stem : {"TypeEdit", "NrEdit", "SoftEdit", "BaudEdit", "AddrEdit"})
            EXPECT_TRUE(rig.Cell(stem, r)->text().isEmpty()) << stem;
        EXPECT_FALSE(rig.Cell("TypeEdit", r)->isEnabled());
        EXPECT_FALSE(rig.Cell<QPushButton>("ShowBtn", r)->isEnabled());
        EXPECT_EQ(Background(rig.Cell("TypeEdit", r)), tabcolour::WindowBackground());
    }

    rig.usb.Plug(rig.manager);
    rig.Tick();
    EXPECT_EQ(rig.Label("RdManagerLbl")->text(), ManagerLabel(kManagerIdent));
    EXPECT_EQ(rig.Cell("NrEdit", 1)->text(), QStringLiteral("12"));
}

TEST(Poll, ManagerUpgradeRunsInsideTheConnectingTick)
{
    AppRig rig(EmbeddedFirmwareImages());
    rig.manager.SetIdent({4660, 63, 1, 96});
    rig.usb.Plug(rig.manager);
    rig.Tick();
    EXPECT_EQ(rig.manager.Restarts(), 1);
    EXPECT_EQ(rig.Label("RdManagerLbl")->text(), QStringLiteral("Brak RaVUVE Managera"));
    EXPECT_TRUE(rig.dialog.isHidden());
    rig.Tick();
    EXPECT_EQ(rig.Label("RdManagerLbl")->text(), QStringLiteral("RaVUVE Manager Nr: 4660, Soft: 2"));
    EXPECT_TRUE(rig.boxes.Boxes.empty());
}

struct EventRow {
    const char* Case;
    std::function<void(SimManager&, SimReader&)> Push;
    QString Uid;      // RdUid
    bool CardMark;    // UidEdit00
    bool PhoneMark;   // TelEdit00
};

TEST(Poll, EventsShowTheCardNumberAndTheMarks)
{
    const std::array<uint8_t, 8> card = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    const std::array<uint8_t, 8> phone = {0xAB, 0xCD, 0xEF, 0x10, 0x32, 0x54, 0x76, 0x98};
    const EventRow rows[] = {
        {"card", [&](SimManager& m, SimReader& r) { m.PushCard(r, card); }, "0102030405060708", true, false},
        {"phone after card", [&](SimManager& m, SimReader& r) { m.PushCard(r, card); m.PushPhoneId(r, phone); },
         "ABCDEF1032547698", false, true},
        {"code 2 empties the number only", [&](SimManager& m, SimReader& r) { m.PushCard(r, card); m.PushEvent(r, {2}); },
         "", true, false},
        {"list changed touches nothing", [&](SimManager& m, SimReader& r) { m.PushCard(r, card); m.PushListChanged(r); },
         "0102030405060708", true, false},
        {"code 9 changes nothing", [&](SimManager& m, SimReader& r) { m.PushCard(r, card); m.PushEvent(r, {9}); },
         "0102030405060708", true, false},
    };
    for (const EventRow& row : rows) {
        SCOPED_TRACE(row.Case);
        AppRig rig;
        SimReader& reader = rig.AddReader(1, 5);
        rig.Connect();
        row.Push(rig.manager, reader);
        rig.Tick();
        EXPECT_EQ(rig.Label("RdUid")->text(), row.Uid);
        EXPECT_EQ(rig.Cell("UidEdit", 0)->text(), row.CardMark ? kMark : QString());
        EXPECT_EQ(Background(rig.Cell("UidEdit", 0)), row.CardMark ? tabcolour::Lime : tabcolour::WindowBackground());
        EXPECT_EQ(rig.Cell("TelEdit", 0)->text(), row.PhoneMark ? kMark : QString());
        EXPECT_EQ(Background(rig.Cell("TelEdit", 0)), row.PhoneMark ? tabcolour::Lime : tabcolour::WindowBackground());
        EXPECT_EQ(rig.Cell("TypeEdit", 0)->text(), QStringLiteral("VE-F26"));
    }
}

TEST(Poll, AnUnlistedReadersEventEndsTheEventsOfTheStepAndTheRestWaitForTheNext)
{
    AppRig rig;
    SimReader& reader = rig.AddReader(1, 5);
    SimReader stranger(DevIdent{99, kReaderType, 1, 9});
    rig.Connect();
    rig.manager.PushCard(stranger, {9, 9, 9, 9, 9, 9, 9, 9});
    rig.manager.PushCard(reader, {1, 2, 3, 4, 5, 6, 7, 8});
    rig.Tick();
    // The card behind the stranger's event is not shown: the fetching stopped at the stranger.
    EXPECT_TRUE(rig.Cell("UidEdit", 0)->text().isEmpty());
    EXPECT_TRUE(rig.Label("RdUid")->text().isEmpty());
    rig.Tick();
    EXPECT_EQ(rig.Label("RdUid")->text(), QStringLiteral("0102030405060708"));
    EXPECT_FALSE(rig.Cell("UidEdit", 0)->text().isEmpty());
}

TEST(Poll, AManagerFloodingEventsDoesNotHoldTheTick)
{
    AppRig rig;
    SimReader& reader = rig.AddReader(1, 5);
    rig.Connect();
    for (int i = 1; i <= 200; ++i)
        rig.manager.PushPin(reader, std::to_string(i));
    rig.Tick();
    // 64 events a step; the list read still comes in the same step.
    EXPECT_EQ(rig.Cell("PinEdit", 0)->text(), QStringLiteral("64"));
    EXPECT_EQ(rig.Cell("TypeEdit", 0)->text(), QStringLiteral("VE-F26"));
    EXPECT_TRUE(rig.usb.IsHeld(rig.manager));
}

TEST(Poll, MarksClearFiveToSixSecondsAfterTheLastEvent)
{
    AppRig rig;
    SimReader& reader = rig.AddReader(1, 5);
    rig.Connect();
    rig.manager.PushCard(reader, {1, 2, 3, 4, 5, 6, 7, 8});
    rig.Tick();
    rig.clock.Advance(3000);
    rig.manager.PushPin(reader, "7");
    rig.Tick();
    rig.clock.Advance(5000);
    rig.Tick();
    EXPECT_EQ(rig.Cell("UidEdit", 0)->text(), kMark);
    EXPECT_EQ(rig.Cell("PinEdit", 0)->text(), QStringLiteral("7"));
    rig.clock.Advance(1000);
    rig.Tick();
    EXPECT_TRUE(rig.Cell("UidEdit", 0)->text().isEmpty());
    EXPECT_EQ(Background(rig.Cell("UidEdit", 0)), tabcolour::WindowBackground());
    EXPECT_TRUE(rig.Cell("PinEdit", 0)->text().isEmpty());
    // The card number itself stays.
    EXPECT_EQ(rig.Label("RdUid")->text(), QStringLiteral("0102030405060708"));
}

TEST(Poll, PinTextIsWindows1250CutAtEightCharacters)
{
    struct PinRow {
        std::string Sent;
        QString Shown;
    };
    for (const PinRow& row : {PinRow{"1234", "1234"}, PinRow{"123456789", "12345678"},
                              PinRow{"\xB9\xE6\xEA\xB3\xF1\xF3\x9C\x9F", "ąćęłńóśź"}, PinRow{"\xBF\xA3", "żŁ"}}) {
        SCOPED_TRACE(row.Sent);
        AppRig rig;
        SimReader& reader = rig.AddReader(1, 5);
        rig.Connect();
        rig.manager.PushPin(reader, row.Sent);
        rig.Tick();
        EXPECT_EQ(rig.Cell("PinEdit", 0)->text(), row.Shown);
    }
}

TEST(Poll, StatusEventsColourThePowerAndTamperCells)
{
    struct StatusRow {
        uint32_t CapFlags;
        uint8_t Tamper;
        uint8_t Power;
        QColor Pwr, Tamp1, Tamp2;
    };
    const QColor window = tabcolour::WindowBackground();
    const StatusRow rows[] = {
        {kBothTampers, 0, 0, tabcolour::Lime, tabcolour::Lime, tabcolour::Lime},
        {kBothTampers, 1, 0, tabcolour::Lime, tabcolour::Red, tabcolour::Lime},
        {kBothTampers, 2, 1, tabcolour::Red, tabcolour::Lime, tabcolour::Red},
        {kBothTampers, 0, 2, tabcolour::Red, tabcolour::Lime, tabcolour::Lime},
        {1u << 3, 3, 0, tabcolour::Lime, tabcolour::Red, window},
        {0, 3, 0, tabcolour::Lime, window, window},
    };
    for (const StatusRow& row : rows) {
        SCOPED_TRACE(testing::Message() << row.CapFlags << " " << int(row.Tamper) << " " << int(row.Power));
        AppRig rig;
        SimReader& reader = rig.AddReader(1, 5);
        reader.SetCapFlags(row.CapFlags);
        rig.Connect();
        rig.manager.PushStatus(reader, row.Tamper, row.Power);
        rig.Tick();
        EXPECT_EQ(Background(rig.Cell("PwrEdit", 0)), row.Pwr);
        EXPECT_EQ(Background(rig.Cell("Tamp1Edit", 0)), row.Tamp1);
        EXPECT_EQ(Background(rig.Cell("Tamp2Edit", 0)), row.Tamp2);
    }
}

TEST(Poll, OfflineReaderTurnsYellowAndBack)
{
    AppRig rig;
    SimReader& reader = rig.AddReader(1, 5, false);
    rig.Connect();
    for (const char* stem : {"TypeEdit", "NrEdit", "SoftEdit", "BaudEdit", "AddrEdit", "PwrEdit", "Tamp1Edit", "Tamp2Edit"})
        EXPECT_EQ(Background(rig.Cell(stem, 0)), tabcolour::Yellow) << stem;
    EXPECT_FALSE(rig.Cell("TypeEdit", 0)->isEnabled());
    // The disabled cells' text stays readable on the yellow.
    const QPalette offline = rig.Cell("NrEdit", 0)->palette();
    EXPECT_EQ(offline.color(QPalette::Disabled, QPalette::Text), offline.color(QPalette::Active, QPalette::Text));

    reader.SetOnline(true);
    rig.Tick();
    for (const char* stem : {"TypeEdit", "AddrEdit", "PwrEdit", "Tamp2Edit"})
        EXPECT_EQ(Background(rig.Cell(stem, 0)), tabcolour::WindowBackground()) << stem;
    EXPECT_TRUE(rig.Cell("TypeEdit", 0)->isEnabled());
    EXPECT_TRUE(rig.Cell<QPushButton>("ShowBtn", 0)->isEnabled());

    // A status colour survives a redraw of the row while the reader stays online.
    rig.manager.PushStatus(reader, 0, 1);
    rig.Tick();
    reader.SetAddress(6);
    rig.Tick();
    EXPECT_EQ(rig.Cell("AddrEdit", 0)->text(), QStringLiteral("6"));
    EXPECT_EQ(Background(rig.Cell("PwrEdit", 0)), tabcolour::Red);
}

TEST(Poll, SelectedReaderGoingOfflineLosesTheSelection)
{
    AppRig rig;
    SimReader& reader = rig.AddReader(1, 5);
    reader.SetSupply(1234, 5, 9);
    rig.Connect();
    QTest::mouseClick(rig.Cell("NrEdit", 0), Qt::LeftButton);
    EXPECT_EQ(Background(rig.Cell("TypeEdit", 0)), tabcolour::Lime);
    EXPECT_EQ(rig.Label("RdRdLbl")->text(), QStringLiteral("VE-F26 Nr: 1, Soft: 7"));
    EXPECT_EQ(rig.Edit("RdUEdit")->text(), QStringLiteral("12.3"));
    EXPECT_EQ(rig.Edit("RdUppEdit")->text(), QStringLiteral("50"));
    EXPECT_EQ(rig.Edit("RdMaxUppEdit")->text(), QStringLiteral("90"));
    EXPECT_TRUE(rig.Button("WrAddrBtn")->isEnabled());

    reader.SetOnline(false);
    rig.Tick();
    EXPECT_EQ(Background(rig.Cell("TypeEdit", 0)), tabcolour::Yellow);
    for (const char* name : {"RdUEdit", "RdUppEdit", "RdMaxUppEdit", "RdAddrEdit"})
        EXPECT_TRUE(rig.Edit(name)->text().isEmpty()) << name;
    EXPECT_TRUE(rig.Label("RdRdLbl")->text().isEmpty());
    EXPECT_FALSE(rig.Button("WrAddrBtn")->isEnabled());
    EXPECT_FALSE(rig.Button("Cfg0WrBtn")->isEnabled());

    // Selecting it again shows the same supply values once more.
    reader.SetOnline(true);
    rig.Tick();
    QTest::mouseClick(rig.Cell("TypeEdit", 0), Qt::LeftButton);
    EXPECT_EQ(rig.Edit("RdUEdit")->text(), QStringLiteral("12.3"));
    EXPECT_EQ(rig.Edit("RdUppEdit")->text(), QStringLiteral("50"));
    EXPECT_EQ(rig.Edit("RdMaxUppEdit")->text(), QStringLiteral("90"));
}

// The selection names a reader: when the row it sits on shows another reader, it is gone.
TEST(Poll, TheSelectionGoesWhenAReaderAboveItLeavesTheList)
{
    AppRig rig;
    SimReader& first = rig.AddReader(1, 5);
    rig.AddReader(2, 6);
    SimReader& third = rig.AddReader(3, 7);
    rig.Connect();
    QTest::mouseClick(rig.Cell("TypeEdit", 1), Qt::LeftButton);
    ASSERT_EQ(rig.Label("RdRdLbl")->text(), QStringLiteral("VE-F26 Nr: 2, Soft: 7"));

    rig.manager.Bus().Detach(first);
    rig.Tick();
    EXPECT_EQ(rig.Cell("NrEdit", 1)->text(), QStringLiteral("3"));
    EXPECT_EQ(Background(rig.Cell("TypeEdit", 1)), tabcolour::WindowBackground());
    EXPECT_TRUE(rig.Label("RdRdLbl")->text().isEmpty());
    EXPECT_FALSE(rig.Button("Cfg0WrBtn")->isEnabled());
    QTest::mouseClick(rig.Button("Cfg0WrBtn"), Qt::LeftButton);
    EXPECT_TRUE(third.Received().empty());
    EXPECT_TRUE(rig.boxes.Boxes.empty());
}

// A selection kept through a link failure does not outlive a reconnection that lists fewer
// readers; an operation that finds no valid selection says so and sends nothing.
TEST(Poll, AStaleSelectionIsDroppedAfterTheListIsRead)
{
    AppRig rig;
    rig.AddReader(1, 5);
    rig.AddReader(2, 6);
    SimReader& third = rig.AddReader(3, 7);
    third.SetSupply(1234, 5, 9);
    rig.Connect();
    QTest::mouseClick(rig.Cell("TypeEdit", 2), Qt::LeftButton);
    third.Faults().Inject(SimFault::NoReply, 'C', SimFaultPlan::kAlways);
    QTest::mouseClick(rig.Button("Cfg0WrBtn"), Qt::LeftButton);
    ASSERT_EQ(rig.BoxTexts(), std::vector<std::string>{kNoManager});

    rig.manager.Bus().Detach(third);
    rig.Tick();
    EXPECT_TRUE(rig.usb.IsHeld(rig.manager));
    EXPECT_TRUE(rig.Edit("RdUEdit")->text().isEmpty());
    EXPECT_FALSE(rig.Button("Cfg0WrBtn")->isEnabled());
    EXPECT_FALSE(rig.Button("WrAddrBtn")->isEnabled());
    for (auto operation : {&SelectedReaderPanel::Cfg0WrBtnClick, &SelectedReaderPanel::WrAddrBtnClick}) {
        rig.boxes.Boxes.clear();
        rig.manager.ClearRequests();
        (rig.Panel().*operation)();
        EXPECT_EQ(rig.BoxTexts(), std::vector<std::string>{"Wybrany czytnik właśnie przestał być dostępny."});
        EXPECT_EQ(rig.manager.RequestCount('C') + rig.manager.RequestCount('A'), 0u);
    }
}

TEST(Poll, SupplyValuesFollowThePoll)
{
    struct SupplyRow {
        uint16_t U;
        uint8_t Upp, MaxUpp;
        const char *UText, *UppText, *MaxText;
    };
    AppRig rig;
    SimReader& reader = rig.AddReader(1, 5);
    rig.Connect();
    QTest::mouseClick(rig.Cell("TypeEdit", 0), Qt::LeftButton);
    for (const SupplyRow& row : {SupplyRow{1234, 5, 9, "12.3", "50", "90"}, SupplyRow{5, 0, 255, "0.0", "0", "2550"},
                                 SupplyRow{1209, 1, 1, "12.0", "10", "10"}}) {
        SCOPED_TRACE(row.UText);
        reader.SetSupply(row.U, row.Upp, row.MaxUpp);
        rig.Tick();
        EXPECT_EQ(rig.Edit("RdUEdit")->text(), QString::fromLatin1(row.UText));
        EXPECT_EQ(rig.Edit("RdUppEdit")->text(), QString::fromLatin1(row.UppText));
        EXPECT_EQ(rig.Edit("RdMaxUppEdit")->text(), QString::fromLatin1(row.MaxText));
    }
}

TEST(Poll, FirstReaderFirmwarePassComesOnTheNinthStep)
{
    AppRig rig(EmbeddedFirmwareImages());
    SimReader& reader = AddOutdatedReader(rig, 5);
    rig.Connect();
    rig.Tick(7);
    EXPECT_EQ(Requests(reader, 'u'), 0u);
    rig.Tick();
    EXPECT_GT(Requests(reader, 'u'), 0u);
    EXPECT_TRUE(rig.boxes.Boxes.empty());
}

// The show button's first poll step runs with the timer on; when that step starts the reader
// firmware pass, the dialog's event handling lets the timer fire.
TEST(Poll, NoTickStartsInsideAPollStepThatRunsAnUpgrade)
{
    AppRig rig(EmbeddedFirmwareImages());
    SimReader& outdated = AddOutdatedReader(rig, 5);
    SimReader& shown = rig.AddReader(2, 6);
    rig.Connect();
    rig.Tick(7);
    ASSERT_EQ(Requests(outdated, 'u'), 0u);
    rig.LetTheTimerFireOnEveryEventPass();
    QTest::mouseClick(rig.Cell<QPushButton>("ShowBtn", 1), Qt::LeftButton);
    // The header, then the 35 firmware blocks and the 4 device-table blocks, each once.
    EXPECT_EQ(Requests(outdated, 'u'), 1u + 35u + 4u);
    EXPECT_EQ(Requests(shown, 'S'), 1u);
    EXPECT_EQ(rig.BoxTexts(), std::vector<std::string>{});
    EXPECT_TRUE(rig.usb.IsHeld(rig.manager));
    EXPECT_TRUE(rig.Timer()->isActive());
}

// A failure of the link leaves its reason in the trace; anything else is no link failure, and is
// not taken for one.
TEST(Poll, LinkFailuresAreTracedAndOtherFailuresPassOn)
{
    AppRig rig;
    rig.AddReader(1, 5);
    rig.Connect();
    rig.manager.Faults().Inject(SimFault::NoReply, 'N', SimFaultPlan::kAlways);
    rig.Tick();
    EXPECT_EQ(rig.trace.Texts, std::vector<std::string>{"Brak odpowiedzi., rozk: N"});
    EXPECT_FALSE(rig.usb.IsHeld(rig.manager));
    EXPECT_TRUE(rig.boxes.Boxes.empty());

    rig.manager.Faults().Clear();
    CallbackPresenter presenter;
    presenter.OnBox = [] { throw std::logic_error("a fault of the program"); };
    rig.usb.Plug(rig.second);
    EXPECT_THROW(rig.Tick(), std::logic_error);
    // The tick that threw holds nothing: the next one runs.
    rig.usb.Unplug(rig.second);
    rig.Tick();
    EXPECT_TRUE(rig.usb.IsHeld(rig.manager));
}

TEST(Poll, AFailedReaderFirmwarePassIsRetriedFortyOneStepsLater)
{
    AppRig rig(EmbeddedFirmwareImages());
    // An offline reader that needs an upgrade is not dealt with: the pass fails.
    SimReader& reader = AddOutdatedReader(rig, 5, false);
    rig.Connect();
    rig.Tick(8);
    reader.SetOnline(true);
    rig.Tick(40);
    EXPECT_EQ(Requests(reader, 'u'), 0u);
    rig.Tick();
    EXPECT_GT(Requests(reader, 'u'), 0u);
}

TEST(Poll, Address255IsFixedBeforeAnyFirmwarePass)
{
    AppRig rig(EmbeddedFirmwareImages());
    SimReader& reader = AddOutdatedReader(rig, 0xFF);
    rig.Connect();
    rig.Tick(7);
    EXPECT_TRUE(reader.Received().empty());
    rig.Tick();
    ASSERT_EQ(reader.Received().size(), 1u);
    EXPECT_EQ(reader.Received()[0].Letter, 'A');
    EXPECT_EQ(reader.Received()[0].Payload, std::vector<uint8_t>({0}));
    EXPECT_EQ(reader.Address(), 0);
    rig.Tick();
    EXPECT_GT(Requests(reader, 'u'), 0u);
    EXPECT_EQ(Requests(reader, 'A'), 1u);
}

TEST(Poll, NoReadersNoFirmwarePass)
{
    AppRig rig(EmbeddedFirmwareImages());
    rig.Connect();
    rig.Tick(12);
    SimReader& reader = AddOutdatedReader(rig, 5);
    // Counted from the step that first lists it.
    rig.Tick(8);
    EXPECT_EQ(Requests(reader, 'u'), 0u);
    rig.Tick();
    EXPECT_GT(Requests(reader, 'u'), 0u);
}

TEST(Poll, TimerIsOffWhileBoxesAreOpenAndStartStopToggles)
{
    AppRig rig;
    CallbackPresenter presenter;
    std::vector<bool> timerActive;
    presenter.OnBox = [&] { timerActive.push_back(rig.Timer()->isActive()); };
    rig.AddReader(1, 5);
    rig.usb.Plug(rig.manager);
    rig.usb.Plug(rig.second);
    rig.Tick();
    rig.usb.Unplug(rig.second);
    rig.Tick();
    rig.Button("Cfg0WrAllBtn")->click();
    EXPECT_EQ(timerActive, std::vector<bool>({false, false}));
    EXPECT_TRUE(rig.Timer()->isActive());

    rig.win.StartStopBtnClick();
    EXPECT_FALSE(rig.Timer()->isActive());
    rig.Tick();
    rig.Button("Cfg0WrAllBtn")->click();
    EXPECT_FALSE(rig.Timer()->isActive());
    rig.win.StartStopBtnClick();
    EXPECT_TRUE(rig.Timer()->isActive());
}

TEST(Poll, AnOperationStartedDuringATickWaitsAtMostTwoSeconds)
{
    AppRig rig;
    CallbackPresenter presenter;
    uint64_t waited = 0;
    presenter.OnBox = [&] {
        const uint64_t before = rig.clock.TotalSleptMs();
        rig.win.SuspendPoll();
        waited = rig.clock.TotalSleptMs() - before;
        rig.win.ResumePoll();
    };
    rig.usb.Plug(rig.manager);
    rig.usb.Plug(rig.second);
    rig.Tick();
    EXPECT_EQ(waited, 2000u);

    const uint64_t before = rig.clock.TotalSleptMs();
    rig.win.SuspendPoll();
    EXPECT_EQ(rig.clock.TotalSleptMs(), before);
    rig.win.ResumePoll();
}

}  // namespace
