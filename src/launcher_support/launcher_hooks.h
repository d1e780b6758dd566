#pragma once

#include "app_manager/launcher_settings.h"
#include "main/launcher_program.h"
#include "ui/common/message_boxes.h"

#include <memory>

// What the programs around the launcher (the tests' child programs, the demo) add to its run.
// Unlike the shipped program, they run beside any other launcher unless they name one.
struct LauncherHooks {
    std::function<void(AppLauncher&)> on_shown;
    std::function<void()> before_fast_exit;
    QString instance_name;
};

// run_launcher with the hooks.
int run_launcher_with_hooks(const LauncherSettings& settings,
                            std::shared_ptr<MessageBoxes> message_boxes,
                            const LauncherHooks& hooks);
