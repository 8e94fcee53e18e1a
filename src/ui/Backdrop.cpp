#include "ui/Backdrop.h"

#include <QBrush>
#include <QPainter>
#include <QPalette>
#include <QWidget>

namespace {

// Whether `widget` paints every pixel of its rectangle before its children: a window, one
// that fills its background with an opaque brush, or one that paints opaquely itself.
bool FillsItself(const QWidget& widget)
{
    if (widget.isWindow() || widget.testAttribute(Qt::WA_OpaquePaintEvent))
        return true;
    if (!widget.autoFillBackground())
        return false;
    const QBrush& brush = widget.palette().brush(widget.backgroundRole());
    return brush.style() != Qt::NoBrush && brush.isOpaque();
}

}  // namespace

Backdrop::Backdrop(QWidget* parent) : QObject(parent), Parent(parent) {}

void Backdrop::Cover(const QRect& geometry)
{
    if (Bounds.contains(geometry))
        return;
    Bounds |= geometry;
    Valid = false;
}

Backdrop::Look Backdrop::LookNow() const
{
    return Look{Parent->palette().cacheKey(), Parent->style(), Parent->isEnabled(), Parent->isActiveWindow(),
                Parent->size(), Parent->devicePixelRatioF()};
}

void Backdrop::PaintUnder(const QWidget& control, QPainter& painter)
{
    Cover(control.geometry());
    const Look now = LookNow();
    if (!Valid || now != Rendered) {
        Rendered = now;
        Render();
        Valid = true;
    }
    const QPoint at = control.geometry().topLeft() - Bounds.topLeft();
    const double ratio = Image.devicePixelRatio();
    painter.drawImage(QPointF(0, 0), Image,
                      QRectF(at.x() * ratio, at.y() * ratio, control.width() * ratio, control.height() * ratio));
}

void Backdrop::Render()
{
    // The ancestors from the one that fills itself down to the parent, each without its
    // children, as Qt paints them behind a control that is not opaque.
    std::vector<QWidget*> chain{Parent};
    while (!FillsItself(*chain.back()) && chain.back()->parentWidget() != nullptr)
        chain.push_back(chain.back()->parentWidget());
    const double ratio = Parent->devicePixelRatioF();
    Image = QImage((QSizeF(Bounds.size()) * ratio).toSize(), QImage::Format_RGB32);
    Image.setDevicePixelRatio(ratio);
    Image.fill(Qt::black);
    for (auto ancestor = chain.rbegin(); ancestor != chain.rend(); ++ancestor) {
        QWidget* widget = *ancestor;
        const QRect area(Parent->mapTo(widget, Bounds.topLeft()), Bounds.size());
        widget->render(&Image, QPoint(), QRegion(area),
                       widget->isWindow() ? QWidget::DrawWindowBackground : QWidget::RenderFlags());
    }
}
