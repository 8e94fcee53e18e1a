#pragma once

#include <QRect>
#include <QSize>

// Where ravuve-bench puts its two windows at start, within the screen's available area: the
// main window at the top left, the control window beside it where the rest of the width holds
// it, otherwise over it at the top right, wholly visible. A window's frame is not known before
// it is shown, so room is kept for one of kFrame; neither window is given more than the area
// minus that (the main window scrolls its content, the control window its panels).
struct BenchPlacement {
    // The frame that a window manager adds around the client area, at most: the borders, and
    // the title bar with the bottom border.
    static constexpr QSize kFrame{8, 40};
    // Between the two windows side by side.
    static constexpr int kWindowGap = 8;
    // The least width the control window is given beside the main window; a narrower space
    // puts it over the main window instead.
    static constexpr int kControlMinWidth = 560;

    // Each rectangle holds the position for move() (the frame's top left) and the size for
    // resize() (the client area).
    QRect Main;
    QRect Control;
    bool SideBySide = false;
};

// `mainSize`: the main window's size; `controlSize`, `controlMinimum`: the control window's
// preferred and least size.
BenchPlacement PlaceBenchWindows(const QRect& available, const QSize& mainSize, const QSize& controlSize,
                                 const QSize& controlMinimum);
