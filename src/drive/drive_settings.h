#pragma once

#include <QString>
#include <QUrl>
#include <QtGlobal>

#include <chrono>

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
    // An installer may be large and slow, but one that stays under 1 KiB/s for a minute has
    // stalled.
    qint64 min_speed = 1024;
    std::chrono::milliseconds speed_window{60000};
    // The most a download may bring, announced or not, so that a hostile answer cannot fill the
    // disk. An announced length past it, or past the free space, is refused before writing.
    qint64 max_file_size = 16LL * 1024 * 1024 * 1024;
};
