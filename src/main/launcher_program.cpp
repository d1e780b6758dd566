#include "main/launcher_program.h"

#include "main/app_launcher.h"
#include "main/single_instance.h"
#include "operations/worker_threads.h"
#include "platform/process_start_guard.h"
#include "platform/running_marker.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <optional>

int run_launcher(const LauncherSettings& settings, std::shared_ptr<MessageBoxes> message_boxes,
                 const LauncherRunOptions& options)
{
    std::unique_ptr<SingleInstance> instance;
    std::optional<RunningMarker> running;
    AppLauncher* shown = nullptr;
    if (!options.instance_name.isEmpty()) {
        instance = std::make_unique<SingleInstance>(options.instance_name);
        if (instance->handed_over())
            return 0;
        running.emplace(options.instance_name);
        // Before the window is shown, what is in front is the box of a failed start-up.
        QObject::connect(instance.get(), &SingleInstance::activation_requested, instance.get(),
                         [&shown] {
                             if (QWidget* box = QApplication::activeModalWidget())
                                 AppLauncher::bring_to_front(box);
                             else if (shown)
                                 AppLauncher::bring_to_front(shown);
                         });
    }
    AppLauncher window(settings, std::move(message_boxes));
    if (window.start_up_failed())
        return 1;
    window.show();
    shown = &window;
    if (options.on_shown)
        options.on_shown(window);
    const int status = QApplication::exec();
    shown = nullptr;
    if (worker_threads::alive() > 0 && options.before_fast_exit)
        options.before_fast_exit();
    return end_program(status);
}

int end_program(int status)
{
    if (worker_threads::alive() > 0) {
        // A worker may be starting an installer or uninstaller: it runs on once started.
        ProcessStartGuard::stop_starts();
        // _Exit runs no destructors and need not flush, so buffered output is written first.
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(status);
    }
    return status;
}
