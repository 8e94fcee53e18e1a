#include "BenchPlacement.h"

#include <algorithm>

BenchPlacement PlaceBenchWindows(const QRect& available, const QSize& mainSize, const QSize& controlSize,
                                 const QSize& controlMinimum)
{
    constexpr QSize frame = BenchPlacement::kFrame;
    // The largest client area a window can have and still be wholly on the screen.
    const QSize room = (available.size() - frame).expandedTo(QSize(0, 0));
    BenchPlacement placement;
    placement.Main = QRect(available.topLeft(), mainSize.boundedTo(room));

    const int besideLeft = available.left() + placement.Main.width() + frame.width() + BenchPlacement::kWindowGap;
    const int besideWidth = available.right() + 1 - besideLeft - frame.width();
    placement.SideBySide = besideWidth >= std::max(BenchPlacement::kControlMinWidth, controlMinimum.width());
    if (placement.SideBySide) {
        placement.Control = QRect(besideLeft, available.top(), besideWidth, placement.Main.height());
        return placement;
    }
    // The control window's own minimum wins over the room: Qt would not make it smaller anyway.
    const QSize size = controlSize.boundedTo(room).expandedTo(controlMinimum);
    const int left = std::max(available.left(), available.right() + 1 - size.width() - frame.width());
    placement.Control = QRect(QPoint(left, available.top()), size);
    return placement;
}
