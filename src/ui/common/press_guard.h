#pragma once

#include <QObject>

#include <optional>

class QAbstractButton;
class QEvent;
class QInputEvent;

// Keeps a button from taking a press that was not meant for it. A press (pointer or key) that
// comes within the system's double-click interval of the moment the button was shown, enabled
// or given a new meaning was aimed at whatever stood there before: the second click of a
// double-click on Update must not launch what the update installed. A button that starts
// something that must not start twice by accident also ignores a press within that interval
// of the one before it, so that a double-click on it starts one.
class PressGuard : public QObject {
public:
    enum class Repeats { taken, ignored };

    // Guards `button` from now on; the guard belongs to it.
    static PressGuard* guard(QAbstractButton* button, Repeats repeats = Repeats::taken);
    // The guard of `button`, if it has one.
    static PressGuard* of(const QAbstractButton* button);

    // The button's meaning has changed (a new text, another action): presses wait again.
    void renew();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PressGuard(QAbstractButton* button, Repeats repeats);

    bool _takes(const QInputEvent* press);

    QAbstractButton* button;
    Repeats repeats;
    qint64 changed_at;
    std::optional<qint64> last_press;
};
