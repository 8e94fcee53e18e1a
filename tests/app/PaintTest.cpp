// What the screen shows after a tick, without a pass of the event loop or with one.
#include "AppRig.h"
#include "support/OnScreen.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QImage>

namespace {

class Paint : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (uint16_t i = 0; i < 4; ++i)
            rig.AddReader(static_cast<uint16_t>(100 + i), static_cast<uint8_t>(i + 1));
        rig.Connect();
        rig.Tick();
        QCoreApplication::processEvents();
        ASSERT_TRUE(ShownAsItIs(rig.win, rig.Find<QGroupBox>("RdListGrpBx")));
    }

    AppRig rig;
};

TEST_F(Paint, EveryChangedCellIsOnScreenOnceTheEventLoopHasRun)
{
    rig.readers[1]->SetSoft(8);
    rig.readers[2]->SetOnline(false);
    rig.readers[3]->SetIdent(DevIdent{103, kReaderType, 7, 0});
    rig.manager.PushStatus(*rig.readers[0], 0x01, 0x00);
    rig.manager.PushPin(*rig.readers[0], "1234");
    rig.Tick();
    QCoreApplication::processEvents();
    EXPECT_TRUE(ShownAsItIs(rig.win, rig.Find<QGroupBox>("RdListGrpBx")));

    // The marks expire on a later tick.
    rig.clock.Advance(7000);
    rig.Tick();
    QCoreApplication::processEvents();
    EXPECT_TRUE(ShownAsItIs(rig.win, rig.Find<QGroupBox>("RdListGrpBx")));
}

TEST_F(Paint, TheHeaderIsPaintedWithinTheTickThatConnectsOrLosesTheManager)
{
    QLabel* manager = rig.Label("RdManagerLbl");
    rig.usb.Unplug(rig.manager);
    // No pass of the event loop after the ticks.
    rig.Tick();
    ASSERT_EQ(manager->text(), QStringLiteral("Brak RaVUVE Managera"));
    EXPECT_TRUE(ShownAsItIs(rig.win, manager));
    EXPECT_TRUE(ShownAsItIs(rig.win, rig.Find<QGroupBox>("RdListGrpBx"))) << "the rows blanked";
    rig.usb.Plug(rig.manager);
    rig.Tick();
    ASSERT_EQ(manager->text(), QStringLiteral("RaVUVE Manager Nr: 4660, Soft: 3"));
    EXPECT_TRUE(ShownAsItIs(rig.win, manager));
    EXPECT_TRUE(ShownAsItIs(rig.win, rig.Label("RdBaudLbl")));
}

TEST_F(Paint, ACardsNumberAndMarkArePaintedWithinTheTickThatFetchesThem)
{
    QLabel* uid = rig.Label("RdUid");
    QLineEdit* mark = rig.Cell("UidEdit", 2);
    const QImage before = OnScreen(rig.win).copy(InWindow(uid));
    rig.manager.PushCard(*rig.readers[2], {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF});
    // No pass of the event loop after the tick.
    rig.Tick();
    ASSERT_EQ(uid->text(), QStringLiteral("0123456789ABCDEF"));
    EXPECT_FALSE(OnScreen(rig.win).copy(InWindow(uid)) == before) << "the screen still shows \"UID:\" empty";
    EXPECT_TRUE(ShownAsItIs(rig.win, uid));
    EXPECT_TRUE(ShownAsItIs(rig.win, mark));
}

}  // namespace
