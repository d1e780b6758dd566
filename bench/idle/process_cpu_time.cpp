/*
 * Converts getrusage's running totals to microseconds; a caller subtracts two readings to time a
 * span.
 */
#include "process_cpu_time.h"

#include <sys/resource.h>

namespace {

std::chrono::microseconds as_duration(const timeval& time)
{
    // Integer sum without rounding: 2 s and 5 us give 2000005 us.
    return std::chrono::seconds(time.tv_sec) + std::chrono::microseconds(time.tv_usec);
}

} // namespace

ProcessCpuTime process_cpu_time()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return {as_duration(usage.ru_utime), as_duration(usage.ru_stime)};
}
