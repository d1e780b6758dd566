#include "ui/common/input_clock.h"

#include <QCoreApplication>
#include <QInputEvent>

InputClock& InputClock::instance()
{
    // Owned by the application, so that it goes when the application does.
    static InputClock* clock = new InputClock;
    return *clock;
}

InputClock::InputClock()
    : QObject(QCoreApplication::instance())
{
    since.start();
    QCoreApplication::instance()->installEventFilter(this);
}

qint64 InputClock::now() const
{
    return last_stamp.value_or(0) + since.elapsed();
}

qint64 InputClock::time_of(const QInputEvent* event) const
{
    return event->timestamp() != 0 ? static_cast<qint64>(event->timestamp()) : now();
}

bool InputClock::eventFilter(QObject* watched, QEvent* event)
{
    // Every input event reaches the application's filters once per receiver; only the stamp
    // matters, and repeating it changes nothing.
    if (event->isInputEvent()) {
        const quint64 stamp = static_cast<QInputEvent*>(event)->timestamp();
        if (stamp != 0 && (!last_stamp || static_cast<qint64>(stamp) != *last_stamp)) {
            last_stamp = static_cast<qint64>(stamp);
            since.restart();
        }
    }
    return QObject::eventFilter(watched, event);
}
