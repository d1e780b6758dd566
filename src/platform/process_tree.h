#pragma once

#include "platform/start_refusals.h"

#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>

// A program started directly from its file, with no arguments and no shell, in the launcher's
// working directory and environment (on systems other than Windows with its output going where
// the launcher's goes); and every process it starts, which stay together (a process group
// here, a job object on Windows), so that the caller can tell when the program's work is over
// after it has exited.
//
// On Windows the program gets no handle of the launcher's, and a console program its own
// console; it may take the foreground, so that its window is not left behind the user's other
// windows. A program that needs administrator rights is started again through the consent
// prompt; it then runs outside the job, and only the program itself can be followed.
class ProcessTree {
public:
    struct Exit {
        bool crashed = false;
        int exit_code = 0;
        // The system's message when waiting for the program failed; nothing else is known then.
        QString failure;
    };
    struct StartFailure {
        // The system's reason.
        QString reason;
        // The program needed administrator rights and the user did not grant them.
        bool elevation_declined = false;
    };

    // The window that the consent prompt of an elevated start comes up in front of: the
    // launcher's main window (its winId), given on the UI thread once it exists. Elsewhere than
    // on Windows nothing asks.
    static void set_prompt_owner(quintptr native_window);

    explicit ProcessTree(StartRefusals refusals = {});
    ~ProcessTree();
    ProcessTree(const ProcessTree&) = delete;
    ProcessTree& operator=(const ProcessTree&) = delete;

    // Nothing when the program started.
    std::optional<StartFailure> start(const QString& program);
    // Waits for the program itself to end, however long it takes.
    Exit wait_for_exit();
    // Whether any process it started, or they started, may still be running: after an elevated
    // start, whatever the program started cannot be seen and counts as running.
    bool has_running_processes() const;

private:
    struct State;
    std::unique_ptr<State> state;
};
