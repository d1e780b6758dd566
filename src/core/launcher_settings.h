#pragma once

#include "catalogue/catalogue_rules.h"
#include "platform/start_refusals.h"

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>
#include <QtGlobal>

#include <chrono>

inline constexpr char REMOTE_CONFIG_URL[] = "https://downloads.brixtane.com/apps_remote.json";
inline constexpr char BASE_ICON_URL[] = "https://downloads.brixtane.com/";
inline constexpr char GOOGLE_DRIVE_HOST[] = "drive.google.com";
// A version is a short text: a larger "version.txt" counts as unreadable.
inline constexpr qint64 MAX_VERSION_FILE_SIZE = 4096;

// What one transfer may cost before it is given up; a zero turns a limit off.
struct TransferLimits {
    // The longest wait for data: for the first byte (connecting included) and between pieces.
    std::chrono::milliseconds data_timeout{0};
    // The whole answer, from the request to its last byte.
    std::chrono::milliseconds deadline{0};
    // Bytes of body kept in memory.
    qint64 max_body_size = 0;
    // The slowest average speed, in bytes a second over speed_window, that is still moving.
    qint64 min_speed = 0;
    std::chrono::milliseconds speed_window{0};
};

// Where the Drive downloader sends its requests and how patiently it waits.
struct DriveSettings {
    // Text a catalogue link must contain to count as a Google Drive link.
    QString host = QString::fromLatin1(GOOGLE_DRIVE_HOST);
    // The host that serves the file bytes; the host written in a link is never asked.
    QUrl download_base = QUrl(QStringLiteral("https://drive.usercontent.google.com/download"));
    std::chrono::milliseconds data_timeout{30000};
    std::chrono::milliseconds retry_backoff{2000};
    int max_retries = 3;
    int max_resumes = 5;
    int max_redirects = 10;
    // An installer may be large and slow, but one that stays under 1 KiB/s for a minute has
    // stalled.
    qint64 min_speed = 1024;
    std::chrono::milliseconds speed_window{60000};
    // The most a download may bring, announced or not, so that a hostile answer cannot fill the
    // disk. An announced length past it, or past the free space, is refused before writing.
    qint64 max_file_size = 16LL * 1024 * 1024 * 1024;
};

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
    qint64 max_catalogue_size = 8 * 1024 * 1024;
    qint64 max_icon_size = 2 * 1024 * 1024;
    // Icon requests in flight at once during start-up, each on a connection of its own: a
    // catalogue of 30 entries asks for all its icons in one round trip.
    int max_icon_requests = 32;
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
