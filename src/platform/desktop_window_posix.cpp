#include "platform/desktop_window.h"

namespace platform {

void allow_foreground(qint64) {}

qint64 local_server_process(qintptr)
{
    return 0;
}

} // namespace platform
