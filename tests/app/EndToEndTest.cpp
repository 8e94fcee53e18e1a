/*
 * Runs one session of the window against a simulated manager and its readers, from first
 * connection to recovery after an unplug. Each stage builds on the state the last one left, so the
 * order matters. Every plug, unplug and pushed card is followed by a tick, in which the window
 * takes it up, before anything is checked.
 */
#include "AppRig.h"

#include "ui/TabColours.h"

#include <QTest>

namespace {

constexpr int kReaders = 32;

TEST(EndToEnd, ConnectListReadACardWriteSettingsAndRecoverFromAnUnplug)
{
    AppRig rig;
    std::vector<SimReader*> readers;
    // Index i is also the table row: reader 20 has Nr 120 and address 21.
    for (int i = 0; i < kReaders; ++i)
        readers.push_back(&rig.AddReader(static_cast<uint16_t>(100 + i), static_cast<uint8_t>(i + 1)));
    // A step with no manager plugged in comes first.
    rig.Tick();
    rig.usb.Plug(rig.manager);
    rig.Tick();
    ASSERT_EQ(rig.Label("RdManagerLbl")->text(), QStringLiteral("RaVUVE Manager Nr: 4660, Soft: 3"));
    for (int r = 0; r < kReaders; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(rig.Cell("NrEdit", r)->text(), QString::number(100 + r));
        EXPECT_EQ(rig.Cell("AddrEdit", r)->text(), QString::number(r + 1));
        EXPECT_TRUE(rig.Cell<QPushButton>("ShowBtn", r)->isEnabled());
    }

    rig.manager.PushCard(*readers[20], {0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x11, 0x22, 0x33});
    rig.Tick();
    EXPECT_EQ(rig.Label("RdUid")->text(), QStringLiteral("DEADBEEF00112233"));
    EXPECT_EQ(Background(rig.Cell("UidEdit", 20)), tabcolour::Lime);

    QTest::mouseClick(rig.Cell("SoftEdit", 20), Qt::LeftButton);
    EXPECT_EQ(rig.Label("RdRdLbl")->text(), QStringLiteral("VE-F26 Nr: 120, Soft: 7"));
    QCheckBox* pinWhole = rig.Check("RdCfg0PinChkBx");
    // On the box itself: the control is wider than its caption.
    QTest::mouseClick(pinWhole, Qt::LeftButton, {}, QPoint(pinWhole->height() / 2, pinWhole->height() / 2));
    QTest::mouseClick(rig.Button("Cfg0WrBtn"), Qt::LeftButton);
    // Bit 1 of byte 0 is the PIN option; the zeros show that no other option was set.
    EXPECT_EQ(readers[20]->ConfigBlock(), (std::array<uint8_t, 8>{0x02, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(rig.BoxTexts(), std::vector<std::string>({"Konfiguracja zapisana do aktualnie wybranego czytnika."}));
    rig.Tick();
    EXPECT_EQ(rig.Edit("RdAddrEdit")->text(), QStringLiteral("21"));

    rig.usb.Unplug(rig.manager);
    rig.Tick();
    EXPECT_EQ(rig.Label("RdManagerLbl")->text(), QStringLiteral("Brak RaVUVE Managera"));
    for (int r = 0; r < kReaders; ++r)
        EXPECT_TRUE(rig.Cell("TypeEdit", r)->text().isEmpty()) << r;
    EXPECT_TRUE(rig.Label("RdRdLbl")->text().isEmpty());
    EXPECT_FALSE(rig.Button("Cfg0WrAllBtn")->isEnabled());

    rig.usb.Plug(rig.manager);
    rig.Tick();
    EXPECT_EQ(rig.Cell("NrEdit", 31)->text(), QStringLiteral("131"));
    // The selection is not restored: row 20 comes back without the selected row's lime.
    EXPECT_EQ(Background(rig.Cell("TypeEdit", 20)), tabcolour::WindowBackground());
    // Still the write's box alone: neither the unplug nor the reconnection showed one.
    EXPECT_EQ(rig.BoxTexts().size(), 1u);
}

}  // namespace
