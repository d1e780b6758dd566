#include "platform/desktop_window.h"

namespace platform {

void add_system_menu(quintptr) {}

void allow_foreground(qint64) {}

qint64 local_server_process(qintptr)
{
    return 0;
}

} // namespace platform
