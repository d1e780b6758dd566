// Linked into every program of a ThreadSanitizer build, in place of the runtime's own clone.
//
// QProcess starts programs with clone(CLONE_VM | CLONE_VFORK). The runtime's clone interceptor
// (LLVM 14 to 16) does the child's bookkeeping in the child, which shares the parent's memory,
// and the parent then fails a runtime check and hangs. The interceptor is a weak symbol, so this
// definition wins: it drops the shared memory and lets the interceptor model an ordinary fork,
// which QProcess handles already (it is its own fallback on kernels without pidfd).
#include <sched.h>
#include <sys/types.h>

#include <cstdarg>

extern "C" int __interceptor_clone(int (*fn)(void*), void* stack, int flags, void* arg,
                                   pid_t* parent_tid, void* tls, pid_t* child_tid);

extern "C" int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...)
{
    va_list rest;
    va_start(rest, arg);
    pid_t* parent_tid = va_arg(rest, pid_t*);
    void* tls = va_arg(rest, void*);
    pid_t* child_tid = va_arg(rest, pid_t*);
    va_end(rest);
    if ((flags & CLONE_VM) && !(flags & CLONE_THREAD))
        flags &= ~(CLONE_VM | CLONE_VFORK);
    return __interceptor_clone(fn, stack, flags, arg, parent_tid, tls, child_tid);
}
