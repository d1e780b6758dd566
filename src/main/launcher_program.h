#pragma once

#include "core/launcher_settings.h"
#include "ui/common/message_boxes.h"
#include "ui/common/qt_message_boxes.h"

#include <functional>
#include <memory>

class AppLauncher;

// The program from start-up to its end, in a QApplication that exists already: builds the
// window, shows it, runs the main loop until the window is closed and returns the exit status
// (1 when the catalogue could not be loaded). `on_shown` lets a test drive the shown window;
// `before_fast_exit` is passed on to end_program.
int run_launcher(const LauncherSettings& settings = {},
                 std::shared_ptr<MessageBoxes> message_boxes = std::make_shared<QtMessageBoxes>(),
                 const std::function<void(AppLauncher&)>& on_shown = {},
                 const std::function<void()>& before_fast_exit = {});

// Ends the program at once with `status` when worker threads still run: they would otherwise
// outlive the window and the manager they use. `before_fast_exit` then runs first, for what
// the caller's destructors will not do. Returns `status` when none runs.
int end_program(int status, const std::function<void()>& before_fast_exit = {});
