// The launcher on a sample catalogue served from inside this process: everything it installs
// stays in one temporary folder, removed when the window closes.
#include "core/log.h"
#include "demo/demo_environment.h"
#include "main/launcher_program.h"

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <exception>
#include <memory>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    std::unique_ptr<DemoEnvironment> demo;
    try {
        demo = std::make_unique<DemoEnvironment>();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Cannot prepare the demo: %s\n", error.what());
        return 1;
    }
    log_line(QStringLiteral("Demo folder: %1").arg(QDir::toNativeSeparators(demo->folder_path())));
    return run_launcher(demo->settings());
}
