#include "platform/desktop_window.h"

#include <windows.h>

namespace platform {

void allow_foreground(qint64 process_id)
{
    if (process_id > 0)
        AllowSetForegroundWindow(static_cast<DWORD>(process_id));
}

qint64 local_server_process(qintptr socket_descriptor)
{
    ULONG process = 0;
    // NOLINTNEXTLINE(performance-no-int-to-ptr): Qt gives the local socket's pipe HANDLE so.
    if (!GetNamedPipeServerProcessId(reinterpret_cast<HANDLE>(socket_descriptor), &process))
        return 0;
    return process;
}

} // namespace platform
