#pragma once

#include "support_servers/test_certificate_authority.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

struct ServerRequest {
    QByteArray method;
    QByteArray path; // without the query
    QUrlQuery query;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

// What the server sends back for one request. The defaults give an empty 200.
struct ServerResponse {
    int status = 200;
    QByteArray reason; // empty: the standard phrase
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // A large body produced in pieces instead of `body`: its length, and a function that
    // returns up to `max` bytes starting at `offset`. Memory stays flat whatever the size.
    qint64 streamed_length = -1;
    std::function<QByteArray(qint64 offset, qint64 max)> stream;

    // Without Content-Length, in chunks. A stream without a length (streamed_length -1) then
    // runs until its function returns nothing, or for ever.
    bool chunked = false;
    // Sends the body one byte at a time, this long apart.
    std::chrono::milliseconds trickle{0};

    std::chrono::milliseconds delay{0}; // wait before answering
    qint64 cut_after = -1;              // drop the connection after this many body bytes
    bool never_answer = false;          // keep the connection open and silent
    bool drop_connection = false;       // close at once without answering
    std::optional<QByteArray> raw;      // send these bytes as they stand, then close
    // Bytes sent as they stand, in pieces: the piece at each offset, as fast as the client
    // reads, until the function returns nothing (then close) or the client goes.
    std::function<QByteArray(qint64 offset)> raw_stream;

    static ServerResponse text(int status, const QByteArray& content_type, const QByteArray& body);
    static ServerResponse redirect(int status, const QUrl& location);
};

using ServerHandler = std::function<ServerResponse(const ServerRequest&)>;

// An HTTP/1.1 server on 127.0.0.1 with a port of the system's choice, speaking TLS with an
// identity issued by a TestCertificateAuthority (or plain HTTP when given none). It serves
// from a thread of its own, so a client may block the thread that owns the server; handlers
// run on that server thread.
class LocalHttpsServer {
public:
    explicit LocalHttpsServer(std::optional<ServerIdentity> identity);
    ~LocalHttpsServer();
    LocalHttpsServer(const LocalHttpsServer&) = delete;
    LocalHttpsServer& operator=(const LocalHttpsServer&) = delete;

    // Exact path match; the fallback answers everything else (404 by default).
    void route(const QByteArray& path, ServerHandler handler);
    void set_fallback(ServerHandler handler);

    quint16 port() const;
    // "https://127.0.0.1:<port>" (http:// when serving plain HTTP) followed by path_and_query,
    // which starts with "/".
    QUrl url(const QString& path_and_query = QStringLiteral("/")) const;

    // Every request received so far, in order.
    QList<ServerRequest> requests() const;
    int request_count(const QByteArray& path) const;
    // The most requests that were received and not yet fully answered at one time.
    int peak_requests_in_progress() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
