#include "app/WindowPlacement.h"

#include <algorithm>

QRect FitWindowInto(const QRect& area, const QSize& designSize, const QMargins& frame)
{
    const int frameWidth = frame.left() + frame.right();
    const int frameHeight = frame.top() + frame.bottom();
    const QSize client(std::clamp(area.width() - frameWidth, 0, designSize.width()),
                       std::clamp(area.height() - frameHeight, 0, designSize.height()));
    const int left = area.left() + (area.width() - client.width() - frameWidth) / 2;
    const int top = area.top() + (area.height() - client.height() - frameHeight) / 2;
    return QRect(QPoint(left + frame.left(), top + frame.top()), client);
}
