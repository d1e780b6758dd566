#pragma once

#include <QMetaObject>
#include <QObject>

#include <utility>

#if defined(__SANITIZE_THREAD__)
#define BRIXTANE_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define BRIXTANE_THREAD_SANITIZER 1
#endif
#endif

#ifdef BRIXTANE_THREAD_SANITIZER
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

// The one way workers hand work to the UI thread: queued on the event loop of `context`'s
// thread, behind everything handed over before it.
namespace thread_handoff {

namespace detail {

// Qt's event queue orders a task after everything its poster did, but ThreadSanitizer cannot
// see that ordering in a Qt that is not built with it. Every copy or move of the task ends
// with a release and destroying it begins with an acquire, so the copy Qt keeps is covered
// too; running it is bracketed by both. Outside sanitizer builds these are empty.
inline char queue_key;

inline void release()
{
#ifdef BRIXTANE_THREAD_SANITIZER
    __tsan_release(&queue_key);
#endif
}

inline void acquire()
{
#ifdef BRIXTANE_THREAD_SANITIZER
    __tsan_acquire(&queue_key);
#endif
}

template <typename Task> class Posted {
public:
    explicit Posted(Task task)
        : task(std::move(task))
    {
        release();
    }
    Posted(Posted&& other) noexcept
        : task(std::move(other.task))
    {
        release();
    }
    Posted(const Posted& other)
        : task(other.task)
    {
        release();
    }
    Posted& operator=(const Posted&) = delete;
    Posted& operator=(Posted&&) = delete;
    ~Posted() { acquire(); }

    // The thread that drops Qt's last reference to the task may be the poster, after the task
    // has run here, so running it ends with a release too.
    void operator()()
    {
        acquire();
        task();
        release();
    }

private:
    Task task;
};

} // namespace detail

template <typename Task> void post_to_ui(QObject* context, Task task)
{
    QMetaObject::invokeMethod(context, detail::Posted<Task>(std::move(task)), Qt::QueuedConnection);
}

} // namespace thread_handoff
