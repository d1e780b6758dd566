#pragma once

#include <QtGlobal>

#include <functional>

// Ending a program that others may still be working for: requests to end from outside, and the
// processes it started.
namespace program_end {

// Calls `handler` from the event loop when the program is asked from outside to end: SIGINT or
// SIGTERM on POSIX systems, with 128 plus the signal's number as the exit status to use. Windows
// asks a program with windows to end through them, which needs nothing here. Call it once.
void on_request(std::function<void(int status)> handler);

// Ends at once every process this program started that still runs, and on POSIX systems the
// processes in the process groups that those lead, then waits a moment for the processes it
// started to be gone. Processes started detached are not this program's children and go on.
void end_child_processes();

// Whether a process with the id `id` exists (on POSIX systems, also as a zombie).
bool process_running(qint64 id);

} // namespace program_end
