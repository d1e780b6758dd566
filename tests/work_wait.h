#pragma once

#include <chrono>

// How long a test waits for real work: a child process, a download, an install or uninstall.
// Generous for a loaded two-core machine under sanitizers; every wait ends as soon as what it
// waits for has happened, so it costs nothing when the work is quick.
constexpr int WORK_WAIT_MS = 60000;
constexpr std::chrono::milliseconds WORK_WAIT{WORK_WAIT_MS};
