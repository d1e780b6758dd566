#pragma once

#include <QtGlobal>

// What a window of the launcher needs from the desktop beyond what Qt offers.
namespace platform {

// Gives the frameless top-level window `native_window` (its winId) the minimise box and the
// system menu: on Windows its taskbar button then minimises and restores it, and Win+Down and
// Alt+Space work, while it still draws no frame or caption of the system's. Elsewhere nothing.
void add_system_menu(quintptr native_window);

// Lets the process `process_id` bring its windows to the front: Windows keeps the foreground
// from programs that the user is not working with, and a program that the launcher has just
// started, or a copy it hands over to, would show only a flashing taskbar button. Has effect
// only while this process may take the foreground itself. Elsewhere nothing.
void allow_foreground(qint64 process_id);

// The process that serves the connected local socket `socket_descriptor` (a QLocalSocket's),
// or 0 where the system does not tell.
qint64 local_server_process(qintptr socket_descriptor);

} // namespace platform
