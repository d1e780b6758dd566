#include "platform/process_tree.h"

#include "platform/process_start_guard.h"

#include <QDir>

#include <windows.h>

struct ProcessTree::State {
    HANDLE job = nullptr;
    HANDLE process = nullptr;

    ~State()
    {
        if (process)
            CloseHandle(process);
        if (job)
            CloseHandle(job);
    }
};

ProcessTree::ProcessTree()
    : state(std::make_unique<State>())
{
}

ProcessTree::~ProcessTree() = default;

QString ProcessTree::start(const QString& program)
{
    // QProcess cannot put a program into a job before it runs, and a program that runs first
    // may have started its copy already. So: created suspended, put into the job, resumed. The
    // job does not end its processes when the launcher goes: they are the user's.
    state->job = CreateJobObjectW(nullptr, nullptr);
    if (!state->job)
        return qt_error_string(int(GetLastError()));

    const std::wstring path = QDir::toNativeSeparators(program).toStdWString();
    std::wstring command_line = L"\"" + path + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // Output and input go where the launcher's go, as QProcess's forwarded channels do.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    const ProcessStartGuard guard;
    PROCESS_INFORMATION created{};
    if (!CreateProcessW(path.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                        CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &startup,
                        &created))
        return qt_error_string(int(GetLastError()));
    state->process = created.hProcess;
    // A thread that cannot be resumed would leave the program suspended and the wait endless.
    if (!AssignProcessToJobObject(state->job, created.hProcess) ||
        ResumeThread(created.hThread) == DWORD(-1)) {
        const QString reason = qt_error_string(int(GetLastError()));
        TerminateProcess(created.hProcess, 1);
        CloseHandle(created.hThread);
        return reason;
    }
    CloseHandle(created.hThread);
    return {};
}

ProcessTree::Exit ProcessTree::wait_for_exit()
{
    WaitForSingleObject(state->process, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(state->process, &code);
    // As QProcess reads it: codes with the top bit set are exceptions and forced ends.
    return {static_cast<int>(code) < 0, static_cast<int>(code)};
}

bool ProcessTree::has_running_processes() const
{
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
    if (!state->job || !QueryInformationJobObject(state->job, JobObjectBasicAccountingInformation,
                                                  &accounting, sizeof accounting, nullptr))
        return false;
    return accounting.ActiveProcesses > 0;
}
