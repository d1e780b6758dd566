#pragma once

#include "demo/demo_catalogue.h"

#include <QByteArray>
#include <QString>

// The sample programs of the demo, as text for the host system: the installers the fake
// Google Drive serves and the program and uninstaller each installer leaves behind. They are
// POSIX shell scripts, kept readable under scripts/. Windows would need small executables in
// their place (a batch file named "*.exe" does not start); this is the one place to add them.
namespace host_scripts {

// The installer of `app` as the fake Google Drive serves it. Its text is padded with a
// comment to `minimum_size` bytes: the launcher treats a smaller download as a broken one.
QByteArray installer(const DemoApp& app, qint64 minimum_size = 1000);

// The application's program file and its "unins000.exe", as the installer writes them.
QByteArray program(const DemoApp& app);
QByteArray uninstaller(const DemoApp& app);

// Byte `offset` onwards of the padding comment that follows an installer's last command.
QByteArray padding(qint64 offset, qint64 size);

// Makes a written script startable as a program.
bool make_executable(const QString& path);

} // namespace host_scripts
