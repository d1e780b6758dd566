#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <mutex>

// Memory that decoders on several threads share. Each holds a share of it while it decodes;
// one whose share is not free waits until others have given back enough. A share is at most
// the whole budget, so that a decode alone always goes ahead.
class DecodingBudget {
public:
    explicit DecodingBudget(qint64 bytes);
    DecodingBudget(const DecodingBudget&) = delete;
    DecodingBudget& operator=(const DecodingBudget&) = delete;

    // Part of the budget, given back when it is destroyed.
    class Share {
    public:
        Share(Share&& other) noexcept;
        Share(const Share&) = delete;
        Share& operator=(const Share&) = delete;
        Share& operator=(Share&&) = delete;
        ~Share();

        qint64 bytes() const { return held; }

    private:
        friend class DecodingBudget;
        Share(DecodingBudget* budget, qint64 bytes);

        DecodingBudget* budget;
        qint64 held;
    };

    // Waits until `bytes` of the budget (the whole of it at most) are free, and takes them.
    Share reserve(qint64 bytes);

    qint64 total() const { return total_bytes; }
    // How many calls of reserve are waiting now.
    int waiting() const;
    // The most that was ever taken at once.
    qint64 most_taken() const;

private:
    void _give_back(qint64 bytes);

    const qint64 total_bytes;
    mutable std::mutex mutex;
    std::condition_variable given_back;
    qint64 taken = 0;
    qint64 most = 0;
    int waiters = 0;
};
