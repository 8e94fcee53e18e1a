// Where ravuve-bench puts its windows: within the screen's available area, side by side where
// the width holds both, otherwise the control window over the main window and wholly visible.
#include "BenchPlacement.h"
#include "BenchRig.h"

#include <QGuiApplication>
#include <QScreen>

#include <ostream>

inline void PrintTo(const QRect& rect, std::ostream* out)
{
    *out << rect.width() << "x" << rect.height() << "+" << rect.x() << "+" << rect.y();
}

namespace {

// The main window's design size, and the control window's natural and least size as the
// window reports them (its panels scroll).
constexpr QSize kMainSize{994, 1016};
constexpr QSize kControlSize{852, 770};
constexpr QSize kControlMinimum{481, 242};

// A window's rectangle with the frame the placement keeps room for.
QRect Outer(const QRect& placed) { return QRect(placed.topLeft(), placed.size() + BenchPlacement::kFrame); }

struct Screen {
    const char* Name;
    QRect Available;
    bool SideBySide;
};

const Screen kScreens[] = {
    {"1600x1000", QRect(0, 0, 1600, 1000), true},
    {"1920x1080 below a top bar", QRect(0, 27, 1920, 1053), true},
    {"1366x768 above a panel", QRect(0, 0, 1366, 728), false},
    {"1280x1024 right of another screen", QRect(1920, 0, 1280, 1024), false},
    {"800x600", QRect(0, 0, 800, 600), false},
};

TEST(BenchPlacement, BothWindowsLieWithinTheAvailableArea)
{
    for (const Screen& screen : kScreens) {
        SCOPED_TRACE(screen.Name);
        const BenchPlacement placed = PlaceBenchWindows(screen.Available, kMainSize, kControlSize, kControlMinimum);
        EXPECT_TRUE(screen.Available.contains(Outer(placed.Main))) << ::testing::PrintToString(placed.Main);
        EXPECT_TRUE(screen.Available.contains(Outer(placed.Control))) << ::testing::PrintToString(placed.Control);
        EXPECT_EQ(placed.Main.topLeft(), screen.Available.topLeft());
        EXPECT_EQ(placed.SideBySide, screen.SideBySide);
        if (placed.SideBySide) {
            EXPECT_FALSE(Outer(placed.Main).intersects(Outer(placed.Control)));
            EXPECT_GE(placed.Control.width(), BenchPlacement::kControlMinWidth);
            EXPECT_EQ(Outer(placed.Control).right(), screen.Available.right()) << "the rest of the width";
        } else {
            EXPECT_EQ(placed.Control.top(), screen.Available.top());
            EXPECT_EQ(Outer(placed.Control).right(), screen.Available.right()) << "at the top right";
            EXPECT_EQ(placed.Control.size(), kControlSize.boundedTo(screen.Available.size() - BenchPlacement::kFrame));
        }
    }
}

TEST(BenchPlacement, TheControlWindowFitsBesideTheMainWindowOrOverIt)
{
    BenchRig rig;
    BenchControlWin& control = rig.Control();
    for (const Screen& screen : kScreens) {
        SCOPED_TRACE(screen.Name);
        const BenchPlacement placed =
            PlaceBenchWindows(screen.Available, kMainSize, control.sizeHint(), control.minimumSizeHint());
        EXPECT_EQ(placed.SideBySide, screen.SideBySide) << "its least width decides";
        EXPECT_TRUE(screen.Available.contains(Outer(placed.Control))) << "its least size is too large";
        control.resize(placed.Control.size());
        EXPECT_EQ(control.size(), placed.Control.size()) << "its least size is in the way";
    }
}

TEST(BenchPlacement, TheBenchStartsWithinTheOffscreenScreen)
{
    BenchRig rig;  // shows both windows
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(available.contains(rig.Win().frameGeometry())) << ::testing::PrintToString(rig.Win().frameGeometry());
    EXPECT_TRUE(available.contains(rig.Control().frameGeometry()))
        << ::testing::PrintToString(rig.Control().frameGeometry());
}

}  // namespace
