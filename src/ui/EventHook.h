#pragma once

#include <QObject>

#include <functional>

class QEvent;

// An event filter that hands the events of the objects it watches to a function; the events
// go on to their object whatever the function does. It lives as a child of `owner`.
class EventHook : public QObject {
public:
    using Handler = std::function<void(QObject* watched, QEvent* event)>;

    EventHook(QObject* owner, Handler handler) : QObject(owner), Handle(std::move(handler)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        Handle(watched, event);
        return QObject::eventFilter(watched, event);
    }

private:
    Handler Handle;
};
