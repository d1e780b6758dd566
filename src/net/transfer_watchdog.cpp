#include "net/transfer_watchdog.h"

#include "net/network_policy.h"

#include <algorithm>

namespace {

// The check runs a few times within the shortest limit, and about once a second for the
// shipped ones; a silence or a deadline that would end before the next one is checked at its
// moment instead.
std::chrono::milliseconds check_interval(const TransferLimits& limits)
{
    std::chrono::milliseconds interval = network_policy::PROGRESS_CHECK_INTERVAL;
    for (const std::chrono::milliseconds limit :
         {limits.data_timeout, limits.deadline,
          limits.min_speed > 0 ? limits.speed_window : std::chrono::milliseconds(0)})
        if (limit.count() > 0)
            interval = std::min(interval, limit / 4);
    return std::max(interval, std::chrono::milliseconds(1));
}

} // namespace

TransferWatchdog::TransferWatchdog(const TransferLimits& limits,
                                   std::function<void(Verdict)> on_expired)
    : limits(limits)
    , on_expired(std::move(on_expired))
{
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &timer, [this] { check(); });
}

void TransferWatchdog::start()
{
    current = Verdict::running;
    received = 0;
    last_progress_ms = 0;
    samples.assign(1, Sample{0, 0});
    clock.start();
    schedule_check(0, check_interval(limits));
}

void TransferWatchdog::start(const TransferLimits& new_limits)
{
    limits = new_limits;
    start();
}

void TransferWatchdog::stop()
{
    timer.stop();
}

QString TransferWatchdog::describe(const QUrl& address) const
{
    switch (current) {
    case Verdict::no_data:
        return network_policy::no_answer(address, limits.data_timeout);
    case Verdict::past_deadline:
        return network_policy::past_deadline(address, limits.deadline);
    case Verdict::running:
    case Verdict::too_slow:
        break;
    }
    return {};
}

std::chrono::milliseconds TransferWatchdog::next_check(qint64 now) const
{
    qint64 wait = check_interval(limits).count();
    if (limits.data_timeout.count() > 0)
        wait = std::min(wait, limits.data_timeout.count() - (now - last_progress_ms));
    if (limits.deadline.count() > 0)
        wait = std::min(wait, limits.deadline.count() - now);
    return std::chrono::milliseconds(std::max<qint64>(wait, 1));
}

void TransferWatchdog::schedule_check(qint64 now, std::chrono::milliseconds wait)
{
    check_due_ms = now + wait.count();
    timer.start(wait);
}

void TransferWatchdog::check()
{
    const qint64 now = clock.elapsed();
    // A check that comes far later than it was due means that this thread was held up (a
    // machine under load or suspended), and what arrived meanwhile may still be waiting in its
    // queue: that time is not the peer's silence.
    const qint64 held_up = now - check_due_ms;
    if (held_up > check_interval(limits).count())
        last_progress_ms = std::min(now, last_progress_ms + held_up);

    Verdict found = Verdict::running;
    if (limits.data_timeout.count() > 0 && now - last_progress_ms >= limits.data_timeout.count())
        found = Verdict::no_data;
    else if (limits.deadline.count() > 0 && now >= limits.deadline.count())
        found = Verdict::past_deadline;
    else if (limits.min_speed > 0 && limits.speed_window.count() > 0) {
        samples.push_back(Sample{now, received});
        // Keep the newest sample that is at least a window old as the base of the average.
        const qint64 window = limits.speed_window.count();
        while (samples.size() > 1 && now - samples[1].at_ms >= window)
            samples.pop_front();
        const Sample& base = samples.front();
        const qint64 span = now - base.at_ms;
        if (span >= window && (received - base.received) * 1000 < limits.min_speed * span)
            found = Verdict::too_slow;
    }
    if (found == Verdict::running) {
        schedule_check(now, next_check(now));
        return;
    }

    // The owner's stop may finish the transfer and start the next one on this watchdog, so
    // nothing here runs after it.
    current = found;
    timer.stop();
    on_expired(found);
}
