#pragma once

#include "demo/demo_catalogue.h"
#include "ui/common/message_boxes.h"

#include <functional>
#include <memory>
#include <vector>

class AppLauncher;
class DemoEnvironment;

// The demo from start to end, in a QApplication that exists already: makes the environment,
// runs the launcher on it and returns the exit status. The environment's folder is removed on
// every way out: the window closed (also while work runs, when the program ends at once), a
// catalogue that fails to load, SIGINT and SIGTERM (ending with 128 plus the signal's number);
// the sample installers and uninstallers that still run are ended first.
struct DemoProgram {
    // What the tests change: the sample applications, the message boxes, the environment
    // before the window is built, and the shown window.
    std::vector<DemoApp> apps = demo_apps();
    std::shared_ptr<MessageBoxes> message_boxes;
    std::function<void(DemoEnvironment&)> on_prepared;
    std::function<void(AppLauncher&)> on_shown;

    int run() const;
};
