#include "launcher_support/launcher_hooks.h"

int run_launcher_with_hooks(const LauncherSettings& settings,
                            std::shared_ptr<MessageBoxes> message_boxes, const LauncherHooks& hooks)
{
    LauncherRunOptions options;
    options.instance_name = hooks.instance_name;
    options.on_shown = hooks.on_shown;
    options.before_fast_exit = hooks.before_fast_exit;
    return run_launcher(settings, std::move(message_boxes), options);
}
