#pragma once

#include <QtGlobal>

// What a window of the launcher needs from the desktop beyond what Qt offers.
namespace platform {

// Lets the process `process_id` bring its windows to the front: Windows keeps the foreground
// from programs that the user is not working with, and a program that the launcher has just
// started, or a copy it hands over to, would show only a flashing taskbar button. Has effect
// only while this process may take the foreground itself. Elsewhere nothing.
void allow_foreground(qint64 process_id);

// The process that serves the connected local socket `socket_descriptor` (a QLocalSocket's),
// or 0 where the system does not tell.
qint64 local_server_process(qintptr socket_descriptor);

} // namespace platform
