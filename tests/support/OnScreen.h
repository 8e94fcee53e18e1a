#pragma once

#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QScreen>
#include <QWidget>

// What the screen shows of a window: its backing store, as the offscreen platform keeps it,
// held against what the window would paint now. A control that changed but was not painted
// again shows there as a difference.

// What the window has painted so far.
inline QImage OnScreen(QWidget& window)
{
    return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// What the window would paint now, from scratch.
inline QImage PaintedNow(QWidget& window) { return window.grab().toImage().convertToFormat(QImage::Format_RGB32); }

inline QRect InWindow(const QWidget* widget) { return QRect(widget->mapTo(widget->window(), QPoint()), widget->size()); }

// Whether the screen shows `widget` as it is now.
inline bool ShownAsItIs(QWidget& window, const QWidget* widget)
{
    const QRect area = InWindow(widget);
    return OnScreen(window).copy(area) == PaintedNow(window).copy(area);
}
