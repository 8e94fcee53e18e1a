#pragma once

#include "CardNumbers.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QString>

// Small builders for the control window's controls; every control is named, so that tests
// and screenshots find it.
namespace benchui {

template <class Widget>
Widget* Named(Widget* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

inline QPushButton* Button(QWidget* parent, const char* name, const QString& caption)
{
    return Named(new QPushButton(caption, parent), name);
}

inline QCheckBox* CheckBox(QWidget* parent, const char* name, const QString& caption)
{
    return Named(new QCheckBox(caption, parent), name);
}

inline QLabel* Label(QWidget* parent, const char* name, const QString& text = QString())
{
    return Named(new QLabel(text, parent), name);
}

// An edit for up to 16 hexadecimal digits.
inline QLineEdit* CardEdit(QWidget* parent, const char* name, const QString& initial)
{
    auto* edit = Named(new QLineEdit(initial, parent), name);
    edit->setMaxLength(kCardDigits);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Fa-f]*")), edit));
    edit->setPlaceholderText(QStringLiteral("16 cyfr szesnastkowych"));
    // Room for all 16 digits, and the frame around them.
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QString(kCardDigits, QLatin1Char('D'))) +
                          2 * edit->fontMetrics().averageCharWidth());
    return edit;
}

}  // namespace benchui
