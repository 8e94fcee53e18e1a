#pragma once

#include <QRect>
#include <QString>
#include <QStringList>
#include <Qt>

class QComboBox;
class QFont;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

// Builders of the form's controls, as its description gives them: every control is a child
// whose objectName is its name, placed at its design geometry.
namespace form {

inline constexpr int kEditHeight = 21;
inline constexpr int kButtonHeight = 25;
inline constexpr int kLabelHeight = 16;
inline constexpr int kComboHeight = 21;

template <class Widget>
Widget* Make(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* widget = new Widget(parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    return widget;
}

// A push button or a check box with its caption.
template <class Button>
Button* MakeButton(QWidget* parent, const char* name, const QString& caption, const QRect& geometry)
{
    auto* button = Make<Button>(parent, name, geometry);
    button->setText(caption);
    return button;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QRect& geometry,
                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
QGroupBox* MakeGroup(QWidget* parent, const char* name, const QString& caption, const QRect& geometry);
// A drop-down list of fixed items, the first selected (none when there are no items).
QComboBox* MakeList(QWidget* parent, const char* name, const QStringList& items, const QRect& geometry);
// A memo with its vertical scroll bar.
QPlainTextEdit* MakeMemo(QWidget* parent, const char* name, const QRect& geometry);
// An edit that takes at most three digits (an OSDP address).
void MakeDigitsOnly(QLineEdit* edit);
void SetPointSize(QWidget* widget, int points, bool bold = false);
// The control name of a list row's control: the stem and the row's two digits.
QString RowName(const char* stem, int row);

// The form's font. The cells' widths are made for its narrow digits: where it is missing, a
// sans serif of about the same widths stands in rather than the system's wider default.
QFont FormFont();

}  // namespace form
