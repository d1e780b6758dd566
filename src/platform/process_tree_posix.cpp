#include "platform/process_tree.h"

#include "platform/process_start_guard.h"

#include <QProcess>

#include <cerrno>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

struct ProcessTree::State {
    QProcess process;
    pid_t group = 0;
};

void ProcessTree::set_prompt_owner(quintptr) {}

// Only Windows refuses starts that elevation would allow. The refusals come by value because the
// Windows build keeps them.
ProcessTree::ProcessTree(StartRefusals) // NOLINT(performance-unnecessary-value-param)
    : state(std::make_unique<State>())
{
}

ProcessTree::~ProcessTree() = default;

std::optional<ProcessTree::StartFailure> ProcessTree::start(const QString& program)
{
    QProcess& process = state->process;
    process.setProgram(program);
    process.setArguments({});
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    // A group of its own, led by the program: whatever it starts stays in it unless it leaves
    // on purpose, and the group outlives the program while any member runs.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    const ProcessStartGuard guard;
    process.start();
    if (!process.waitForStarted(-1))
        return StartFailure{process.errorString()};
    state->group = static_cast<pid_t>(process.processId());
    return std::nullopt;
}

ProcessTree::Exit ProcessTree::wait_for_exit()
{
    QProcess& process = state->process;
    process.waitForFinished(-1);
    Exit finished;
    finished.crashed = process.exitStatus() == QProcess::CrashExit;
    finished.exit_code = process.exitCode();
    return finished;
}

bool ProcessTree::has_running_processes() const
{
    if (state->group <= 0)
        return false;
    return ::kill(-state->group, 0) == 0 || errno == EPERM;
}
