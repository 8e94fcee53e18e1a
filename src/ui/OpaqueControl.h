#pragma once

#include "ui/Backdrop.h"

#include <QPaintEvent>
#include <QPainter>

// A control of the form painted opaquely: it paints what its parent and ancestors would paint
// under it from their shared `Backdrop`, then itself as `Control` does, so that Qt paints a
// change of it without painting the parent and its ancestors again. It stays a `Control` in
// every other way, its class name included.
template <class Control>
class OpaqueControl : public Control {
public:
    OpaqueControl(QWidget* parent, Backdrop& under) : Control(parent), Under(under)
    {
        this->setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            QPainter painter(this);
            Under.PaintUnder(*this, painter);
        }
        Control::paintEvent(event);
    }
    void moveEvent(QMoveEvent* event) override
    {
        Under.Cover(this->geometry());
        Control::moveEvent(event);
    }
    void resizeEvent(QResizeEvent* event) override
    {
        Under.Cover(this->geometry());
        Control::resizeEvent(event);
    }

private:
    Backdrop& Under;
};
