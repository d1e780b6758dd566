#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <chrono>

inline constexpr char REMOTE_CONFIG_URL[] = "https://downloads.brixtane.com/apps_remote.json";
inline constexpr char BASE_ICON_URL[] = "https://downloads.brixtane.com/";
inline constexpr char GOOGLE_DRIVE_HOST[] = "drive.google.com";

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
    // Icon requests in flight at once during start-up.
    int max_icon_requests = 8;
    DriveSettings drive;
    // How long an uninstall waits for an uninstaller that hands its work to a copy of itself.
    std::chrono::milliseconds uninstall_wait{30000};
    std::chrono::milliseconds uninstall_poll_interval{250};
};
