#pragma once

#include "image/decoding_budget.h"
#include "image/icon_decoding.h"
#include "image/icon_rules.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

// The icons of one load in the order they were asked for, and how many of them were given up.
struct LoadedIcons {
    std::vector<DecodedIcon> icons;
    size_t given_up = 0;
};

// The cards' icons, fetched all together at start-up by whoever holds the connections: each
// body is decoded on a worker thread as it arrives, so that decoding never holds up the
// transfers and only the small images are kept. The decoders share one memory budget
// (`IconRules::max_decoding_mib`). Icons whose body or failure has not been decoded or taken
// within `time_budget` of construction are given up: they come back without an image.
class IconLoader {
public:
    IconLoader(size_t count, qreal pixel_ratio, const IconRules& rules,
               std::chrono::milliseconds time_budget);
    IconLoader(const IconLoader&) = delete;
    IconLoader& operator=(const IconLoader&) = delete;
    ~IconLoader();

    // When the load ends: transfers still under way by then are of no use.
    QDeadlineTimer deadline() const { return until; }

    // The body of icon `index`, for decoding. While the decoders are behind, this waits (until
    // the deadline at most), so that only a few bodies for each decoder are ever held.
    void take_body(size_t index, QByteArray body);
    // Icon `index` could not be fetched: `error` says why.
    void take_failure(size_t index, const QString& error);

    // Waits until every icon is decoded or the deadline has passed, then stops the decoders and
    // returns the icons; what is still waiting for a decoder is dropped.
    LoadedIcons finish();

    const DecodingBudget& decoding_budget() const { return budget; }

private:
    void _decode_until_closed();
    void _stop();

    const qreal pixel_ratio;
    const IconRules rules;
    const std::chrono::milliseconds time_budget;
    const QDeadlineTimer until;
    DecodingBudget budget;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::pair<size_t, QByteArray>> queue;
    std::vector<std::optional<DecodedIcon>> icons;
    size_t unfinished = 0; // queued or being decoded
    size_t max_waiting = 0;
    bool closed = false;
    std::vector<std::thread> decoders;
};
