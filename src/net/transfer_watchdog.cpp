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

TransferWatchdog::TransferWatchdog(const TransferLimits& limits)
    : limits(limits)
{
}

void TransferWatchdog::start()
{
    current = Verdict::running;
    received = 0;
    last_progress_ms = 0;
    samples.assign(1, Sample{0, 0});
    clock.start();
    check_due_ms = check_interval(limits).count();
}

void TransferWatchdog::start(const TransferLimits& new_limits)
{
    limits = new_limits;
    start();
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

std::chrono::milliseconds TransferWatchdog::until_next_check() const
{
    if (current != Verdict::running || !clock.isValid())
        return std::chrono::hours(1);
    return std::chrono::milliseconds(std::max<qint64>(check_due_ms - clock.elapsed(), 0));
}

TransferWatchdog::Verdict TransferWatchdog::check()
{
    if (current != Verdict::running)
        return current;
    const qint64 now = clock.elapsed();
    if (now < check_due_ms)
        return current;
    current = weigh(now);
    if (current == Verdict::running)
        check_due_ms = now + next_check(now).count();
    return current;
}

TransferWatchdog::Verdict TransferWatchdog::weigh(qint64 now)
{
    // A check that comes far later than it was due means that this thread was held up (a
    // machine under load or suspended), and what arrived meanwhile may not have been counted
    // yet: that time is not the peer's silence.
    const qint64 held_up = now - check_due_ms;
    if (held_up > check_interval(limits).count())
        last_progress_ms = std::min(now, last_progress_ms + held_up);

    if (limits.data_timeout.count() > 0 && now - last_progress_ms >= limits.data_timeout.count())
        return Verdict::no_data;
    if (limits.deadline.count() > 0 && now >= limits.deadline.count())
        return Verdict::past_deadline;
    if (limits.min_speed > 0 && limits.speed_window.count() > 0) {
        samples.push_back(Sample{now, received});
        // Keep the newest sample that is at least a window old as the base of the average.
        const qint64 window = limits.speed_window.count();
        while (samples.size() > 1 && now - samples[1].at_ms >= window)
            samples.pop_front();
        const Sample& base = samples.front();
        const qint64 span = now - base.at_ms;
        if (span >= window && (received - base.received) * 1000 < limits.min_speed * span)
            return Verdict::too_slow;
    }
    return Verdict::running;
}
