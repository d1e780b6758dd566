#pragma once

#include <chrono>

// CPU time this process has used so far, all threads together.
struct ProcessCpuTime {
    std::chrono::microseconds user{0};
    std::chrono::microseconds system{0};

    std::chrono::microseconds total() const { return user + system; }
};

ProcessCpuTime process_cpu_time();
