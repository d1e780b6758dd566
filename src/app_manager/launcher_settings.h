#pragma once

#include "catalogue/catalogue_rules.h"
#include "drive/drive_settings.h"
#include "net/transfer_limits.h"
#include "platform/start_refusals.h"

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>
#include <QtGlobal>

#include <chrono>

inline constexpr char REMOTE_CONFIG_URL[] = "https://downloads.brixtane.com/apps_remote.json";
inline constexpr char BASE_ICON_URL[] = "https://downloads.brixtane.com/";
// A version is a short text: a larger "version.txt" counts as unreadable.
inline constexpr qint64 MAX_VERSION_FILE_SIZE = 4096;

// Everything the launcher reads from outside, compiled in. Tests and the demo pass their own
// local addresses and certificate authority; the shipped program uses the defaults only.
struct LauncherSettings {
    QUrl remote_config_url = QUrl(QString::fromLatin1(REMOTE_CONFIG_URL));
    QString base_icon_url = QString::fromLatin1(BASE_ICON_URL);
    // Trusted in addition to the system's authorities, never instead of them.
    QList<QSslCertificate> extra_ca_certificates;
    std::chrono::milliseconds catalogue_timeout{10000};
    std::chrono::milliseconds icon_timeout{5000};
    // Whole answers, kept in memory: a catalogue of a thousand entries is well under 1 MiB and
    // arrives in seconds; an icon is a few kilobytes.
    std::chrono::milliseconds catalogue_deadline{60000};
    std::chrono::milliseconds icon_deadline{15000};
    qint64 max_catalogue_size = qint64(8) * 1024 * 1024;
    qint64 max_icon_size = qint64(2) * 1024 * 1024;
    // Icon requests in flight at once during start-up, each on a connection of its own: a
    // catalogue of 30 entries asks for all its icons in one round trip.
    int max_icon_requests = 32;
    // All icons together, counted from the catalogue's arrival: the window never waits longer
    // for them, however many entries and however slow the server.
    std::chrono::milliseconds icon_budget{60000};
    CatalogueRules catalogue;
    qint64 max_version_file_size = MAX_VERSION_FILE_SIZE;
    DriveSettings drive;
    // After "unins000.exe" has exited, an uninstall waits while the processes it started run
    // and the program is still there. This is only a safety limit: the user may take long in
    // the uninstaller's dialog.
    std::chrono::milliseconds uninstall_wait{10 * 60 * 1000};
    std::chrono::milliseconds uninstall_poll_interval{250};
    // Refusals tests stand in for when installers and uninstallers start; none by default.
    StartRefusals start_refusals;

    TransferLimits catalogue_limits() const
    {
        return {catalogue_timeout, catalogue_deadline, max_catalogue_size, 0, {}};
    }
    TransferLimits icon_limits() const
    {
        return {icon_timeout, icon_deadline, max_icon_size, 0, {}};
    }
};
