#pragma once

#include "core/launcher_settings.h"

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <memory>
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

class RequestLane;

// Small blocking GET helper over QNetworkAccessManager. Each call runs a local event loop on
// the calling thread, so it serves the UI thread during start-up and workers alike. A client
// keeps its connections open for its later calls until it is destroyed; it is used on one
// thread only.
class HttpClient {
public:
    explicit HttpClient(QList<QSslCertificate> extra_ca_certificates = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Throws LauncherError with a one-line description on any failure, statuses from 400 to
    // 599 included. The limits' time-out applies to connecting and to every wait for data, the
    // deadline to the whole answer; a body past the size limit is stopped as it arrives.
    HttpResponse get(const QUrl& url, const TransferLimits& limits) const;

    // Fetches every address, at most max_in_flight at a time; results keep the input order.
    // Each request's limits count from when it is sent.
    std::vector<HttpResult> get_all(const std::vector<QUrl>& urls, const TransferLimits& limits,
                                    int max_in_flight) const;

private:
    QList<QSslCertificate> extra_ca_certificates;
    // One request in flight at a time on each, each with a manager and connections of its own.
    mutable std::vector<std::unique_ptr<RequestLane>> lanes;
};
