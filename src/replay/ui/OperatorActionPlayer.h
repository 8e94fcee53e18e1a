#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class QWidget;
class ReplayScript;

// Does again in the window what the operator did while the trace was taken: the "action"
// remarks of the trace (OperatorActionTrace), each once the requests recorded before it have
// been played and, when asked for, once the replay's time has reached it. A message box still
// open when the next action is due is closed first, as the operator closed it.
class OperatorActionPlayer {
public:
    struct Action {
        size_t LineNumber = 0;
        uint64_t UnixMs = 0;
        std::string Control;
        std::string Verb;
        std::string Argument;
    };

    // The script and the windows must outlive the player.
    OperatorActionPlayer(const ReplayScript& script, std::vector<QWidget*> windows);

    // Does every action that is due; `byTime`: only those whose time has come. The actions
    // done, in order; one whose control is not there is passed over with a line on standard
    // error.
    std::vector<Action> PlayDue(bool byTime);
    // Whether every action has been done.
    bool Done() const { return Next == Actions.size(); }
    const std::vector<Action>& All() const { return Actions; }

private:
    bool Perform(const Action& action);
    QWidget* Control(const std::string& name) const;

    const ReplayScript& Script;
    std::vector<QWidget*> Windows;
    std::vector<Action> Actions;
    size_t Next = 0;
};
