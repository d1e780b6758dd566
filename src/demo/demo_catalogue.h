#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QUrl>

#include <vector>

// Where a sample application sits on disk when the demo starts.
enum class DemoPlacement {
    none,          // not installed
    program_files, // in the Program Files root
    per_user,      // in the per-user root under AppData
};

// What the fake Google Drive serves as the application's installer.
enum class DemoInstaller {
    none,    // the catalogue entry has no Google Drive link
    working, // installs the application
    failing, // installs nothing and exits with a non-zero status
    large,   // installs the application after a download of a few seconds
};

enum class DemoIconShape { circle, rounded_square, diamond, hexagon };

// One sample application of the demo's catalogue.
struct DemoApp {
    QString id;
    QString title;
    QString description;
    QString install_dir_name;
    QString executable_name;
    // Empty: the entry has no `latest_version`.
    QString latest_version;
    DemoPlacement placement = DemoPlacement::none;
    // Written to "version.txt" when placed at start; empty: no "version.txt".
    QString installed_version;
    DemoInstaller installer = DemoInstaller::working;
    QChar icon_letter;
    QColor icon_color;
    DemoIconShape icon_shape = DemoIconShape::circle;

    // The version its installer installs: the published one, else the one found on disk.
    QString installer_version() const;
    // The identifier of its installer on the fake Google Drive.
    QString drive_file_id() const;
    QString icon_path() const;
};

// The sample applications, one of each install state, in catalogue order.
const std::vector<DemoApp>& demo_apps();

// The catalogue document for `apps`. `other_download_base` is where the entry without a
// Google Drive link points instead; it is never asked.
QByteArray demo_catalogue_json(const std::vector<DemoApp>& apps, const QUrl& other_download_base);
