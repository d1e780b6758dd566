#pragma once

#include "drive/drive_settings.h"
#include "support_servers/local_https_server.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <memory>

// A local stand-in for Google Drive's download service, on a LocalHttpsServer: the download
// route, the older "uc" route, the viewer and sign-in pages, and the service's ways of
// refusing, each chosen per file identifier. Identifiers nobody registered are missing files.
class FakeDriveService {
public:
    enum class Scenario {
        direct,               // the file at once
        confirmation,         // the virus-scan warning page with its download form and hidden
                              // uuid, until a request carries the form's values
        confirmation_post,    // the warning page whose form posts to "uc" with its values
                              // in the action's query
        legacy_token,         // the older warning page: a link with a token, and the token in a
                              // download_warning cookie; both must come back
        confirmation_repeats, // the warning page again even after confirming
        private_file,         // 302 to a sign-in page titled "Google Drive: Sign-in"
        missing,              // 404 with the "does not exist" page
        quota,                // 200 with the quota-exceeded page
        quota_forbidden,      // 403 with the quota-exceeded page
        malware,              // 200 with the infected-file page
        unknown_page,         // 200 with some other page, titled "Google Drive - We're sorry"
        busy_then_fine,       // 429 once, then the file
        always_busy,          // 503 every time
        cut_with_range,       // the first answer stops half-way; "Range: bytes=N-" gets 206
        cut_without_range,    // the first answer stops half-way; Range is ignored (200)
        always_cut,           // every answer stops half-way through what it sends
        stalls,               // never answers
        insecure_redirect,    // 302 to the same route over http://
        redirect_loop,        // 302 to itself, without end
        not_an_attachment,    // 200 octet-stream without Content-Disposition
    };

    // Serves with an identity issued by `authority`; clients trust ca_certificates().
    explicit FakeDriveService(const TestCertificateAuthority& authority);
    ~FakeDriveService();
    FakeDriveService(const FakeDriveService&) = delete;
    FakeDriveService& operator=(const FakeDriveService&) = delete;

    // Registers (or replaces) the file `id` (25 or more of A-Z a-z 0-9 _ -).
    void add_file(const QString& id, QByteArray content, Scenario scenario = Scenario::direct);
    // A file of `size` bytes made on the fly, streamed_content(0, size): memory stays flat.
    void add_streamed_file(const QString& id, qint64 size, Scenario scenario = Scenario::direct);
    // The bytes of a streamed file from `offset`: a pattern that shows misplaced pieces.
    static QByteArray streamed_content(qint64 offset, qint64 length);

    // Settings that send the downloader here, with a short back-off and time-out for tests.
    DriveSettings drive_settings() const;
    QList<QSslCertificate> ca_certificates() const;
    // "https://drive.google.com/file/d/{id}/view?usp=sharing": the usual sharing address. The
    // downloader takes only the identifier from it, so nothing goes to that host.
    static QString sharing_link(const QString& id);
    // The page `name` of drive_pages/ with its {{key}} placeholders replaced by the values,
    // HTML-escaped: the pages this service sends, shared with the tests that read them.
    static QByteArray page(const QString& name, const QMap<QString, QString>& values = {});
    // The first address a download asks for (to fetch the same file with another client).
    QUrl download_url(const QString& id) const;

    // Requests that named `id` (as query item or in the path), on any route, in order.
    QList<ServerRequest> requests(const QString& id) const;
    int request_count(const QString& id) const;
    // Answers that carried bytes of the file (200 or 206).
    int file_answers(const QString& id) const;

    LocalHttpsServer& server() { return *http_server; }

private:
    struct State;
    std::shared_ptr<State> state;
    QList<QSslCertificate> authority_certificates;
    std::unique_ptr<LocalHttpsServer> http_server;
};
