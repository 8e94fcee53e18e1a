#include "KeystrokeTyper.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include <cctype>
#include <string_view>

namespace {

constexpr char kFirstPrintable = ' ';
constexpr char kLastPrintable = '~';
// What a US layout types with Shift held.
constexpr std::string_view kShifted = "~!@#$%^&*()_+{}|:\"<>?";

struct Key {
    int Code;
    QString Text;
    Qt::KeyboardModifiers Modifiers;
};

bool KeyFor(char character, Key& key)
{
    if (character == '\n') {
        key = {Qt::Key_Return, QStringLiteral("\r"), Qt::NoModifier};
        return true;
    }
    if (character == '\t') {
        key = {Qt::Key_Tab, QStringLiteral("\t"), Qt::NoModifier};
        return true;
    }
    if (character < kFirstPrintable || character > kLastPrintable)
        return false;
    const bool upper = std::isupper(static_cast<unsigned char>(character)) != 0;
    const bool shifted = upper || kShifted.find(character) != std::string_view::npos;
    // Qt's key codes for printable ASCII are the upper-case characters themselves.
    key = {std::toupper(static_cast<unsigned char>(character)), QString(QChar::fromLatin1(character)),
           shifted ? Qt::ShiftModifier : Qt::NoModifier};
    return true;
}

}  // namespace

void TypeKeystrokes(QWidget* window, const std::string& text)
{
    // A key may close the window (Enter on a dialog's default button).
    QPointer<QWidget> target(window);
    for (char character : text) {
        Key key;
        if (!KeyFor(character, key))
            continue;
        if (target.isNull())
            return;
        QPointer<QWidget> receiver(target->focusWidget() != nullptr ? target->focusWidget() : target.data());
        QKeyEvent press(QEvent::KeyPress, key.Code, key.Modifiers, key.Text);
        QCoreApplication::sendEvent(receiver.data(), &press);
        if (receiver.isNull())
            continue;
        QKeyEvent release(QEvent::KeyRelease, key.Code, key.Modifiers, key.Text);
        QCoreApplication::sendEvent(receiver.data(), &release);
    }
}
