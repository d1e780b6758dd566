#pragma once

#include "drive/drive_settings.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <vector>

class QNetworkReply;
class QSaveFile;

// One download of one Drive file, on the calling thread, which it blocks: its own network
// access manager and cookie jar, the partly written file beside the target, and the counts of
// busy answers and cut connections. Throws LauncherError with the user's message; the partial
// file goes with the object unless the download completed.
class DriveTransfer {
public:
    DriveTransfer(const DriveSettings& settings,
                  const QList<QSslCertificate>& extra_ca_certificates, QString target_path);
    ~DriveTransfer();
    DriveTransfer(const DriveTransfer&) = delete;
    DriveTransfer& operator=(const DriveTransfer&) = delete;

    void run(const QUrl& download_url);

private:
    struct Answer;
    class Fetch;

    Answer _fetch(const QUrl& url);
    QNetworkRequest _request(const QUrl& url) const;
    QString _begin_file(QNetworkReply* reply, int status);
    QString _check_announced_size(qint64 kept) const;
    QString _write(QNetworkReply* reply);
    void _finish();
    void _wait(std::chrono::milliseconds delay);
    QString _cannot_write() const;

    const DriveSettings& settings;
    const QList<QSslCertificate>& extra_ca_certificates;
    QString target_path;
    QNetworkAccessManager manager;
    std::unique_ptr<QSaveFile> file;
    qint64 saved = 0;     // bytes of the file written so far
    qint64 expected = -1; // the file's whole size when the answer said
    std::vector<char> buffer;
};
