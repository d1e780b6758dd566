#include "demo/demo_program.h"

#include "core/log.h"
#include "demo/demo_environment.h"
#include "launcher_support/launcher_hooks.h"
#include "platform/program_end.h"
#include "ui/common/qt_message_boxes.h"

#include <QDir>

#include <cstdio>
#include <cstdlib>
#include <exception>

int DemoProgram::run() const
{
    std::unique_ptr<DemoEnvironment> demo;
    try {
        demo = std::make_unique<DemoEnvironment>(apps);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Cannot prepare the demo: %s\n", error.what());
        return 1;
    }
    if (on_prepared)
        on_prepared(*demo);
    log_line(QStringLiteral("Demo folder: %1").arg(QDir::toNativeSeparators(demo->folder_path())));

    // Asked to end from outside, the demo ends at once, from wherever its event loop is (a box's
    // included), as closing the window during work does.
    DemoEnvironment* environment = demo.get();
    program_end::on_request([environment](int status) {
        environment->clean_up();
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(status);
    });
    LauncherHooks hooks;
    hooks.on_shown = on_shown;
    hooks.before_fast_exit = [environment] {
        environment->clean_up();
    };
    return run_launcher_with_hooks(
        demo->settings(), message_boxes ? message_boxes : std::make_shared<QtMessageBoxes>(),
        hooks);
}
