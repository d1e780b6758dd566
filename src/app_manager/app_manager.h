#pragma once

#include "app_manager/app_status.h"
#include "app_manager/launcher_settings.h"
#include "catalogue/app_info.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

// Decides where applications are looked for, tells their status from what is on disk, and
// installs, launches and uninstalls them. Read-only after construction, so any thread may
// call it; the operations report failure by throwing LauncherError.
//
// Paths it hands out use forward slashes; log lines and messages show them in the system's
// native form.
class AppManager {
public:
    // Chooses the install root (creating it) and writes the start-up log lines.
    explicit AppManager(LauncherSettings launcher_settings = {});

    // None as well for an entry whose folder or program name is not a plain file-name part.
    std::optional<QString> _find_existing_install(const AppInfo& app_info) const;
    AppStatus get_app_status(const AppInfo& app_info) const;

    void download_and_install(const AppInfo& app_info,
                              const std::function<void(int)>& progress_callback) const;
    void launch_app(const AppInfo& app_info) const;
    void uninstall_app(const AppInfo& app_info) const;

    // Both install roots as this process's environment gives them, absolute. The per-user
    // root is empty when no home directory is known.
    static QString program_files_root();
    static QString per_user_root();

private:
    QString _get_writable_install_path() const;
    std::vector<QString> _get_search_paths() const;

    LauncherSettings settings;

public:
    // Where new installs go, and every root that installs are looked for in, in search order.
    // Declared after `settings`, which they are worked out from.
    const QString writable_install_path;
    const std::vector<QString> search_paths;
};
