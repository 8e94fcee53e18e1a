#include "replay/ui/OperatorActionPlayer.h"

#include "replay/ReplayScript.h"
#include "trace/DeviceTrace.h"
#include "trace/ui/OperatorActionTrace.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTabWidget>

#include <charconv>
#include <iostream>

namespace {

bool NumberOf(const std::string& text, int& value)
{
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && failure == std::errc() && end == text.data() + text.size() && value >= 0;
}

void Click(QWidget* widget)
{
    const QPointF centre = QRectF(widget->rect()).center();
    const QPointF global = widget->mapToGlobal(centre);
    QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
}

}  // namespace

OperatorActionPlayer::OperatorActionPlayer(const ReplayScript& script, std::vector<QWidget*> windows)
    : Script(script), Windows(std::move(windows))
{
    for (const TraceRecord& record : Script.Trace().Records) {
        if (record.What != TraceRecord::Kind::Note || record.Fields.size() < 3 ||
            record.Fields[0] != OperatorActionTrace::kAction)
            continue;
        Action action{record.LineNumber, record.UnixMs, record.Fields[1], record.Fields[2], {}};
        if (record.Fields.size() > 3 && !devicetrace::UnescapeField(record.Fields[3], action.Argument))
            continue;
        Actions.push_back(action);
    }
}

QWidget* OperatorActionPlayer::Control(const std::string& name) const
{
    const QString objectName = QString::fromStdString(name);
    for (QWidget* window : Windows) {
        if (window->objectName() == objectName)
            return window;
        if (auto* control = window->findChild<QWidget*>(objectName))
            return control;
    }
    return nullptr;
}

bool OperatorActionPlayer::Perform(const Action& action)
{
    QWidget* control = Control(action.Control);
    int number = 0;
    if (control == nullptr || !control->isEnabled())
        return false;
    if (action.Verb == OperatorActionTrace::kClick) {
        if (auto* button = qobject_cast<QAbstractButton*>(control))
            button->click();
        else
            Click(control);
        return true;
    }
    if (action.Verb == OperatorActionTrace::kCheck) {
        auto* box = qobject_cast<QAbstractButton*>(control);
        const bool on = action.Argument == OperatorActionTrace::kOn;
        if (box == nullptr || !box->isCheckable() || (!on && action.Argument != OperatorActionTrace::kOff))
            return false;
        if (box->isChecked() != on)
            box->click();
        return true;
    }
    if (action.Verb == OperatorActionTrace::kSelect && NumberOf(action.Argument, number)) {
        auto* combo = qobject_cast<QComboBox*>(control);
        if (combo == nullptr || number >= combo->count())
            return false;
        combo->setCurrentIndex(number);
        Q_EMIT combo->activated(number);
        return true;
    }
    if (action.Verb == OperatorActionTrace::kTab && NumberOf(action.Argument, number)) {
        auto* tabs = qobject_cast<QTabWidget*>(control);
        if (tabs == nullptr || number >= tabs->count())
            return false;
        tabs->setCurrentIndex(number);
        return true;
    }
    if (action.Verb == OperatorActionTrace::kText) {
        auto* edit = qobject_cast<QLineEdit*>(control);
        if (edit == nullptr)
            return false;
        edit->setText(QString::fromStdString(action.Argument));
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(edit, &out);
        return true;
    }
    return false;
}

std::vector<OperatorActionPlayer::Action> OperatorActionPlayer::PlayDue(bool byTime)
{
    std::vector<Action> done;
    while (Next < Actions.size()) {
        const Action& action = Actions[Next];
        if (!Script.PlayedBefore(action.LineNumber) || (byTime && Script.RecordedNowMs() < action.UnixMs))
            break;
        ++Next;
        // The operator closed the box that was open before doing this.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->done(QMessageBox::Ok);
        if (Perform(action))
            done.push_back(action);
        else
            std::cerr << "replay: line " << action.LineNumber << ": the control " << action.Control
                      << " cannot be used for \"" << action.Verb << "\"\n";
    }
    return done;
}
