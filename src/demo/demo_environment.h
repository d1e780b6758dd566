#pragma once

#include "app_manager/launcher_settings.h"
#include "demo/demo_catalogue.h"
#include "support_servers/distribution_server.h"
#include "support_servers/fake_drive_service.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <optional>
#include <vector>

// Everything the demo launcher talks to, inside this process and one temporary folder: a
// distribution server with the sample catalogue and its icons, a fake Google Drive with the
// sample installers, both on 127.0.0.1 with a certificate authority made for this run, and the
// install roots and home folder, which this process's environment points into the folder
// (restored when the environment ends).
// Create it before the launcher window, so that the installation manager finds those roots.
class DemoEnvironment {
public:
    // Throws std::runtime_error when the folder or its contents cannot be made.
    explicit DemoEnvironment(std::vector<DemoApp> apps = demo_apps());
    ~DemoEnvironment();
    DemoEnvironment(const DemoEnvironment&) = delete;
    DemoEnvironment& operator=(const DemoEnvironment&) = delete;

    // Settings that send the launcher to this environment's servers.
    LauncherSettings settings() const;

    // Ends the processes this program started that still run (in the demo program, its
    // sample installers and uninstallers), so that they cannot write into the folder again,
    // then removes the folder. For the ways out on which no destructor runs; the destructor
    // removes the folder as well.
    void clean_up();

    const std::vector<DemoApp>& apps() const { return sample_apps; }
    // The one folder that holds everything the demo writes.
    QString folder_path() const;
    QString program_files_root() const;
    QString per_user_root() const;
    QString home_path() const;
    QString downloads_path() const;

    DistributionServer& distribution_server() { return distribution; }
    FakeDriveService& drive_service() { return drive; }

private:
    void _set_environment();
    void _set_variable(const char* name, const QByteArray& value);
    void _place_installed_apps() const;
    void _publish();

    struct SavedVariable {
        const char* name;
        std::optional<QByteArray> value;
    };

    std::vector<DemoApp> sample_apps;
    QTemporaryDir folder;
    std::vector<SavedVariable> saved_environment;
    DistributionServer distribution;
    // Speaks TLS with the distribution server's authority: the launcher trusts that one alone.
    FakeDriveService drive;
};
