/*
 * Builds controls through the Make template, which sets parent, object name and geometry, so a
 * builder adds just what its kind of control needs. The Qt parent owns and deletes the result. The
 * other functions adjust an existing widget or compute a name or font, and nothing here keeps
 * state.
 */
#include "ui/FormControls.h"

#include <QComboBox>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>

namespace form {

namespace {

constexpr int kFormFontPoints = 8;
// An address has at most three digits.
constexpr int kAddressDigits = 3;

}  // namespace

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QRect& geometry, Qt::Alignment alignment)
{
    auto* label = Make<QLabel>(parent, name, geometry);
    label->setText(text);
    label->setAlignment(alignment);
    return label;
}

QGroupBox* MakeGroup(QWidget* parent, const char* name, const QString& caption, const QRect& geometry)
{
    auto* group = Make<QGroupBox>(parent, name, geometry);
    group->setTitle(caption);
    return group;
}

QComboBox* MakeList(QWidget* parent, const char* name, const QStringList& items, const QRect& geometry)
{
    auto* list = Make<QComboBox>(parent, name, geometry);
    list->setEditable(false);
    list->addItems(items);
    list->setCurrentIndex(items.isEmpty() ? -1 : 0);
    return list;
}

QPlainTextEdit* MakeMemo(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* memo = Make<QPlainTextEdit>(parent, name, geometry);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return memo;
}

void MakeDigitsOnly(QLineEdit* edit)
{
    edit->setMaxLength(kAddressDigits);
    // The pattern alone would accept any number of digits, the length limit alone any characters.
    // An empty edit passes, and so does 999: the value's range is not checked here. The edit owns
    // the validator.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
}

void SetPointSize(QWidget* widget, int points, bool bold)
{
    QFont font = widget->font();
    font.setPointSize(points);
    font.setBold(bold);
    widget->setFont(font);
}

QString RowName(const char* stem, int row)
{
    // Padded with zeros to two places: row 5 ends in "05", row 12 in "12".
    return QStringLiteral("%1%2").arg(QLatin1String(stem)).arg(row, 2, 10, QLatin1Char('0'));
}

QFont FormFont()
{
    QFont font(QStringLiteral("MS Sans Serif"), kFormFontPoints);
    // Qt tries the families in this order, so the narrow design font must stay first.
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Arial"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"), QStringLiteral("Nimbus Sans"),
                      QStringLiteral("Helvetica")});
    return font;
}

}  // namespace form
