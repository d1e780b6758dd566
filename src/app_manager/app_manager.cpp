#include "app_manager/app_manager.h"

#include "app_manager/install_path_order.h"
#include "app_manager/version_order.h"
#include "catalogue/catalogue_rules.h"
#include "core/display_text.h"
#include "core/launcher_error.h"
#include "core/log.h"
#include "platform/platform.h"
#include "platform/process_tree.h"

#include "catalogue/file_name_rules.h"
#include "drive/google_drive_downloader.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringConverter>
#include <QThread>

#include <algorithm>

namespace {

const QLatin1String INSTALL_ROOT_NAME("Brixtane");
const QLatin1String PROBE_FILE_NAME("temp_write_test.tmp");
const QLatin1String VERSION_FILE_NAME("version.txt");
const QLatin1String UNINSTALLER_NAME("unins000.exe");
constexpr qint64 MINIMUM_INSTALLER_SIZE = 1000;

QString absolute_clean_path(const QString& path)
{
    return QDir::cleanPath(QDir(QDir::fromNativeSeparators(path)).absolutePath());
}

QString child_path(const QString& folder, const QString& name)
{
    return folder + QLatin1Char('/') + name;
}

// Creates the root and a file in it, then removes the file again.
bool can_write_into(const QString& root)
{
    if (!QDir().mkpath(root))
        return false;
    QFile probe(child_path(root, PROBE_FILE_NAME));
    // Append, so an existing probe file is only touched, not emptied.
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    probe.close();
    return probe.remove();
}

// Windows tools mark the encoding they write a text file in: Windows PowerShell 5.1 writes
// UTF-16 LE with a byte-order mark, many editors UTF-8 with one. A marked file is read in its
// encoding, without the mark; any other file is local text.
std::optional<QString> decode_version_text(const QByteArray& bytes)
{
    const std::optional<QStringConverter::Encoding> marked =
        QStringConverter::encodingForData(bytes);
    if (marked != QStringConverter::Utf8 && marked != QStringConverter::Utf16LE &&
        marked != QStringConverter::Utf16BE)
        return platform::decode_local_text(bytes);
    // A UTF-16 file cut inside a character is as broken as an undecodable one.
    if (marked != QStringConverter::Utf8 && bytes.size() % 2 != 0)
        return std::nullopt;
    QStringDecoder decoder(*marked, QStringConverter::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// A version is a short text: a "version.txt" that is not a small regular file is unreadable,
// so a FIFO, a device or a huge file never holds up the UI thread.
std::optional<QString> read_installed_version(const QString& install_folder, qint64 max_size)
{
    const std::optional<QByteArray> bytes =
        platform::read_small_file(child_path(install_folder, VERSION_FILE_NAME), max_size);
    if (!bytes)
        return std::nullopt;
    std::optional<QString> text = decode_version_text(*bytes);
    if (!text)
        return std::nullopt;
    text->replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text->replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text->trimmed();
}

// The first object's `url` that holds the Drive host text; later links are never tried.
std::optional<QString> first_drive_link(const AppInfo& app_info, const QString& drive_host)
{
    for (const QString& url : app_info.download_urls) {
        if (url.contains(drive_host, Qt::CaseSensitive))
            return url;
    }
    return std::nullopt;
}

bool is_sha256_text(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    return pattern.match(text).hasMatch();
}

void verify_checksum(const QString& path, const QString& expected)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw LauncherError(file.errorString());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        throw LauncherError(file.errorString());
    if (QString::fromLatin1(hash.result().toHex()).compare(expected, Qt::CaseInsensitive) != 0)
        throw LauncherError(QStringLiteral(
            "Download failed. The downloaded file does not match its published checksum."));
}

// Starts a program directly from its path, with no arguments, in the launcher's own working
// directory and environment, and waits for it however long it takes. `role` names the program
// in the message for a consent prompt the user declined.
ProcessTree::Exit run_and_wait(ProcessTree& run, const QString& program, const QString& role)
{
    if (const std::optional<ProcessTree::StartFailure> failure = run.start(program)) {
        if (failure->elevation_declined)
            throw LauncherError(
                QStringLiteral("The %1 needs administrator rights, and they were not granted.")
                    .arg(role));
        throw LauncherError(failure->reason);
    }
    ProcessTree::Exit finished = run.wait_for_exit();
    if (!finished.failure.isEmpty())
        throw LauncherError(finished.failure);
    return finished;
}

void run_installer(const QString& installer_path, const StartRefusals& refusals)
{
    ProcessTree run(refusals);
    const ProcessTree::Exit finished =
        run_and_wait(run, installer_path, QStringLiteral("installer"));
    const QString shown = platform::native_path(installer_path);
    if (finished.crashed)
        throw LauncherError(QStringLiteral("The installer %1 crashed or was killed.").arg(shown));
    if (finished.exit_code != 0)
        throw LauncherError(QStringLiteral("The installer %1 exited with status %2.")
                                .arg(shown, QString::number(finished.exit_code)));
}

// A virus scanner may hold a program that has just run for a moment, and Windows refuses to
// delete a file that is open: a deletion that fails is tried again for this long.
constexpr std::chrono::milliseconds INSTALLER_REMOVAL_PATIENCE{2000};
constexpr std::chrono::milliseconds INSTALLER_REMOVAL_PAUSE{100};

void remove_installer(const QString& installer_path)
{
    QFile installer(installer_path);
    const QDeadlineTimer deadline(INSTALLER_REMOVAL_PATIENCE);
    while (installer.exists() && !installer.remove()) {
        if (deadline.hasExpired())
            throw LauncherError(installer.errorString());
        QThread::msleep(static_cast<unsigned long>(INSTALLER_REMOVAL_PAUSE.count()));
    }
}

} // namespace

AppManager::AppManager(LauncherSettings launcher_settings)
    : settings(std::move(launcher_settings))
    , writable_install_path(_get_writable_install_path())
    , search_paths(_get_search_paths())
{
    log_line(QStringLiteral("Primary installation path: %1")
                 .arg(platform::native_path(writable_install_path)));
}

QString AppManager::program_files_root()
{
    // A variable that is set but empty is treated as unset rather than as the working
    // directory, which would put installs wherever the launcher happened to be started.
    QString base = qEnvironmentVariable("ProgramFiles(x86)");
    if (base.isEmpty())
        base = platform::program_files_default();
    return absolute_clean_path(child_path(base, INSTALL_ROOT_NAME));
}

QString AppManager::per_user_root()
{
    const QString home = platform::home_directory();
    if (home.isEmpty())
        return {};
    return absolute_clean_path(
        child_path(child_path(child_path(home, QLatin1String("AppData")), QLatin1String("Local")),
                   INSTALL_ROOT_NAME));
}

QString AppManager::_get_writable_install_path() const
{
    const QString program_files = program_files_root();
    if (can_write_into(program_files))
        return program_files;

    const QString per_user = per_user_root();
    if (per_user.isEmpty()) {
        log_line(QStringLiteral(
            "Program Files not writable, and no home directory is known for AppData."));
        return program_files;
    }
    log_line(QStringLiteral("Program Files not writable, using AppData for new installs."));
    // A per-user root that cannot be created stays the choice: installers put applications
    // where they like, and the status of each entry is read from disk all the same.
    if (!QDir().mkpath(per_user))
        log_line(
            QStringLiteral("Could not create the folder %1.").arg(platform::native_path(per_user)));
    return per_user;
}

std::vector<QString> AppManager::_get_search_paths() const
{
    std::vector<QString> paths;
    for (const QString& candidate :
         {writable_install_path, program_files_root(), per_user_root()}) {
        if (candidate.isEmpty())
            continue;
        const bool known = std::any_of(paths.begin(), paths.end(), [&](const QString& path) {
            return compare_install_paths(path, candidate) == 0;
        });
        if (!known)
            paths.push_back(candidate);
    }
    std::stable_sort(paths.begin(), paths.end(), [](const QString& left, const QString& right) {
        return compare_install_paths(left, right) < 0;
    });
    return paths;
}

std::optional<QString> AppManager::_find_existing_install(const AppInfo& app_info) const
{
    if (!app_info.has_valid_names())
        return std::nullopt;
    for (const QString& root : search_paths) {
        const QString install_folder = child_path(root, app_info.install_dir_name);
        if (QFileInfo::exists(child_path(install_folder, app_info.executable_name)))
            return install_folder;
    }
    return std::nullopt;
}

AppStatus AppManager::get_app_status(const AppInfo& app_info) const
{
    const std::optional<QString> install_folder = _find_existing_install(app_info);
    if (!install_folder)
        return {QString::fromLatin1(STATUS_NOT_INSTALLED), std::nullopt};

    const std::optional<QString> local_version =
        read_installed_version(*install_folder, settings.max_version_file_size);
    if (!local_version)
        return {QString::fromLatin1(STATUS_UPDATE_RECOMMENDED), QStringLiteral("Unknown")};

    const QString remote_version = app_info.latest_version.value_or(QString());
    if (!remote_version.isEmpty() && compare_versions(remote_version, *local_version) > 0)
        return {QString::fromLatin1(STATUS_UPDATE_AVAILABLE), local_version};
    return {QString::fromLatin1(STATUS_INSTALLED), local_version};
}

void AppManager::download_and_install(const AppInfo& app_info,
                                      const std::function<void(int)>& progress_callback) const
{
    const std::optional<QString> url = first_drive_link(app_info, settings.drive.host);
    if (!url)
        throw LauncherError(
            QStringLiteral("No Google Drive download link found for %1.").arg(app_info.title));
    if (!app_info.id || !is_plain_file_name_part(*app_info.id))
        throw LauncherError(
            QStringLiteral("Cannot install %1: its catalogue entry has no valid id.")
                .arg(app_info.title));
    if (!app_info.has_valid_names())
        throw LauncherError(
            QStringLiteral(
                "Cannot install %1: its catalogue entry names an invalid folder or program.")
                .arg(app_info.title));
    if (app_info.sha256 && !is_sha256_text(*app_info.sha256))
        throw LauncherError(
            QStringLiteral("Cannot install %1: its catalogue entry has an invalid sha256.")
                .arg(app_info.title));
    const QString downloads = platform::downloads_directory();
    if (downloads.isEmpty())
        throw LauncherError(
            QStringLiteral("Cannot install %1: no home directory is known to download it into.")
                .arg(app_info.title));
    const QString installer_path =
        absolute_clean_path(child_path(downloads, *app_info.id + QStringLiteral("_setup.exe")));

    // A file of the user's that is already there when the download fails is not ours to remove;
    // once the downloader has returned, whatever is at the path came from it.
    const bool path_was_free = !QFileInfo::exists(installer_path);
    bool downloaded = false;
    try {
        progress_callback(5);
        log_line(QStringLiteral("Downloading from: %1").arg(quoted_detail(*url)));
        GoogleDriveDownloader(settings.drive, settings.extra_ca_certificates)
            .download(*url, installer_path);
        downloaded = true;

        const QFileInfo installer(installer_path);
        if (!installer.isFile() || installer.size() < MINIMUM_INSTALLER_SIZE)
            throw LauncherError(
                QStringLiteral("Download failed. The downloaded file is missing or empty."));
        if (app_info.sha256)
            verify_checksum(installer_path, *app_info.sha256);
        progress_callback(50);
        if (const QString error = platform::make_owner_executable(installer_path); !error.isEmpty())
            throw LauncherError(error);
        run_installer(installer_path, settings.start_refusals);
        progress_callback(100);
    } catch (...) {
        if (downloaded || path_was_free)
            remove_installer(installer_path);
        throw;
    }
    remove_installer(installer_path);
}

void AppManager::launch_app(const AppInfo& app_info) const
{
    const std::optional<QString> install_folder = _find_existing_install(app_info);
    if (!install_folder)
        throw LauncherError(
            QStringLiteral("Could not find installation for %1").arg(app_info.title));
    QProcess process;
    process.setProgram(child_path(*install_folder, app_info.executable_name));
    process.setArguments({});
    process.setWorkingDirectory(*install_folder);
    if (!process.startDetached())
        throw LauncherError(process.errorString());
}

void AppManager::uninstall_app(const AppInfo& app_info) const
{
    const std::optional<QString> install_folder = _find_existing_install(app_info);
    if (!install_folder || !QFileInfo(*install_folder).isDir())
        throw LauncherError(
            QStringLiteral("Installation directory for %1 not found.").arg(app_info.title));
    const QString uninstaller = child_path(*install_folder, UNINSTALLER_NAME);
    if (!QFileInfo::exists(uninstaller))
        throw LauncherError(QStringLiteral("Official uninstaller (unins000.exe) not found for %1.")
                                .arg(app_info.title));

    log_line(QStringLiteral("Running official uninstaller at: %1")
                 .arg(platform::native_path(uninstaller)));
    ProcessTree run(settings.start_refusals);
    const ProcessTree::Exit finished =
        run_and_wait(run, uninstaller, QStringLiteral("uninstaller"));
    log_line(QStringLiteral("Uninstaller finished with exit code: %1").arg(finished.exit_code));

    // The usual uninstaller copies itself elsewhere, starts the copy and exits at once, so the
    // removal may still be going on; one the user cancelled has left nothing running. Its work
    // is over when the program is gone or nothing it started runs any more. The user may sit in
    // its dialog for long, so the limit is only a safety net.
    const QString program = child_path(*install_folder, app_info.executable_name);
    const QDeadlineTimer deadline(settings.uninstall_wait);
    while (QFileInfo::exists(program) && run.has_running_processes() && !deadline.hasExpired())
        QThread::msleep(static_cast<unsigned long>(
            std::max<qint64>(0, std::min<qint64>(settings.uninstall_poll_interval.count(),
                                                 deadline.remainingTime()))));
}
