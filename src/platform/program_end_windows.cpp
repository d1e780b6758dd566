#include "platform/program_end.h"

#include <windows.h>

#include <tlhelp32.h>

#include <vector>

namespace {

// How long the processes that were ended may take to be gone.
constexpr DWORD END_WAIT_MS = 2000;

ULONGLONG creation_time(HANDLE process)
{
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user))
        return 0;
    return (ULONGLONG(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

// Windows gives a console program a console host process of its own, listed as its child;
// ending that host ends the program too.
bool is_console_host(const wchar_t* executable)
{
    return CompareStringOrdinal(executable, -1, L"conhost.exe", -1, TRUE) == CSTR_EQUAL;
}

} // namespace

namespace program_end {

// NOLINTNEXTLINE(performance-unnecessary-value-param): the POSIX half keeps it; none here.
void on_request(std::function<void(int status)>) {}

void end_child_processes()
{
    const DWORD self = GetCurrentProcessId();
    const ULONGLONG self_created = creation_time(GetCurrentProcess());
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return;
    std::vector<HANDLE> ended;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ParentProcessID != self || is_console_host(entry.szExeFile))
            continue;
        HANDLE process =
            OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE,
                        entry.th32ProcessID);
        if (!process)
            continue;
        // A parent id can be a dead parent's, reused by this program: a child is younger.
        if (creation_time(process) >= self_created && TerminateProcess(process, 1))
            ended.push_back(process);
        else
            CloseHandle(process);
    }
    CloseHandle(snapshot);
    for (HANDLE process : ended) {
        WaitForSingleObject(process, END_WAIT_MS);
        CloseHandle(process);
    }
}

bool process_running(qint64 id)
{
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
    // A process of another user, or a protected one, exists all the same, as EPERM says on
    // POSIX systems.
    if (!process)
        return GetLastError() == ERROR_ACCESS_DENIED;
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

} // namespace program_end
