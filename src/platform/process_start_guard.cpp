#include "platform/process_start_guard.h"

#include <mutex>

namespace {

std::mutex& starts()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

ProcessStartGuard::ProcessStartGuard()
{
    starts().lock();
}

ProcessStartGuard::~ProcessStartGuard()
{
    starts().unlock();
}

void ProcessStartGuard::stop_starts()
{
    // Never unlocked: the program ends while it holds the lock.
    starts().lock();
}
