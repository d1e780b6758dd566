/*
 * Runs a bounded queue between the caller and a few decoder threads: take_body queues a body, a
 * decoder pops it, decodes it unlocked and stores the result in the slot of its index. One mutex
 * guards queue, slots and the unfinished count, and one condition variable wakes callers and
 * decoders alike. finish waits on that count or the deadline, joins the decoders and collects the
 * slots, so it belongs after the last take_body.
 */
#include "image/icon_loading.h"

#include <QThread>

#include <algorithm>

namespace {

constexpr int MAX_DECODERS = 8;
constexpr size_t QUEUED_PER_DECODER = 2;

} // namespace

IconLoader::IconLoader(size_t count, qreal pixel_ratio, const IconRules& rules,
                       std::chrono::milliseconds time_budget)
    : pixel_ratio(pixel_ratio)
    , rules(rules)
    , time_budget(time_budget)
    , until(time_budget)
    , budget(qint64(rules.max_decoding_mib) * 1024 * 1024)
    , icons(count)
{
    const int decoder_count = std::clamp(QThread::idealThreadCount(), 1, MAX_DECODERS);
    // With 3 icons and 16 cores, 3 decoders start and max_waiting becomes 6.
    for (size_t decoder = 0; decoder < std::min(count, size_t(decoder_count)); ++decoder)
        decoders.emplace_back(&IconLoader::_decode_until_closed, this);
    max_waiting = QUEUED_PER_DECODER * decoders.size();
}

// A decode cannot be interrupted, but screening lets through only images whose decoding is
// bounded by their pixels (a fifth of a second at most for 2048 x 2048 here), so at the end
// the decoders are waited for.
IconLoader::~IconLoader()
{
    _stop();
}

void IconLoader::take_body(size_t index, QByteArray body)
{
    std::unique_lock<std::mutex> lock(mutex);
    // The outcome is ignored: past the deadline the body is queued even when the queue is full.
    changed.wait_until(lock, until.deadline<std::chrono::steady_clock>(),
                       [&] { return queue.size() < max_waiting; });
    queue.emplace_back(index, std::move(body));
    ++unfinished;
    changed.notify_all();
}

void IconLoader::take_failure(size_t index, const QString& error)
{
    const std::lock_guard<std::mutex> lock(mutex);
    // Leaves unfinished alone, since no decoder will handle this icon.
    icons[index] = DecodedIcon{std::nullopt, error};
}

LoadedIcons IconLoader::finish()
{
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_until(lock, until.deadline<std::chrono::steady_clock>(),
                           [&] { return unfinished == 0; });
    }
    _stop();
    LoadedIcons loaded;
    loaded.icons.reserve(icons.size());
    // The decoders are joined by now, so the slots are read without the lock.
    for (std::optional<DecodedIcon>& icon : icons) {
        if (icon) {
            loaded.icons.push_back(std::move(*icon));
            continue;
        }
        ++loaded.given_up;
        loaded.icons.push_back(
            {std::nullopt, QStringLiteral("Given up: the icons were not all loaded within the "
                                          "%1 seconds that start-up gives them.")
                               .arg(time_budget.count() / 1000.0)});
    }
    icons.clear();
    return loaded;
}

void IconLoader::_decode_until_closed()
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        changed.wait(lock, [&] { return closed || !queue.empty(); });
        if (queue.empty())
            return;
        auto [index, body] = std::move(queue.front());
        queue.pop_front();
        changed.notify_all(); // room in the queue
        // Decoding may also block on the budget, so the lock must not be held meanwhile.
        lock.unlock();
        DecodedIcon icon = icon_decoding::decode(std::move(body), pixel_ratio, rules, &budget);
        lock.lock();
        icons[index] = std::move(icon);
        --unfinished;
        changed.notify_all();
    }
}

// What is still queued is dropped; a decode under way ends first.
void IconLoader::_stop()
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        closed = true;
        queue.clear();
    }
    changed.notify_all();
    for (std::thread& thread : decoders)
        thread.join();
    // Lets the destructor run _stop again after finish without joining a thread twice.
    decoders.clear();
}
