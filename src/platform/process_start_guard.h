#pragma once

// Keeps the program's fast end out of the middle of starting a process. Windows creates a
// process with its first thread suspended and resumes it only once the creation is complete
// (inside CreateProcess, and in ProcessTree, which puts the process into its job in between);
// a program that ends there leaves a process that never runs and keeps its program file in use.
// Hold one for the whole start of a child process. Starts wait for one another.
class ProcessStartGuard {
public:
    ProcessStartGuard();
    ~ProcessStartGuard();
    ProcessStartGuard(const ProcessStartGuard&) = delete;
    ProcessStartGuard& operator=(const ProcessStartGuard&) = delete;

    // Waits for a start in progress to end and keeps any other from beginning, for the rest of
    // the program's life: only for a program that ends right after, while other threads may be
    // starting processes.
    static void stop_starts();
};
