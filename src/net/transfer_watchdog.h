#pragma once

#include "net/transfer_limits.h"

#include <QElapsedTimer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <deque>

// Watches one transfer against its TransferLimits: the wait for data, the deadline of the whole
// answer and the slowest sustained speed. The owner counts what arrives, which costs an addition
// and a clock reading per piece, and calls check() whenever it wakes; the limits are weighed
// about once a second, or at the moment a silence or the deadline would pass (until_next_check
// tells the owner how long it may sleep). A time when the owner's thread itself was held up does
// not count as silence.
class TransferWatchdog {
public:
    enum class Verdict { running, no_data, past_deadline, too_slow };

    explicit TransferWatchdog(const TransferLimits& limits = {});

    // Starts the clocks (again) for a new transfer; the verdict goes back to running.
    void start();
    // The same, for a transfer under other limits.
    void start(const TransferLimits& new_limits);

    // Something arrived: `bytes` of body, or none for a head or a redirect.
    void note_progress(qint64 bytes)
    {
        received += bytes;
        // A silence counts from the last piece itself, not from the check that noticed it.
        last_progress_ms = clock.elapsed();
    }

    // Weighs the limits when a check is due; once a limit is passed the verdict stays.
    Verdict check();
    // How long the owner may wait before the next check is due.
    std::chrono::milliseconds until_next_check() const;

    Verdict verdict() const { return current; }
    // The one-line message of a passed time limit, naming the address; empty while running and
    // for too_slow, whose wording belongs to the owner.
    QString describe(const QUrl& address) const;

private:
    struct Sample {
        qint64 at_ms;
        qint64 received;
    };

    Verdict weigh(qint64 now);
    // When to check next: the regular interval, or sooner when a limit ends before it.
    std::chrono::milliseconds next_check(qint64 now) const;

    TransferLimits limits;
    QElapsedTimer clock;
    Verdict current = Verdict::running;
    qint64 received = 0;
    qint64 last_progress_ms = 0;
    qint64 check_due_ms = 0;
    std::deque<Sample> samples; // the speed window's history, oldest first
};
