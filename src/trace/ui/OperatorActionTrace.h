#pragma once

#include <QObject>

#include <set>
#include <string>
#include <vector>

class QWidget;
class TraceSet;

// Writes what the operator does in the window into the trace, as a remark of the link the
// control belongs to ("k17" for the K17 tab's controls, "manager" for the others), before the
// control's own handler runs, so that a replay can do it again at the same point:
//   action NAME click        a button or reader-list cell clicked
//   action NAME check on|off a check box ticked or cleared by the operator
//   action NAME select N     item N chosen in a combo box
//   action NAME tab N        tab N chosen
//   action NAME text TEXT    an edit left with TEXT in it (TEXT escaped as a device field)
// NAME is the control's name. It watches the application's input and records only controls
// inside the windows it is given; it changes nothing of what they do.
class OperatorActionTrace : public QObject {
public:
    // The trace and the windows must outlive this object.
    OperatorActionTrace(TraceSet& trace, std::vector<const QWidget*> windows);
    ~OperatorActionTrace() override;

    static constexpr const char* kAction = "action";
    static constexpr const char* kClick = "click";
    static constexpr const char* kSelect = "select";
    static constexpr const char* kTab = "tab";
    static constexpr const char* kText = "text";
    static constexpr const char* kCheck = "check";
    static constexpr const char* kOn = "on";
    static constexpr const char* kOff = "off";

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Watched(const QWidget* widget) const;
    void Note(const QString& control, const std::string& what);

    TraceSet& Trace;
    std::vector<const QWidget*> Windows;
    // The check boxes whose clicks are heard: a check box is told by its new state, which only
    // its click signal gives, after the click has taken; it sends nothing to a device itself.
    std::set<const QObject*> Heard;
};
