// The window itself, as ravuve-config builds it (the real back ends, the system clock, its
// poll timer), on Qt's offscreen platform, through the guest kernel against the bridged
// installation: connect, the readers listed, a card read shown, an option write, an unplug
// and the recovery, the K17 tab. The message boxes are recorded instead of shown.
#include "GuestControl.h"
#include "app/TMainWin.h"
#include "diag/RecordingPresenter.h"
#include "platform/PlatformBackends.h"
#include "platform/SystemClock.h"
#include "upgrade/FirmwareCatalogue.h"
#include "upgrade/ui/TUpgradeInfoBx.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The window polls every 250 ms and the K17 every third tick; a device change reaches it
// after the kernel and udev have seen it.
constexpr auto kShown = kDeviceSettle;
const QString kConnected = QStringLiteral("RaVUVE Manager Nr: 4609, Soft: 2");
const QString kNoManager = QStringLiteral("Brak RaVUVE Managera");

class WindowThroughKernel : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(GuestControl::Step("reset"), "ok"); }
    void TearDown() override { GuestControl::Step("reset"); }

    template <class Widget = QLineEdit>
    static Widget* Find(TMainWin& win, const QString& name)
    {
        auto* widget = win.findChild<Widget*>(name);
        if (widget == nullptr)
            ADD_FAILURE() << "no control " << name.toStdString();
        return widget;
    }
    static QString Cell(TMainWin& win, const char* stem, int row)
    {
        QLineEdit* cell = Find(win, QStringLiteral("%1%2").arg(QLatin1String(stem)).arg(row, 2, 10, QLatin1Char('0')));
        return cell != nullptr ? cell->text() : QString();
    }
    // Runs the window's event loop until `done` holds or `limit` passes.
    static bool ShownWithin(const std::function<bool()>& done, std::chrono::milliseconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            QTest::qWait(20);
        }
        return true;
    }
    static std::vector<std::string> Texts(const RecordingPresenter& boxes)
    {
        std::vector<std::string> texts;
        for (const auto& box : boxes.Boxes)
            texts.push_back(box.Text);
        return texts;
    }
};

TEST_F(WindowThroughKernel, ConnectsListsReadsWritesRecoversFromAnUnplugAndShowsTheK17)
{
    RecordingPresenter boxes;
    const auto bulk = CreateBulkPlatform();
    const auto hid = CreateHidPlatform();
    SystemClock clock;
    TMainWin win({*bulk, *hid, clock, StoredFirmware()});
    TUpgradeInfoBx upgradeInfoBx(&win);
    win.SetUpgradeView(upgradeInfoBx);
    win.show();
    QLabel* manager = Find<QLabel>(win, "RdManagerLbl");
    ASSERT_NE(manager, nullptr);

    ASSERT_TRUE(ShownWithin([&] { return manager->text() == kConnected; }, kShown)) << manager->text().toStdString();
    ASSERT_TRUE(ShownWithin([&] { return Cell(win, "NrEdit", 2) == "310"; }, kShown));
    EXPECT_EQ(Cell(win, "NrEdit", 0), "1001");
    EXPECT_EQ(Cell(win, "NrEdit", 1), "1002");
    EXPECT_EQ(Cell(win, "AddrEdit", 1), "2");

    ASSERT_EQ(GuestControl::Step("card m1 1001 0011223344556677"), "ok");
    QLabel* uid = Find<QLabel>(win, "RdUid");
    EXPECT_TRUE(ShownWithin([&] { return uid->text() == "0011223344556677"; }, kShown)) << uid->text().toStdString();

    QTest::mouseClick(Find(win, "SoftEdit01"), Qt::LeftButton);
    EXPECT_TRUE(ShownWithin([&] { return !Find<QLabel>(win, "RdRdLbl")->text().isEmpty(); }, 2s));
    QCheckBox* star = Find<QCheckBox>(win, "RdCfg0StarChkBx");
    // On the box itself: the control is wider than its caption.
    QTest::mouseClick(star, Qt::LeftButton, {}, QPoint(star->height() / 2, star->height() / 2));
    QTest::mouseClick(Find<QPushButton>(win, "Cfg0WrBtn"), Qt::LeftButton);
    EXPECT_EQ(Texts(boxes), std::vector<std::string>({"Konfiguracja zapisana do aktualnie wybranego czytnika."}));
    EXPECT_EQ(GuestControl::Ask("ask m1 options 1002"), "040000") << "option byte 0, bit 2: the star key clears";

    ASSERT_EQ(GuestControl::Step("unplug m1"), "ok");
    EXPECT_TRUE(ShownWithin([&] { return manager->text() == kNoManager; }, kShown)) << manager->text().toStdString();
    EXPECT_TRUE(Cell(win, "NrEdit", 0).isEmpty());
    ASSERT_EQ(GuestControl::Step("plug m1"), "ok");
    EXPECT_TRUE(ShownWithin([&] { return manager->text() == kConnected && Cell(win, "NrEdit", 0) == "1001"; }, kShown))
        << manager->text().toStdString();

    Find<QTabWidget>(win, "AllSheetPgCtrl")->setCurrentIndex(1);
    QLabel* k17 = Find<QLabel>(win, "K17RdLbl");
    EXPECT_TRUE(ShownWithin(
        [&] { return k17->text() == QStringLiteral("Czytnik klawiaturowy VE-K17 Nr: 1717, Soft: 2"); }, kShown))
        << k17->text().toStdString();
    EXPECT_TRUE(Find<QPushButton>(win, "K17WrCfgBtn")->isEnabled());
    EXPECT_EQ(boxes.Boxes.size(), 1u) << "no message but the write's";
}

}  // namespace
