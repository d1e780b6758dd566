#include "platform/desktop_window.h"

#include <windows.h>

namespace platform {

void add_system_menu(quintptr native_window)
{
    // Qt gives a frameless window neither style. They change no drawing here: without
    // WS_CAPTION the system draws no caption to put the menu or the box on.
    const auto window = reinterpret_cast<HWND>(native_window);
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    const LONG_PTR wanted = style | WS_MINIMIZEBOX | WS_SYSMENU;
    if (style != 0 && wanted != style)
        SetWindowLongPtrW(window, GWL_STYLE, wanted);
}

void allow_foreground(qint64 process_id)
{
    if (process_id > 0)
        AllowSetForegroundWindow(static_cast<DWORD>(process_id));
}

qint64 local_server_process(qintptr socket_descriptor)
{
    ULONG process = 0;
    if (!GetNamedPipeServerProcessId(reinterpret_cast<HANDLE>(socket_descriptor), &process))
        return 0;
    return process;
}

} // namespace platform
