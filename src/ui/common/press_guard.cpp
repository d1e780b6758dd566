#include "ui/common/press_guard.h"

#include "ui/common/input_clock.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleHints>

#include <cstdlib>

namespace {

const char GUARD_NAME[] = "press_guard";

// Whether `time` lies within the double-click interval of `moment`, before or after it: a
// press stamped just before a change but handled after it, while the program was busy, was
// aimed at what the change replaced.
bool within_interval(qint64 time, qint64 moment)
{
    return std::llabs(time - moment) < QGuiApplication::styleHints()->mouseDoubleClickInterval();
}

bool presses(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        return static_cast<const QMouseEvent*>(event)->button() == Qt::LeftButton;
    case QEvent::KeyPress: {
        // The keys that press a button: those of the style and the ones the launcher adds.
        const int key = static_cast<const QKeyEvent*>(event)->key();
        return key == Qt::Key_Space || key == Qt::Key_Select || key == Qt::Key_Return ||
               key == Qt::Key_Enter;
    }
    default:
        return false;
    }
}

} // namespace

PressGuard::PressGuard(QAbstractButton* button, Repeats repeats)
    : QObject(button)
    , button(button)
    , repeats(repeats)
    , changed_at(InputClock::instance().now())
{
    setObjectName(QLatin1String(GUARD_NAME));
}

PressGuard* PressGuard::guard(QAbstractButton* button, Repeats repeats)
{
    auto* guard = new PressGuard(button, repeats);
    button->installEventFilter(guard);
    return guard;
}

PressGuard* PressGuard::of(const QAbstractButton* button)
{
    return button->findChild<PressGuard*>(QLatin1String(GUARD_NAME), Qt::FindDirectChildrenOnly);
}

void PressGuard::renew()
{
    changed_at = InputClock::instance().now();
}

bool PressGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != button)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Show:
        renew();
        break;
    case QEvent::EnabledChange:
        if (button->isEnabled())
            renew();
        break;
    default:
        if (presses(event) && !_takes(static_cast<QInputEvent*>(event)))
            return true;
        break;
    }
    return QObject::eventFilter(watched, event);
}

bool PressGuard::_takes(const QInputEvent* press)
{
    // A held key repeats its press; the button itself decides what a repeat does.
    if (press->type() == QEvent::KeyPress && static_cast<const QKeyEvent*>(press)->isAutoRepeat())
        return true;
    const qint64 time = InputClock::instance().time_of(press);
    const std::optional<qint64> previous = last_press;
    last_press = time;
    if (within_interval(time, changed_at))
        return false;
    return repeats == Repeats::taken || !previous || !within_interval(time, *previous);
}
