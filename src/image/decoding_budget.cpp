/*
 * Hands out bytes to threads under one mutex: reserve blocks on a condition variable until its
 * amount fits, and the returned Share puts that amount back when destroyed.
 */
#include "image/decoding_budget.h"

#include <algorithm>

DecodingBudget::DecodingBudget(qint64 bytes)
    : total_bytes(std::max<qint64>(bytes, 1))
{
}

DecodingBudget::Share::Share(DecodingBudget* budget, qint64 bytes)
    : budget(budget)
    , held(bytes)
{
}

DecodingBudget::Share::Share(Share&& other) noexcept
    : budget(other.budget)
    , held(other.held)
{
    // A moved-from share gives nothing back.
    other.budget = nullptr;
}

DecodingBudget::Share::~Share()
{
    if (budget)
        budget->_give_back(held);
}

DecodingBudget::Share DecodingBudget::reserve(qint64 bytes)
{
    // Without the upper bound, a request above the total could never be met and would wait for
    // ever.
    const qint64 wanted = std::clamp<qint64>(bytes, 0, total_bytes);
    std::unique_lock<std::mutex> lock(mutex);
    ++waiters;
    given_back.wait(lock, [&] { return total_bytes - taken >= wanted; });
    --waiters;
    taken += wanted;
    most = std::max(most, taken);
    return Share(this, wanted);
}

int DecodingBudget::waiting() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    return waiters;
}

qint64 DecodingBudget::most_taken() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    return most;
}

void DecodingBudget::_give_back(qint64 bytes)
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        taken -= bytes;
    }
    // Waiters want different amounts, so waking just one might pick one that still does not fit.
    given_back.notify_all();
}
