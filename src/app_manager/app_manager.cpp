#include "app_manager/app_manager.h"

#include "app_manager/install_path_order.h"
#include "app_manager/version_order.h"
#include "core/launcher_error.h"
#include "core/log.h"
#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

const QLatin1String install_root_name("Brixtane");
const QLatin1String probe_file_name("temp_write_test.tmp");
const QLatin1String version_file_name("version.txt");

QString absolute_clean_path(const QString& path) {
    return QDir::cleanPath(QDir(QDir::fromNativeSeparators(path)).absolutePath());
}

QString child_path(const QString& folder, const QString& name) {
    return folder + QLatin1Char('/') + name;
}

// Creates the root and a file in it, then removes the file again.
bool can_write_into(const QString& root) {
    if (!QDir().mkpath(root))
        return false;
    QFile probe(child_path(root, probe_file_name));
    // Append, so an existing probe file is only touched, not emptied.
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    probe.close();
    return probe.remove();
}

std::optional<QString> read_installed_version(const QString& install_folder) {
    QFile file(child_path(install_folder, version_file_name));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    std::optional<QString> text = platform::decode_local_text(bytes);
    if (!text)
        return std::nullopt;
    text->replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text->replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text->trimmed();
}

} // namespace

AppManager::AppManager(LauncherSettings settings)
    : settings(std::move(settings)) {
    writable_install_path_value = _get_writable_install_path();
    log_line(QStringLiteral("Primary installation path: %1")
                 .arg(platform::native_path(writable_install_path_value)));
    search_paths_value = _get_search_paths();
}

QString AppManager::program_files_root() {
    // A variable that is set but empty is treated as unset rather than as the working
    // directory, which would put installs wherever the launcher happened to be started.
    QString base = qEnvironmentVariable("ProgramFiles(x86)");
    if (base.isEmpty())
        base = platform::program_files_default();
    return absolute_clean_path(child_path(base, install_root_name));
}

QString AppManager::per_user_root() {
    const QString home = platform::home_directory();
    if (home.isEmpty())
        return {};
    return absolute_clean_path(
        child_path(child_path(child_path(home, QLatin1String("AppData")), QLatin1String("Local")),
                   install_root_name));
}

QString AppManager::_get_writable_install_path() const {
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

std::vector<QString> AppManager::_get_search_paths() const {
    std::vector<QString> paths;
    for (const QString& candidate :
         {writable_install_path_value, program_files_root(), per_user_root()}) {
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

std::optional<QString> AppManager::_find_existing_install(const AppInfo& app_info) const {
    if (!app_info.has_valid_names())
        return std::nullopt;
    for (const QString& root : search_paths_value) {
        const QString install_folder = child_path(root, app_info.install_dir_name);
        if (QFileInfo::exists(child_path(install_folder, app_info.executable_name)))
            return install_folder;
    }
    return std::nullopt;
}

AppStatus AppManager::get_app_status(const AppInfo& app_info) const {
    const std::optional<QString> install_folder = _find_existing_install(app_info);
    if (!install_folder)
        return {QString::fromLatin1(STATUS_NOT_INSTALLED), std::nullopt};

    const std::optional<QString> local_version = read_installed_version(*install_folder);
    if (!local_version)
        return {QString::fromLatin1(STATUS_UPDATE_RECOMMENDED), QStringLiteral("Unknown")};

    const QString remote_version = app_info.latest_version.value_or(QString());
    if (!remote_version.isEmpty() && compare_versions(remote_version, *local_version) > 0)
        return {QString::fromLatin1(STATUS_UPDATE_AVAILABLE), local_version};
    return {QString::fromLatin1(STATUS_INSTALLED), local_version};
}

void AppManager::download_and_install(const AppInfo&, const std::function<void(int)>&) const {
    throw LauncherError(QStringLiteral("Installing is not available yet."));
}

void AppManager::launch_app(const AppInfo&) const {
    throw LauncherError(QStringLiteral("Launching is not available yet."));
}

void AppManager::uninstall_app(const AppInfo&) const {
    throw LauncherError(QStringLiteral("Uninstalling is not available yet."));
}
