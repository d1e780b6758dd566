// The launcher on a sample catalogue served from inside this process: everything it installs
// stays in one temporary folder, removed when the window closes.
#include "core/log.h"
#include "demo/demo_environment.h"
#include "main/launcher_program.h"

#include <QApplication>
#include <QDir>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    DemoEnvironment demo;
    log_line(QStringLiteral("Demo folder: %1").arg(QDir::toNativeSeparators(demo.folder_path())));
    return run_launcher(demo.settings());
}
