#include "platform/process_tree.h"

#include "platform/desktop_window.h"
#include "platform/platform.h"
#include "platform/process_start_guard.h"

#include <QDir>

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include <atomic>

namespace {

// Not in every SDK's headers.
constexpr DWORD ERROR_NEEDS_ELEVATION = 740;

std::atomic<quintptr> prompt_owner{0};

DWORD refusal(const std::function<unsigned long(const QString&)>& refuse, const QString& program)
{
    return refuse ? DWORD(refuse(program)) : DWORD(ERROR_SUCCESS);
}

ProcessTree::StartFailure failure(DWORD error)
{
    return {qt_error_string(int(error)), error == ERROR_CANCELLED};
}

} // namespace

struct ProcessTree::State {
    StartRefusals refusals;
    HANDLE job = nullptr;
    HANDLE process = nullptr;
    bool elevated = false;

    ~State()
    {
        if (process)
            CloseHandle(process);
        if (job)
            CloseHandle(job);
    }

    // Created suspended, put into the job, resumed: QProcess cannot put a program into a job
    // before it runs, and a program that runs first may have started its copy already. The job
    // does not end its processes when the launcher goes: they are the user's. Neither a handle
    // nor CREATE_NO_WINDOW is passed on, so a console program gets a console of its own.
    DWORD start_directly(const std::wstring& path)
    {
        if (const DWORD refused = refusal(refusals.direct, QString::fromStdWString(path)))
            return refused;
        std::wstring command_line = L"\"" + path + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION created{};
        // A launcher that writes to the console it was started from keeps it to itself.
        const DWORD console = platform::uses_parent_console() ? CREATE_NEW_CONSOLE : 0;
        if (!CreateProcessW(path.c_str(), command_line.data(), nullptr, nullptr, FALSE,
                            CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT | console, nullptr,
                            nullptr, &startup, &created))
            return GetLastError();
        process = created.hProcess;
        // A thread that cannot be resumed would leave the program suspended and the wait
        // endless.
        DWORD error = ERROR_SUCCESS;
        if (!AssignProcessToJobObject(job, created.hProcess) ||
            ResumeThread(created.hThread) == DWORD(-1)) {
            error = GetLastError();
            TerminateProcess(created.hProcess, 1);
        } else {
            platform::allow_foreground(created.dwProcessId);
        }
        CloseHandle(created.hThread);
        return error;
    }

    // The way Windows starts a program that needs administrator rights: through the consent
    // prompt. Such a process cannot join a job the launcher made.
    DWORD start_elevated(const std::wstring& path)
    {
        if (const DWORD refused = refusal(refusals.elevated, QString::fromStdWString(path)))
            return refused;
        // The shell may hand the start to COM objects on this thread.
        const HRESULT com =
            CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        SHELLEXECUTEINFOW execute{};
        execute.cbSize = sizeof execute;
        execute.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
        // NOLINTNEXTLINE(performance-no-int-to-ptr): a WId is the window's HWND as a number.
        execute.hwnd = reinterpret_cast<HWND>(prompt_owner.load());
        execute.lpVerb = L"runas";
        execute.lpFile = path.c_str();
        execute.nShow = SW_SHOWNORMAL;
        const bool started = ShellExecuteExW(&execute);
        const DWORD error = started ? DWORD(ERROR_SUCCESS) : GetLastError();
        if (SUCCEEDED(com))
            CoUninitialize();
        if (error != ERROR_SUCCESS)
            return error;
        if (!execute.hProcess)
            return ERROR_INVALID_HANDLE;
        process = execute.hProcess;
        elevated = true;
        platform::allow_foreground(GetProcessId(process));
        return ERROR_SUCCESS;
    }
};

void ProcessTree::set_prompt_owner(quintptr native_window)
{
    prompt_owner = native_window;
}

ProcessTree::ProcessTree(StartRefusals refusals)
    : state(std::make_unique<State>())
{
    state->refusals = std::move(refusals);
}

ProcessTree::~ProcessTree() = default;

std::optional<ProcessTree::StartFailure> ProcessTree::start(const QString& program)
{
    state->job = CreateJobObjectW(nullptr, nullptr);
    if (!state->job)
        return failure(GetLastError());
    const std::wstring path = QDir::toNativeSeparators(program).toStdWString();
    DWORD error = ERROR_SUCCESS;
    {
        const ProcessStartGuard guard;
        error = state->start_directly(path);
    }
    // The consent prompt may stay up for long, and leaves no suspended process behind.
    if (error == ERROR_NEEDS_ELEVATION)
        error = state->start_elevated(path);
    if (error != ERROR_SUCCESS)
        return failure(error);
    return std::nullopt;
}

ProcessTree::Exit ProcessTree::wait_for_exit()
{
    DWORD code = 0;
    if (WaitForSingleObject(state->process, INFINITE) == WAIT_FAILED ||
        !GetExitCodeProcess(state->process, &code)) {
        Exit failed;
        failed.failure = qt_error_string(int(GetLastError()));
        return failed;
    }
    // As QProcess reads it: codes with the top bit set are exceptions and forced ends.
    Exit finished;
    finished.crashed = static_cast<int>(code) < 0;
    finished.exit_code = static_cast<int>(code);
    return finished;
}

bool ProcessTree::has_running_processes() const
{
    if (state->elevated)
        return true;
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
    if (!state->job || !QueryInformationJobObject(state->job, JobObjectBasicAccountingInformation,
                                                  &accounting, sizeof accounting, nullptr))
        return false;
    return accounting.ActiveProcesses > 0;
}
