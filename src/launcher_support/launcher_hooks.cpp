/*
 * Builds and shows the window, runs the event loop with the hooks called around it, and passes the
 * exit status to end_program while the window still exists.
 */
#include "launcher_support/launcher_hooks.h"

#include "main/app_launcher.h"
#include "main/launcher_program.h"
#include "ui/common/worker_threads.h"

#include <QApplication>

int run_launcher_with_hooks(const LauncherSettings& settings,
                            std::shared_ptr<MessageBoxes> message_boxes, const LauncherHooks& hooks)
{
    AppLauncher window(settings, std::move(message_boxes));
    // Leaving here starts no event loop and calls neither hook.
    if (window.start_up_failed())
        return 1;
    window.show();
    if (hooks.on_shown)
        hooks.on_shown(window);
    const int status = QApplication::exec();
    if (worker_threads::alive() > 0 && hooks.before_fast_exit)
        hooks.before_fast_exit();
    return end_program(status);
}
