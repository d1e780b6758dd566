#include "ui/app_card/icon_loading.h"

#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace icon_loading {

namespace {

constexpr int MAX_DECODERS = 8;
constexpr size_t QUEUED_PER_DECODER = 2;

// Shared by the loader and its decoders.
struct DecodeBoard {
    explicit DecodeBoard(size_t count)
        : icons(count)
    {
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::pair<size_t, HttpResult>> queue;
    std::vector<std::optional<DecodedIcon>> icons;
    size_t unfinished = 0; // queued or being decoded
    bool closed = false;
};

void decode_until_closed(DecodeBoard* board, qreal pixel_ratio, const CatalogueRules& rules)
{
    std::unique_lock<std::mutex> lock(board->mutex);
    for (;;) {
        board->changed.wait(lock, [&] { return board->closed || !board->queue.empty(); });
        if (board->queue.empty())
            return;
        auto [index, result] = std::move(board->queue.front());
        board->queue.pop_front();
        board->changed.notify_all(); // room in the queue
        lock.unlock();
        DecodedIcon icon = icon_decoding::decode(result, pixel_ratio, rules);
        lock.lock();
        board->icons[index] = std::move(icon);
        --board->unfinished;
        board->changed.notify_all();
    }
}

// The decoders of one load: however the load ends, they are told to stop and waited for.
struct Decoders {
    explicit Decoders(DecodeBoard& board)
        : board(board)
    {
    }
    Decoders(const Decoders&) = delete;
    Decoders& operator=(const Decoders&) = delete;
    ~Decoders() { stop(); }

    // What is still queued is dropped; a decode under way ends first.
    void stop()
    {
        {
            const std::lock_guard<std::mutex> lock(board.mutex);
            board.closed = true;
            board.queue.clear();
        }
        board.changed.notify_all();
        for (std::thread& thread : threads)
            thread.join();
        threads.clear();
    }

    DecodeBoard& board;
    std::vector<std::thread> threads;
};

} // namespace

LoadedIcons load(const HttpClient& client, const std::vector<QUrl>& urls, qreal pixel_ratio,
                 const LauncherSettings& settings)
{
    const QDeadlineTimer deadline(settings.icon_budget);
    DecodeBoard board(urls.size());
    // A decode cannot be interrupted, but screening lets through only images whose decoding is
    // bounded by their pixels (a fifth of a second at most for 2048 x 2048 here), so at the end
    // the decoders are waited for.
    Decoders decoders(board);
    const int decoder_count = std::clamp(QThread::idealThreadCount(), 1, MAX_DECODERS);
    for (size_t decoder = 0; decoder < std::min(urls.size(), size_t(decoder_count)); ++decoder)
        decoders.threads.emplace_back(decode_until_closed, &board, pixel_ratio, settings.catalogue);

    // While the decoders are behind, no further answer is taken in, so that only the bodies
    // in flight and a few waiting for each decoder are ever held.
    const size_t max_waiting = QUEUED_PER_DECODER * decoders.threads.size();
    client.get_each(
        urls, settings.icon_limits(), settings.max_icon_requests,
        [&](size_t index, HttpResult result) {
            std::unique_lock<std::mutex> lock(board.mutex);
            board.changed.wait_until(lock, deadline.deadline<std::chrono::steady_clock>(),
                                     [&] { return board.queue.size() < max_waiting; });
            board.queue.emplace_back(index, std::move(result));
            ++board.unfinished;
            board.changed.notify_all();
        },
        deadline);

    {
        std::unique_lock<std::mutex> lock(board.mutex);
        board.changed.wait_until(lock, deadline.deadline<std::chrono::steady_clock>(),
                                 [&] { return board.unfinished == 0; });
    }
    decoders.stop();
    LoadedIcons loaded;
    loaded.icons.reserve(urls.size());
    for (std::optional<DecodedIcon>& icon : board.icons) {
        if (icon) {
            loaded.icons.push_back(std::move(*icon));
            continue;
        }
        ++loaded.given_up;
        loaded.icons.push_back(
            {std::nullopt, QStringLiteral("Given up: the icons were not all loaded within the "
                                          "%1 seconds that start-up gives them.")
                               .arg(settings.icon_budget.count() / 1000.0)});
    }
    return loaded;
}

} // namespace icon_loading
