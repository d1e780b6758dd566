#pragma once

#include "net/transfer_limits.h"

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <deque>
#include <functional>

// Watches one transfer against its TransferLimits with one timer: the wait for data, the
// deadline of the whole answer and the slowest sustained speed. The owner only counts what
// arrives, which costs an addition and a clock reading per piece. The limits are checked about
// once a second, and at the moment a silence or the deadline would pass, on the thread that
// owns the watchdog; a time when that thread itself was held up does not count as silence.
// When one is passed the owner is called once with the verdict, to stop the transfer.
class TransferWatchdog {
public:
    enum class Verdict { running, no_data, past_deadline, too_slow };

    TransferWatchdog(const TransferLimits& limits, std::function<void(Verdict)> on_expired);
    TransferWatchdog(const TransferWatchdog&) = delete;
    TransferWatchdog& operator=(const TransferWatchdog&) = delete;

    // Starts the clocks (again) for a new transfer; the verdict goes back to running.
    void start();
    // The same, for a transfer under other limits.
    void start(const TransferLimits& new_limits);
    void stop();

    // Something arrived: `bytes` of body, or none for a head or a redirect.
    void note_progress(qint64 bytes)
    {
        received += bytes;
        // A silence counts from the last piece itself, not from the check that noticed it.
        last_progress_ms = clock.elapsed();
    }

    Verdict verdict() const { return current; }
    // The one-line message of a passed time limit, naming the address; empty while running and
    // for too_slow, whose wording belongs to the owner.
    QString describe(const QUrl& address) const;

private:
    struct Sample {
        qint64 at_ms;
        qint64 received;
    };

    void schedule_check(qint64 now, std::chrono::milliseconds wait);
    void check();
    // When to check next: the regular interval, or sooner when a limit ends before it.
    std::chrono::milliseconds next_check(qint64 now) const;

    TransferLimits limits;
    std::function<void(Verdict)> on_expired;
    QTimer timer;
    QElapsedTimer clock;
    Verdict current = Verdict::running;
    qint64 received = 0;
    qint64 last_progress_ms = 0;
    qint64 check_due_ms = 0;
    std::deque<Sample> samples; // the speed window's history, oldest first
};
