/*
 * Reads and changes widget colours through palettes. A setter copies the widget's palette, changes
 * one role and sets it back, which leaves the other roles as they were; its getter must look up
 * the same role.
 */
#include "ui/TabColours.h"

#include <QGuiApplication>
#include <QPalette>
#include <QWidget>

namespace tabcolour {

QColor WindowBackground() { return QGuiApplication::palette().color(QPalette::Active, QPalette::Base); }

QColor WindowText() { return QGuiApplication::palette().color(QPalette::Active, QPalette::Text); }

}  // namespace tabcolour

void SetBackground(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    // Without a group argument setColor writes the active, inactive and disabled groups alike. Qt
    // fills a label with it only while autoFillBackground is on.
    palette.setColor(widget->backgroundRole(), colour);
    widget->setPalette(palette);
}

QColor Background(const QWidget* widget) { return widget->palette().color(QPalette::Active, widget->backgroundRole()); }

void SetTextColour(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(widget->foregroundRole(), colour);
    widget->setPalette(palette);
}

QColor TextColour(const QWidget* widget) { return widget->palette().color(QPalette::Active, widget->foregroundRole()); }

void SetBold(QWidget* widget, bool bold)
{
    QFont font = widget->font();
    font.setBold(bold);
    widget->setFont(font);
}
