#pragma once

#include "app_manager/launcher_settings.h"
#include "ui/common/message_boxes.h"

#include <functional>
#include <memory>

class AppLauncher;

// What the programs around the launcher (the tests' child programs, the demo) add to its run:
// `on_shown` drives the window once it is shown; `before_fast_exit` runs just before the program
// ends at once because worker threads still run, for what no destructor will then do.
struct LauncherHooks {
    std::function<void(AppLauncher&)> on_shown;
    std::function<void()> before_fast_exit;
};

// run_launcher with the hooks.
int run_launcher_with_hooks(const LauncherSettings& settings,
                            std::shared_ptr<MessageBoxes> message_boxes,
                            const LauncherHooks& hooks);
