#include "ui/Backdrop.h"

#include <QBrush>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QTimer>

#include <vector>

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

QImage PaintedBehind(QWidget& parent, const QRect& area, double ratio)
{
    // The ancestors from the one that fills itself down to the parent, each without its
    // children.
    std::vector<QWidget*> chain{&parent};
    while (!FillsItself(*chain.back()) && chain.back()->parentWidget() != nullptr)
        chain.push_back(chain.back()->parentWidget());
    QImage image((QSizeF(area.size()) * ratio).toSize(), QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::black);
    for (auto ancestor = chain.rbegin(); ancestor != chain.rend(); ++ancestor) {
        QWidget* widget = *ancestor;
        const QRect place(parent.mapTo(widget, area.topLeft()), area.size());
        widget->render(&image, QPoint(), QRegion(place),
                       widget->isWindow() ? QWidget::DrawWindowBackground : QWidget::RenderFlags());
    }
    return image;
}

Backdrop::Backdrop(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(QRect());
    lower();
}

void Backdrop::Cover(const QWidget& control) { Cover(control.geometry()); }

void Backdrop::Cover(const QRect& place) { setGeometry(geometry().isEmpty() ? place : geometry() | place); }

Backdrop::Look Backdrop::LookNow() const
{
    const QWidget* parent = parentWidget();
    return Look{parent->palette().cacheKey(), parent->style(), parent->isEnabled(), parent->isActiveWindow(),
                parent->size(), geometry(), devicePixelRatioF()};
}

void Backdrop::paintEvent(QPaintEvent* /*event*/)
{
    if (!testAttribute(Qt::WA_OpaquePaintEvent)) {
        if (!TurningOpaque) {
            TurningOpaque = true;
            QTimer::singleShot(0, this, &Backdrop::TurnOpaque);
        }
        return;
    }
    const Look now = LookNow();
    if (Image.isNull() || now != Rendered) {
        Rendered = now;
        Render();
    }
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), Image);
}

void Backdrop::TurnOpaque()
{
    Rendered = LookNow();
    Render();
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void Backdrop::Render() { Image = PaintedBehind(*parentWidget(), geometry(), devicePixelRatioF()); }
