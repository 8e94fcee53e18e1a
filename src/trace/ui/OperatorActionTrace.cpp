#include "trace/ui/OperatorActionTrace.h"

#include "diag/TraceSet.h"
#include "trace/DeviceTrace.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>

namespace {

// The controls of the K17 tab are named so; their traffic is the K17's.
const QString kK17Prefix = QStringLiteral("K17");

template <class Control>
Control* EnclosingControl(QObject* object)
{
    for (; object != nullptr; object = object->parent()) {
        if (auto* control = qobject_cast<Control*>(object))
            return control;
    }
    return nullptr;
}

// A left button of the mouse pressed or released (`type`) over the widget.
bool LeftInside(const QWidget* widget, QEvent* event, QEvent::Type type)
{
    if (event->type() != type)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    return mouse->button() == Qt::LeftButton && widget->rect().contains(mouse->position().toPoint());
}

}  // namespace

OperatorActionTrace::OperatorActionTrace(TraceSet& trace, std::vector<const QWidget*> windows)
    : Trace(trace), Windows(std::move(windows))
{
    qApp->installEventFilter(this);
}

OperatorActionTrace::~OperatorActionTrace() { qApp->removeEventFilter(this); }

bool OperatorActionTrace::Watched(const QWidget* widget) const
{
    if (widget == nullptr || !widget->isEnabled() || widget->objectName().isEmpty())
        return false;
    return std::any_of(Windows.begin(), Windows.end(),
                       [widget](const QWidget* window) { return window == widget || window->isAncestorOf(widget); });
}

void OperatorActionTrace::Note(const QString& control, const std::string& what)
{
    const TraceLink link = control.startsWith(kK17Prefix) ? TraceLink::K17 : TraceLink::Manager;
    const std::string text = std::string(kAction) + ' ' + control.toStdString() + ' ' + what;
    Trace.ForLink(link).TraceText(text.c_str());
}

bool OperatorActionTrace::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr)
        return false;
    if (auto* view = EnclosingControl<QAbstractItemView>(widget->parent()); view != nullptr && widget == view->viewport()) {
        // A combo box's list: the item under the release is the one chosen.
        auto* combo = EnclosingControl<QComboBox>(view);
        if (Watched(combo) && event->type() == QEvent::MouseButtonRelease) {
            const QModelIndex item = view->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            if (item.isValid())
                Note(combo->objectName(), std::string(kSelect) + ' ' + std::to_string(item.row()));
        }
        return false;
    }
    if (auto* bar = qobject_cast<QTabBar*>(widget)) {
        auto* tabs = EnclosingControl<QTabWidget>(bar);
        // The bar changes its tab on the press, not on the release.
        if (Watched(tabs) && LeftInside(bar, event, QEvent::MouseButtonPress)) {
            const int tab = bar->tabAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            if (tab >= 0 && tab != tabs->currentIndex())
                Note(tabs->objectName(), std::string(kTab) + ' ' + std::to_string(tab));
        }
        return false;
    }
    if (!Watched(widget))
        return false;
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        if (button->isCheckable()) {
            if (Heard.insert(button).second)
                connect(button, &QAbstractButton::clicked, this, [this, button](bool checked) {
                    Note(button->objectName(), std::string(kCheck) + ' ' + (checked ? kOn : kOff));
                });
        } else if (button->isDown() && LeftInside(button, event, QEvent::MouseButtonRelease)) {
            // Pressed and released on it: the click takes.
            Note(button->objectName(), kClick);
        }
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        if (edit->isReadOnly() && LeftInside(edit, event, QEvent::MouseButtonRelease))
            Note(edit->objectName(), kClick);
        else if (!edit->isReadOnly() && event->type() == QEvent::FocusOut)
            Note(edit->objectName(), std::string(kText) + ' ' + devicetrace::EscapeField(edit->text().toStdString()));
    }
    return false;
}
