#pragma once

#include "app_manager/launcher_settings.h"
#include "ui/common/message_boxes.h"
#include "ui/common/qt_message_boxes.h"

#include <QString>

#include <functional>
#include <memory>

class AppLauncher;

// The name of the one launcher that runs for each user.
inline constexpr char INSTANCE_NAME[] = "BrixtaneLauncher";

struct LauncherRunOptions {
    // A start while a launcher of this name runs for the same user brings that one to the front
    // and ends with 0, before any window or request of its own. Empty: the launcher runs beside
    // any other, as the demo does.
    QString instance_name = QString::fromLatin1(INSTANCE_NAME);
    // For the programs around the launcher (the tests' child programs, the demo): drives the
    // window once it is shown.
    std::function<void(AppLauncher&)> on_shown;
    // Runs just before the program ends at once because worker threads still run, for what no
    // destructor will then do.
    std::function<void()> before_fast_exit;
};

// The program from start-up to its end, in a QApplication that exists already: builds the
// window, shows it, runs the main loop until the window is closed and returns the exit status
// (1 when the catalogue could not be loaded).
int run_launcher(const LauncherSettings& settings = {},
                 std::shared_ptr<MessageBoxes> message_boxes = std::make_shared<QtMessageBoxes>(),
                 const LauncherRunOptions& options = {});

// Ends the program at once with `status` when worker threads still run: they would otherwise
// outlive the window and the manager they use. Returns `status` when none runs.
int end_program(int status);
