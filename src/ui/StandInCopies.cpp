#include "ui/StandInCopies.h"

#include "ui/Backdrop.h"

#include <QPainter>
#include <QRectF>

#include <utility>

StandInCopies::StandInCopies(QWidget* parent, std::vector<QWidget*> controls, std::vector<QPoint> offsets,
                             std::function<void()> painted)
    : QWidget(parent), Controls(std::move(controls)), Offsets(std::move(offsets)), Painted(std::move(painted))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    QRect place;
    for (QWidget* control : Controls) {
        for (const QPoint& offset : Offsets)
            place |= control->geometry().translated(offset);
    }
    setGeometry(place);
    raise();
}

void StandInCopies::paintEvent(QPaintEvent* /*event*/)
{
    if (Painted)
        std::exchange(Painted, nullptr)();
    QRect bounds;
    for (QWidget* control : Controls)
        bounds |= control->geometry();
    // The controls as Qt paints them over their parent: what lies behind them first, then
    // each of them, as its own painting would.
    const double ratio = devicePixelRatioF();
    QImage image = PaintedBehind(*parentWidget(), bounds, ratio);
    for (QWidget* control : Controls)
        control->render(&image, control->pos() - bounds.topLeft(), QRegion(), QWidget::DrawChildren);
    QPainter painter(this);
    for (QWidget* control : Controls) {
        const QRectF source(QPointF(control->pos() - bounds.topLeft()) * ratio, QSizeF(control->size()) * ratio);
        for (const QPoint& offset : Offsets)
            painter.drawImage(QPointF(control->pos() + offset - pos()), image, source);
    }
}
