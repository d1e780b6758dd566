#include "main/launcher_program.h"

#include "main/app_launcher.h"
#include "ui/common/worker_threads.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

int run_launcher(const LauncherSettings& settings, std::shared_ptr<MessageBoxes> message_boxes,
                 const std::function<void(AppLauncher&)>& on_shown,
                 const std::function<void()>& before_fast_exit)
{
    AppLauncher window(settings, std::move(message_boxes));
    if (window.start_up_failed())
        return 1;
    window.show();
    if (on_shown)
        on_shown(window);
    return end_program(QApplication::exec(), before_fast_exit);
}

int end_program(int status, const std::function<void()>& before_fast_exit)
{
    if (worker_threads::alive() > 0) {
        if (before_fast_exit)
            before_fast_exit();
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(status);
    }
    return status;
}
