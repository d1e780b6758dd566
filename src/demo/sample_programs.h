#pragma once

#include "demo/demo_catalogue.h"
#include "support_servers/fake_app_script.h"

#include <QByteArray>

// The sample programs of the demo: the installers the fake Google Drive serves and the program
// and uninstaller each installer leaves behind. All are the tests' helper program, a real
// program of the system the demo runs on, with the behaviour written here.
namespace sample_programs {

// The installer of `app` as the fake Google Drive serves it, at least `minimum_size` bytes:
// the launcher treats a smaller download as a broken one. Like a real installer it is started
// without arguments and finds its target in the environment: the folder "Brixtane/<folder>" of
// the Program Files folder named by "ProgramFiles(x86)".
QByteArray installer(const DemoApp& app, qint64 minimum_size = 1000);

// The application's program file: it notes each start in "launches.txt" beside itself.
FakeAppScript program(const DemoApp& app);
// Its "unins000.exe": as the common Windows uninstaller does, it hands the removal to a copy of
// itself in the temporary folder, which removes the files the installer wrote, then the folder
// when nothing else is in it.
FakeAppScript uninstaller(const DemoApp& app);

} // namespace sample_programs
