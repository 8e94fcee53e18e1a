#pragma once

#include <QPoint>
#include <QWidget>

#include <functional>
#include <vector>

class QPaintEvent;

// Stands in for copies of some controls of its parent that are not built yet: a transparent
// widget over the copies' places that paints, at each of the given offsets from the controls,
// what the controls paint where they stand, over what their parent and its ancestors paint
// behind them there (PaintedBehind). What lies behind a copy's place must look as what lies
// behind its control (the plain inside of a box). The controls are rendered anew at every
// painting, so that the copies follow any change of their look; only the controls' rectangles
// are painted, the rest shows what lies behind. It takes no input.
class StandInCopies : public QWidget {
public:
    // The controls are children of `parent` and must outlive this widget. `painted` runs in
    // its first painting; it may only schedule work for later.
    StandInCopies(QWidget* parent, std::vector<QWidget*> controls, std::vector<QPoint> offsets,
                  std::function<void()> painted);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<QWidget*> Controls;
    std::vector<QPoint> Offsets;
    std::function<void()> Painted;
};
