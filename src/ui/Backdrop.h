#pragma once

#include <QImage>
#include <QObject>
#include <QRect>
#include <QSize>

#include <cstdint>

class QPainter;
class QStyle;
class QWidget;

// What a group of opaque controls of one parent show behind their own painting: the parent's
// painting under them and that of its ancestors up to the first one that fills its own
// background, as Qt would paint it before each control. It is rendered once, for the smallest
// rectangle holding every control of the group, and kept until the parent's look changes (its
// palette, style, enabled state, its window's activation, its size or the screen's pixel
// ratio). The controls being opaque, a change of one of them repaints only it, not the parent
// and its ancestors behind it. The ancestors between the parent and the filled one must not
// change their look without the parent's changing (a palette or enabled state they pass on).
// It lives as a child of the parent.
class Backdrop : public QObject {
public:
    explicit Backdrop(QWidget* parent);

    QWidget* Owner() const { return Parent; }

    // The control's place in the parent, to be held by the rendering.
    void Cover(const QRect& geometry);
    // Paints what lies under `control`, a child of the parent, with `painter` on the control.
    void PaintUnder(const QWidget& control, QPainter& painter);

private:
    struct Look {
        int64_t Palette = 0;
        const QStyle* Style = nullptr;
        bool Enabled = false;
        bool Active = false;
        QSize Size;
        double PixelRatio = 0;
        bool operator==(const Look&) const = default;
    };

    Look LookNow() const;
    void Render();

    QWidget* Parent;
    QRect Bounds;
    QImage Image;
    Look Rendered;
    bool Valid = false;
};
