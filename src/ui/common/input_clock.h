#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <optional>

class QInputEvent;

// The time of the user's input on the clock of the input events' own stamps, which is how the
// system tells presses apart (a double-click is two presses whose stamps are close). The
// moment something changes on screen has no stamp of its own: it is the last stamp seen plus
// the time since that event arrived. One clock watches the whole application.
class InputClock : public QObject {
public:
    static InputClock& instance();

    // Milliseconds, on the stamps' clock.
    qint64 now() const;
    // When `event` was made: its stamp, or now for an event made without one.
    qint64 time_of(const QInputEvent* event) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    InputClock();

    std::optional<qint64> last_stamp;
    // Since the last stamped event arrived, or since the clock was made before any did.
    QElapsedTimer since;
};
