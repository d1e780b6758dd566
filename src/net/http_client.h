#pragma once

#include "net/http_result.h"
#include "net/transfer_limits.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

class CurlMulti;
class CurlTransfer;

// Small blocking GET helper over libcurl. Each call runs the transfers on the calling thread
// until they end, handling the thread's other events meanwhile (user input excepted), so it
// serves the UI thread during start-up and workers alike. A client keeps its connections open
// for its later calls until it is destroyed, and its requests share them: over HTTP/2 one
// connection per server carries them all. It is used on one thread only.
class HttpClient {
public:
    explicit HttpClient(const QList<QSslCertificate>& extra_ca_certificates = {});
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

    // Called with the index of an address and its result, body included.
    using ResultHandler = std::function<void(size_t index, HttpResult result)>;

    // As get_all, but hands each result over as soon as it is known, in the order the answers
    // finish, on the calling thread and before this returns, and keeps none of them: only the
    // bodies of the requests in flight are held at once. `on_result` must not throw. At
    // `deadline` the requests still in flight are stopped, and the addresses whose result is
    // not known by then are given up: `on_result` is never called for them.
    void get_each(const std::vector<QUrl>& urls, const TransferLimits& limits, int max_in_flight,
                  const ResultHandler& on_result,
                  QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever)) const;

private:
    QList<QByteArray> extra_authorities; // DER
    std::unique_ptr<CurlMulti> multi;
    // One request in flight at a time on each; all share the multi's connections.
    mutable std::vector<std::unique_ptr<CurlTransfer>> lanes;
};
