#pragma once

#include <QColor>

class QWidget;

// The five colours of the tabs. "Window background" and "window text" are the colours the
// system draws edits on and their text with; the other three are fixed.
namespace tabcolour {
QColor WindowBackground();
QColor WindowText();
inline const QColor Lime{0, 255, 0};
inline const QColor Yellow{255, 255, 0};
inline const QColor Red{255, 0, 0};
}  // namespace tabcolour

// Colours are set on the widget itself, for every colour group, so that a disabled cell keeps
// its state colour. The getters read what was set (the active group).
void SetBackground(QWidget* widget, const QColor& colour);
QColor Background(const QWidget* widget);
// The text colour: the widget's foreground role (window text for labels, text for edits).
void SetTextColour(QWidget* widget, const QColor& colour);
QColor TextColour(const QWidget* widget);
// Bold or regular, keeping the widget's family and size.
void SetBold(QWidget* widget, bool bold);
