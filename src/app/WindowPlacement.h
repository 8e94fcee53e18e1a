#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

// Where a window whose client area is designed at `designSize` goes in a screen's available
// `area`, with `frame` drawn around it by the window system: the design size where it fits,
// frame included, else as much as fits, and centred in the area. Returns the client area.
QRect FitWindowInto(const QRect& area, const QSize& designSize, const QMargins& frame);
