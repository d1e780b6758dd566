#pragma once

#include <functional>

// Background threads for the slow operations of the cards. They are never joined: the program
// may end while they run.
namespace worker_threads {

// Starts a thread that runs `task` once; returns at once.
void start(std::function<void()> task);

// How many started threads have not been cleaned up yet (running, or finished moments ago).
int alive();

} // namespace worker_threads
