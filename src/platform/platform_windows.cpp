#include "platform/platform.h"

#include <QDir>
#include <QRegularExpression>
#include <QtGlobal>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <winsock2.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <cstdio>
#include <string>

namespace platform {

namespace {

bool parent_console = false;

bool has_no_handle(DWORD which)
{
    const HANDLE handle = GetStdHandle(which);
    return handle == nullptr || handle == INVALID_HANDLE_VALUE;
}

// A program started from cmd or PowerShell with its output redirected has it already; one
// started from Explorer has no console to attach to.
void write_to_parent_console()
{
    const bool no_output = has_no_handle(STD_OUTPUT_HANDLE);
    const bool no_errors = has_no_handle(STD_ERROR_HANDLE);
    if (!no_output && !no_errors)
        return;
    // Refused as well when the program has the console already, with no handles to it.
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED)
        return;
    parent_console = true;
    FILE* reopened = nullptr;
    if (no_output)
        freopen_s(&reopened, "CONOUT$", "w", stdout);
    if (no_errors)
        freopen_s(&reopened, "CONOUT$", "w", stderr);
}

} // namespace

bool is_refused_connection(long socket_error)
{
    return socket_error == WSAECONNREFUSED;
}

bool uses_parent_console()
{
    return parent_console;
}

void set_up_process()
{
    write_to_parent_console();
    // Qt keeps each thread's stack for JIT-compiled patterns in a C++ thread_local. With MinGW's
    // emulated TLS, a thread's thread_local storage is freed before its thread_local destructors
    // run, so that destructor reads freed memory when a thread that matched a pattern ends:
    // a crash or a double free; under Wine, the crash is swallowed at the thread's end and
    // leaves the threads library's key lock held, and the program hangs in its exit. Without
    // the JIT, Qt never touches that thread_local. Qt reads its setting once, when it compiles
    // its first pattern, so the variable is needed only for that moment.
    static const char* const name = "QT_ENABLE_REGEXP_JIT";
    const bool was_set = qEnvironmentVariableIsSet(name);
    const QByteArray previous = qgetenv(name);
    qputenv(name, "0");
    [[maybe_unused]] const bool compiled = QRegularExpression(QStringLiteral("x")).isValid();
    if (was_set)
        qputenv(name, previous);
    else
        qunsetenv(name);
}

QString home_directory()
{
    const QString from_environment = home_directory_from_environment();
    if (!from_environment.isEmpty())
        return from_environment;
    return {};
}

namespace {

// Where the known folder `id` is now, in Qt's form; empty when the system names none.
QString known_folder_path(REFKNOWNFOLDERID id)
{
    PWSTR path = nullptr;
    QString found;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path)))
        found = QDir::cleanPath(QDir::fromNativeSeparators(QString::fromWCharArray(path)));
    CoTaskMemFree(path);
    return found;
}

} // namespace

QString downloads_directory()
{
    const QString home = home_directory();
    if (home.isEmpty())
        return {};
    const QString in_home =
        QDir::cleanPath(QDir::fromNativeSeparators(home) + QStringLiteral("/Downloads"));
    // Where the user has not moved it, the folder stays the one in the home directory that the
    // environment names, as everything else the launcher finds there does.
    const QString known = known_folder_path(FOLDERID_Downloads);
    const QString profile = known_folder_path(FOLDERID_Profile);
    if (known.isEmpty() || profile.isEmpty() ||
        known.compare(profile + QStringLiteral("/Downloads"), Qt::CaseInsensitive) == 0)
        return in_home;
    return known;
}

QString program_files_default()
{
    return QStringLiteral("C:/Program Files (x86)");
}

namespace {

// `bytes` in the Windows code page `code_page`; no text when the system cannot convert them
// with `flags`.
std::optional<QString> decode_with_code_page(const QByteArray& bytes, UINT code_page, DWORD flags)
{
    if (bytes.isEmpty())
        return QString();
    const int size =
        MultiByteToWideChar(code_page, flags, bytes.constData(), int(bytes.size()), nullptr, 0);
    if (size <= 0)
        return std::nullopt;
    std::wstring wide(size_t(size), L'\0');
    MultiByteToWideChar(code_page, flags, bytes.constData(), int(bytes.size()), wide.data(), size);
    return QString::fromStdWString(wide);
}

} // namespace

std::optional<QString> decode_local_text(const QByteArray& bytes)
{
    // Qt's decoder for the ANSI code page never reports a byte sequence the code page does not
    // define; the system does when asked to.
    return decode_with_code_page(bytes, CP_ACP, MB_ERR_INVALID_CHARS);
}

std::optional<QString> decode_code_page(const QByteArray& bytes, const Charset& charset)
{
    // Qt for Windows is built without ICU, so its converters know only the Unicode forms and
    // Latin-1; the system's code pages decode the rest. Flags 0: bytes that do not fit become
    // the code page's default character, as Qt's converters put a replacement character.
    if (!bytes.isEmpty() && !IsValidCodePage(charset.code_page))
        return std::nullopt;
    return decode_with_code_page(bytes, charset.code_page, 0);
}

QString make_owner_executable(const QString&)
{
    return {};
}

std::optional<QByteArray> read_small_file(const QString& path, qint64 max_size)
{
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    // A folder cannot be opened without FILE_FLAG_BACKUP_SEMANTICS; opening a busy pipe fails
    // at once rather than waiting.
    const HANDLE file = CreateFileW(name.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    const struct Closer {
        HANDLE file;
        ~Closer() { CloseHandle(file); }
    } closer{file};
    // Pipes and character devices are no disk files, whatever name led to them.
    BY_HANDLE_FILE_INFORMATION information{};
    LARGE_INTEGER size{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        !GetFileSizeEx(file, &size) || size.QuadPart > max_size)
        return std::nullopt;

    // One byte more than allowed tells a file that grew since the check.
    QByteArray bytes(static_cast<qsizetype>(max_size + 1), Qt::Uninitialized);
    qint64 total = 0;
    while (total < bytes.size()) {
        DWORD got = 0;
        if (!ReadFile(file, bytes.data() + total, static_cast<DWORD>(bytes.size() - total), &got,
                      nullptr))
            return std::nullopt;
        if (got == 0)
            break;
        total += got;
    }
    if (total > max_size)
        return std::nullopt;
    bytes.truncate(static_cast<qsizetype>(total));
    return bytes;
}

} // namespace platform
