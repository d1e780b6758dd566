#include "operations/worker_threads.h"

#include <QThread>

#include <atomic>

namespace {

std::atomic<int> alive_count{0};

} // namespace

namespace worker_threads {

void start(std::function<void()> task)
{
    QThread* thread = QThread::create(std::move(task));
    ++alive_count;
    // The thread object lives on the starting thread and is deleted there once its thread has
    // finished, so it is never destroyed while running.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    QObject::connect(thread, &QObject::destroyed, thread, [] { --alive_count; });
    thread->start();
}

int alive()
{
    return alive_count.load();
}

} // namespace worker_threads
