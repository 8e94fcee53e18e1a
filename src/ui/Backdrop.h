#pragma once

#include <QImage>
#include <QSize>
#include <QWidget>

#include <cstdint>

class QPaintEvent;
class QRect;
class QStyle;

// What `parent` and its ancestors (up to the first one that fills its own background) paint
// over `area` of `parent`, each without its children, as Qt paints them behind the parent's
// controls; at the pixel ratio `ratio`.
QImage PaintedBehind(QWidget& parent, const QRect& area, double ratio);

// An opaque widget under controls of its parent that paints what the parent and its ancestors
// (up to the first one that fills its own background) paint there, as Qt would paint it behind
// them, from an image rendered once and kept until the parent's look changes (its palette,
// style, enabled state, its window's activation, its size or the screen's pixel ratio). Being
// opaque, it spares them: a change of a control over it repaints the control and the
// backdrop's part under it, not the group boxes and the tab behind them. One opaque rectangle
// rather than one per control keeps Qt's own reckoning of what is covered cheap. The
// ancestors between the parent and the filled one must not change their look without the
// parent's changing (a palette or enabled state they pass on). It takes no input.
//
// Its first painting, the window's as a rule, paints the ancestors anyway: until then it is
// transparent and paints nothing, and it renders its image and turns opaque on the event
// loop's pass after it, once the first pixels are on the screen.
class Backdrop : public QWidget {
public:
    // Lies under the parent's other children, those made before it and after it.
    explicit Backdrop(QWidget* parent);

    // Spreads the backdrop under `control`, a child of the parent, at its place.
    void Cover(const QWidget& control);
    // Spreads the backdrop under `place`, in the parent's coordinates.
    void Cover(const QRect& place);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Look {
        int64_t Palette = 0;
        const QStyle* Style = nullptr;
        bool Enabled = false;
        bool Active = false;
        QSize Size;
        QRect Place;
        double PixelRatio = 0;
        bool operator==(const Look&) const = default;
    };

    Look LookNow() const;
    void Render();
    void TurnOpaque();

    QImage Image;
    Look Rendered;
    bool TurningOpaque = false;
};
