/*
 * Checks what the readers tab displays: texts, colours and enabled states for the manager header,
 * the bus speed list, the reader rows and the selection panel. A test changes the simulated
 * manager or its readers, lets rig.Tick() refresh the window and then compares the widgets. Some
 * changes must show without a Tick, namely after a click, a chosen speed or a switch of tabs, and
 * those are checked before the next one.
 */
#include "AppRig.h"

#include "ui/TabColours.h"

#include <QTabWidget>
#include <QTest>

namespace {

// The widgets that are enabled while a G35 is selected and disabled when a plain reader is. Kept
// in one list so that both directions are checked against the same names.
const char* const kG35Controls[] = {"RdCfg1Rd1TxtLbl", "RdCfg1Rd2TxtLbl", "RdCfg1Rd1RegLbl", "RdCfg1Rd2RegLbl",
                                    "RdCfg1Rd1Lbl",    "RdCfg1Rd2Lbl",    "RdCfg1Rd1IoCb",   "RdCfg1Rd2IoCb",
                                    "RdCfg1TimLbl",    "RdCfg1TimCb",     "Cfg1WrBtn"};

TEST(ReadersTab, BusSpeedZeroIsShownRedUntilOneIsSet)
{
    AppRig rig;
    rig.manager.SetBusSpeed(0);
    rig.AddReader(1, 5);
    rig.Connect();
    EXPECT_EQ(rig.Label("RdBaudLbl")->text(), QStringLiteral("Ustaw Prędkość OSDP Bus:"));
    EXPECT_EQ(TextColour(rig.Label("RdBaudLbl")), tabcolour::Red);
    EXPECT_EQ(TextColour(rig.Cell("BaudEdit", 0)), tabcolour::Red);
    // Row 31 has no reader. The warning colour covers the whole column, not just the rows in use.
    EXPECT_EQ(TextColour(rig.Cell("BaudEdit", 31)), tabcolour::Red);
    EXPECT_EQ(rig.Combo("RdBaudCb")->currentIndex(), -1);

    // The operator picks 57600: 'b' with 576 (40 02), then 'M' reads the identity anew.
    QComboBox* speeds = rig.Combo("RdBaudCb");
    // Forgets the requests made while connecting, so that what remains was caused by the choice of
    // a speed.
    rig.manager.ClearRequests();
    speeds->setCurrentIndex(3);
    // Emitted by hand, because setCurrentIndex alone does not count as a choice by the user in Qt.
    emit speeds->activated(3);
    const auto payloads = rig.manager.PayloadsOf('b');
    ASSERT_EQ(payloads.size(), 1u);
    // The speed travels in units of 100, low byte first: 57600 / 100 = 576 = 2 * 256 + 64, hence
    // 0x40 and then 0x02.
    EXPECT_EQ(payloads[0], std::vector<uint8_t>({0x40, 0x02})) << Hex(payloads[0]);
    std::vector<uint8_t> letters;
    // The letter is the third byte of a request, so shorter ones are skipped before it is read.
    // Other letters are left out, as only the order of 'b' and 'M' matters.
    for (const auto& request : rig.manager.Requests())
        if (request.size() > 2 && (request[2] == 'b' || request[2] == 'M'))
            letters.push_back(request[2]);
    EXPECT_EQ(letters, std::vector<uint8_t>({'b', 'M'}));
    EXPECT_EQ(rig.Label("RdBaudLbl")->text(), QStringLiteral("Prędkość OSDP Bus:"));
    EXPECT_EQ(TextColour(rig.Label("RdBaudLbl")), tabcolour::WindowText());
    EXPECT_EQ(TextColour(rig.Cell("BaudEdit", 0)), tabcolour::WindowText());
    EXPECT_EQ(speeds->currentText(), QStringLiteral("57600"));
    EXPECT_TRUE(rig.boxes.Boxes.empty());
    // The label and colours have changed already; the speed text in the row is checked after a
    // refresh.
    rig.Tick();
    EXPECT_EQ(rig.Cell("BaudEdit", 0)->text(), QStringLiteral("57600"));
}

TEST(ReadersTab, BusSpeedListFollowsTheManager)
{
    // Units are hundreds, so 192 is 19200 and 2304 is 230400. 500 would be 50000, which is not in
    // the list: nothing is selected, but the label stays normal because a speed is set.
    struct SpeedRow {
        uint16_t Units;
        int Item;
    };
    for (const SpeedRow& row : {SpeedRow{192, 1}, SpeedRow{2304, 5}, SpeedRow{500, -1}}) {
        SCOPED_TRACE(row.Units);
        AppRig rig;
        rig.manager.SetBusSpeed(row.Units);
        rig.Connect();
        EXPECT_EQ(rig.Combo("RdBaudCb")->currentIndex(), row.Item);
        EXPECT_EQ(rig.Label("RdBaudLbl")->text(), QStringLiteral("Prędkość OSDP Bus:"));
        EXPECT_TRUE(rig.Combo("RdBaudCb")->isEnabled());

        // Without a manager the list is cleared and disabled.
        rig.usb.Unplug(rig.manager);
        rig.Tick();
        EXPECT_EQ(rig.Combo("RdBaudCb")->currentIndex(), -1);
        // The dashes appear only if a listed speed was shown before. After 500 the placeholder
        // stays empty.
        EXPECT_EQ(rig.Combo("RdBaudCb")->placeholderText(), row.Item >= 0 ? QStringLiteral("  ---  ") : QString());
        EXPECT_FALSE(rig.Combo("RdBaudCb")->isEnabled());
        EXPECT_FALSE(rig.Label("RdBaudLbl")->isEnabled());
    }
}

// Address 0 means that none has been set: the address turns red and the rest of the row loses its
// bold type. The address cell is bold in both cases.
TEST(ReadersTab, RowShowsTheReaderWithItsAddressState)
{
    struct AddressRow {
        uint8_t Address;
        bool Bold;
        QColor AddressText;
    };
    for (const AddressRow& row : {AddressRow{0, false, tabcolour::Red}, AddressRow{5, true, tabcolour::WindowText()}}) {
        SCOPED_TRACE(int(row.Address));
        AppRig rig;
        rig.AddReader(1234, row.Address);
        rig.Connect();
        EXPECT_EQ(rig.Cell("TypeEdit", 0)->text(), QStringLiteral("VE-F26"));
        EXPECT_EQ(rig.Cell("NrEdit", 0)->text(), QStringLiteral("1234"));
        EXPECT_EQ(rig.Cell("SoftEdit", 0)->text(), QStringLiteral("7"));
        EXPECT_EQ(rig.Cell("BaudEdit", 0)->text(), QStringLiteral("9600"));
        EXPECT_EQ(rig.Cell("AddrEdit", 0)->text(), QString::number(row.Address));
        for (const char* stem : {"TypeEdit", "NrEdit", "SoftEdit", "BaudEdit"})
            EXPECT_EQ(rig.Cell(stem, 0)->font().bold(), row.Bold) << stem;
        EXPECT_TRUE(rig.Cell("AddrEdit", 0)->font().bold());
        EXPECT_EQ(TextColour(rig.Cell("AddrEdit", 0)), row.AddressText);
        EXPECT_EQ(Background(rig.Cell("TypeEdit", 0)), tabcolour::WindowBackground());
        // The row after the last reader stays empty.
        EXPECT_TRUE(rig.Cell("TypeEdit", 1)->text().isEmpty());
    }
}

TEST(ReadersTab, OnlyTheShownTabIsRedrawn)
{
    AppRig rig;
    rig.AddReader(1, 5);
    rig.Connect();
    auto* pages = rig.Find<QTabWidget>("AllSheetPgCtrl");
    // With another tab in front, the refresh below must leave the old texts here, although the
    // manager is gone.
    pages->setCurrentIndex(1);
    rig.usb.Unplug(rig.manager);
    rig.Tick();
    EXPECT_EQ(rig.Cell("TypeEdit", 0)->text(), QStringLiteral("VE-F26"));
    EXPECT_EQ(rig.Label("RdManagerLbl")->text(), QStringLiteral("RaVUVE Manager Nr: 4660, Soft: 3"));

    // Coming back redraws the tab at once, without a Tick.
    pages->setCurrentIndex(0);
    EXPECT_TRUE(rig.Cell("TypeEdit", 0)->text().isEmpty());
    EXPECT_EQ(rig.Label("RdManagerLbl")->text(), QStringLiteral("Brak RaVUVE Managera"));
    EXPECT_TRUE(rig.boxes.Boxes.empty());

    // The manager comes back as it was: the header drawn when the tab was shown is the one the
    // next refresh holds the connection against.
    rig.usb.Plug(rig.manager);
    rig.Tick();
    EXPECT_EQ(rig.Label("RdManagerLbl")->text(), QStringLiteral("RaVUVE Manager Nr: 4660, Soft: 3"));
    EXPECT_TRUE(rig.Combo("RdBaudCb")->isEnabled());
    EXPECT_EQ(rig.Cell("TypeEdit", 0)->text(), QStringLiteral("VE-F26"));
}

TEST(ReadersTab, RowsWhoseReadersLeftTheListAreBlanked)
{
    // Two readers leaving in one refresh is a separate case, because more than the last row must
    // then be blanked.
    struct LeaveRow {
        const char* Case;
        std::vector<int> Leaving;  // the last rows of three; the last one is selected
    };
    for (const LeaveRow& row : {LeaveRow{"one reader", {2}}, LeaveRow{"two readers at once", {1, 2}}}) {
        SCOPED_TRACE(row.Case);
        AppRig rig;
        // Numbers 1 to 3 get addresses 5 to 7, none of them 0, and fill rows 0 to 2.
        for (uint16_t nr = 1; nr <= 3; ++nr)
            rig.AddReader(nr, static_cast<uint8_t>(nr + 4));
        rig.Connect();
        QTest::mouseClick(rig.Cell("TypeEdit", 2), Qt::LeftButton);
        // Puts a card number in the row, so that its blanking can be seen later; the ASSERT makes
        // sure it arrived.
        rig.manager.PushCard(*rig.readers[2], {1, 2, 3, 4, 5, 6, 7, 8});
        rig.Tick();
        ASSERT_FALSE(rig.Cell("UidEdit", 2)->text().isEmpty());

        for (int r : row.Leaving)
            rig.manager.Bus().Detach(*rig.readers[static_cast<size_t>(r)]);
        rig.Tick();
        for (int r : row.Leaving) {
            SCOPED_TRACE(r);
            for (const char* stem : {"TypeEdit", "NrEdit", "SoftEdit", "BaudEdit", "AddrEdit", "UidEdit"})
                EXPECT_TRUE(rig.Cell(stem, r)->text().isEmpty()) << stem;
            for (const char* stem : {"TypeEdit", "AddrEdit", "PwrEdit", "UidEdit"})
                EXPECT_EQ(Background(rig.Cell(stem, r)), tabcolour::WindowBackground()) << stem;
            EXPECT_FALSE(rig.Cell<QPushButton>("ShowBtn", r)->isEnabled());
        }
        // The selected reader is among those that left in both cases, so the selection has to go
        // with it.
        EXPECT_TRUE(rig.Label("RdRdLbl")->text().isEmpty());
        EXPECT_FALSE(rig.Button("Cfg0WrBtn")->isEnabled());
        EXPECT_EQ(rig.Cell("TypeEdit", 0)->text(), QStringLiteral("VE-F26"));
    }
}

// An offline reader keeps its row, marked yellow. A click neither selects it nor changes that
// colour.
TEST(ReadersTab, OfflineRowTakesNoClick)
{
    AppRig rig;
    rig.AddReader(1, 5, false);
    rig.Connect();
    QTest::mouseClick(rig.Cell("TypeEdit", 0), Qt::LeftButton);
    EXPECT_TRUE(rig.Label("RdRdLbl")->text().isEmpty());
    EXPECT_EQ(Background(rig.Cell("TypeEdit", 0)), tabcolour::Yellow);
}

TEST(ReadersTab, SelectionPanelFollowsTheSelection)
{
    AppRig rig;
    rig.AddReader(1, 5);
    rig.AddG35(2, 6, DevIdent{31, kReaderType, 2, 0}, DevIdent{32, 0x1146, 3, 0});
    rig.Connect();
    // Without a selection the options and the write to all readers are usable, because they need
    // no chosen reader. Writing to a single one is not.
    EXPECT_TRUE(rig.Button("Cfg0WrAllBtn")->isEnabled());
    EXPECT_TRUE(rig.Check("RdCfg0PinChkBx")->isEnabled());
    EXPECT_FALSE(rig.Button("Cfg0WrBtn")->isEnabled());

    QTest::mouseClick(rig.Cell("TypeEdit", 1), Qt::LeftButton);
    for (const char* name : kG35Controls)
        EXPECT_TRUE(rig.Find<QWidget>(name)->isEnabled()) << name;
    EXPECT_TRUE(rig.Button("Cfg0WrBtn")->isEnabled());
    EXPECT_TRUE(rig.Edit("RdAddrEdit")->isEnabled());

    // A click on the address cell selects the row as well, and also moves the focus to the address
    // button.
    QTest::mouseClick(rig.Cell("AddrEdit", 0), Qt::LeftButton);
    for (const char* name : kG35Controls)
        EXPECT_FALSE(rig.Find<QWidget>(name)->isEnabled()) << name;
    EXPECT_TRUE(rig.Button("WrAddrBtn")->isEnabled());
    // focusWidget() gives the child that would have the focus, so this holds even if the window is
    // not active.
    EXPECT_EQ(rig.win.focusWidget(), rig.Button("WrAddrBtn"));
}

}  // namespace
