#pragma once

#include "drive/drive_settings.h"

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <vector>

struct AnswerHead;
class CurlMulti;
class CurlTransfer;
class QSaveFile;

// One download of one Drive file, on the calling thread, which it blocks and on which the file
// is written as it arrives: its own connections and cookies, the partly written file beside the
// target, and the counts of busy answers and cut connections. Throws LauncherError with the user's
// message; the partial file goes with the object unless the download completed.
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
    QString _begin_file(const AnswerHead& head);
    QString _check_announced_size(qint64 kept) const;
    QString _write(const char* data, qint64 size);
    void _finish();
    void _wait(std::chrono::milliseconds delay);
    QString _cannot_write() const;

    const DriveSettings& settings;
    QString target_path;
    std::unique_ptr<CurlMulti> multi;
    std::unique_ptr<CurlTransfer> transfer; // one handle, so that cookies last the download
    std::unique_ptr<QSaveFile> file;
    qint64 saved = 0;            // bytes of the file written so far
    qint64 expected = -1;        // the file's whole size when the answer said
    qint64 written_by_fetch = 0; // by the request in flight, or the last one
};
