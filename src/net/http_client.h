#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>
#include <vector>

struct HttpResponse {
    QUrl url; // after redirects
    int status = 0;
    QByteArray content_type;
    QByteArray body;
};

// A response, or the one-line reason there is none.
struct HttpResult {
    std::optional<HttpResponse> response;
    QString error;
};

// Small blocking GET helper over QNetworkAccessManager. Each call runs a local event loop on
// the calling thread, so it serves the UI thread during start-up and workers alike.
class HttpClient {
public:
    explicit HttpClient(QList<QSslCertificate> extra_ca_certificates = {});

    // Throws LauncherError with a one-line description on any failure, statuses from 400 to
    // 599 included. The time-out applies to connecting and to every wait for data.
    HttpResponse get(const QUrl& url, std::chrono::milliseconds timeout) const;

    // Fetches every address, at most max_in_flight at a time; results keep the input order.
    // Each time-out counts from when that request is sent.
    std::vector<HttpResult> get_all(const std::vector<QUrl>& urls,
                                    std::chrono::milliseconds timeout, int max_in_flight) const;

private:
    QList<QSslCertificate> extra_ca_certificates;
};
