#pragma once

#include "app_manager/launcher_settings.h"
#include "ui/common/message_boxes.h"
#include "ui/common/qt_message_boxes.h"

#include <memory>

// The program from start-up to its end, in a QApplication that exists already: builds the
// window, shows it, runs the main loop until the window is closed and returns the exit status
// (1 when the catalogue could not be loaded).
int run_launcher(const LauncherSettings& settings = {},
                 std::shared_ptr<MessageBoxes> message_boxes = std::make_shared<QtMessageBoxes>());

// Ends the program at once with `status` when worker threads still run: they would otherwise
// outlive the window and the manager they use. Returns `status` when none runs.
int end_program(int status);
