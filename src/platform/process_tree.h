#pragma once

#include <QString>

#include <memory>

// A program started directly from its file, with no arguments and no shell, in the launcher's
// working directory and environment and with its output going where the launcher's goes; and
// every process it starts, which stay together (a process group here, a job object on
// Windows), so that the caller can tell when the program's work is over after it has exited.
class ProcessTree {
public:
    struct Exit {
        bool crashed = false;
        int exit_code = 0;
    };

    ProcessTree();
    ~ProcessTree();
    ProcessTree(const ProcessTree&) = delete;
    ProcessTree& operator=(const ProcessTree&) = delete;

    // Empty when the program started, else the system's reason.
    QString start(const QString& program);
    // Waits for the program itself to end, however long it takes.
    Exit wait_for_exit();
    // Whether any process it started, or they started, is still running.
    bool has_running_processes() const;

private:
    struct State;
    std::unique_ptr<State> state;
};
