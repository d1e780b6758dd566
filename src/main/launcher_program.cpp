/*
 * Runs the window from construction to exit status, then decides how the process ends.
 */
#include "main/launcher_program.h"

#include "main/app_launcher.h"
#include "platform/process_start_guard.h"
#include "ui/common/worker_threads.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

int run_launcher(const LauncherSettings& settings, std::shared_ptr<MessageBoxes> message_boxes)
{
    AppLauncher window(settings, std::move(message_boxes));
    if (window.start_up_failed())
        return 1;
    window.show();
    // end_program runs while the window still exists.
    return end_program(QApplication::exec());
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
