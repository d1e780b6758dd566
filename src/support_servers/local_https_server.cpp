#include "support_servers/local_https_server.h"

#include "support_servers/openssl_tls_front.h"

#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <limits>

namespace {

// Bodies go out in pieces of this size, and only while less than two pieces wait to be sent,
// so a body of any size costs about a megabyte.
constexpr qint64 PIECE_SIZE = 256 * 1024;
// The mark is tested before a piece is added, so the waiting bytes can pass it: with 511 KiB
// waiting, another 256 KiB piece still goes out.
constexpr qint64 HIGH_WATER = 2 * PIECE_SIZE;
// Applies while the blank line that ends the head has not arrived; the body is not counted against
// it.
constexpr qsizetype MAX_HEAD_SIZE = 64 * 1024;

// Used when a response leaves its own reason empty.
QByteArray standard_reason(int status)
{
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 410:
        return "Gone";
    case 416:
        return "Range Not Satisfiable";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "Unknown";
    }
}

// Header names are compared without regard to case, as HTTP requires, so a handler's
// "content-length" also keeps respond() from adding a second one.
bool has_header(const ServerResponse& response, const QByteArray& name)
{
    return std::any_of(response.headers.begin(), response.headers.end(),
                       [&](const QPair<QByteArray, QByteArray>& header) {
                           return header.first.compare(name, Qt::CaseInsensitive) == 0;
                       });
}

// After incomplete the input is left as it was and parsed again from its start when more bytes
// come; malformed and too_large are answered with 431 or 400 and end the connection.
enum class ParseState { incomplete, complete, malformed, too_large };

// Takes one request off the front of `input` when it is all there.
ParseState parse_request(QByteArray& input, ServerRequest& request)
{
    const qsizetype head_end = input.indexOf("\r\n\r\n");
    if (head_end < 0)
        return input.size() > MAX_HEAD_SIZE ? ParseState::too_large : ParseState::incomplete;
    // Splitting at the line feed leaves a carriage return on each line, which the trimming below
    // takes off.
    const QList<QByteArray> lines = input.left(head_end).split('\n');
    const QList<QByteArray> request_line = lines.front().trimmed().split(' ');
    if (request_line.size() != 3 || !request_line[2].startsWith("HTTP/1."))
        return ParseState::malformed;

    ServerRequest parsed;
    parsed.method = request_line[0];
    // The target "/a?x=1" has its question mark at index 2, giving the path "/a" and the query
    // "x=1". The path is kept as sent, with percent signs undecoded, and routes are matched
    // against that form.
    const QByteArray& target = request_line[1];
    const qsizetype question = target.indexOf('?');
    parsed.path = question < 0 ? target : target.left(question);
    if (question >= 0)
        parsed.query = QUrlQuery(QString::fromLatin1(target.mid(question + 1)));
    // HTTP/1.0 closes after each answer by default, so such a request is treated as if it had
    // asked for that.
    if (request_line[2] == "HTTP/1.0")
        parsed.headers.insert("connection", "close");
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return ParseState::malformed;
        parsed.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    // A body's end is found through Content-Length alone; with a transfer encoding, the body's
    // bytes would be taken for the next request.
    if (parsed.headers.contains("transfer-encoding"))
        return ParseState::malformed;

    qint64 body_length = 0;
    if (parsed.headers.contains("content-length")) {
        bool ok = false;
        body_length = parsed.headers.value("content-length").toLongLong(&ok);
        if (!ok || body_length < 0)
            return ParseState::malformed;
    }
    // Skips the four bytes of the blank line. For "GET /a?x=1 HTTP/1.1" head_end is 19, so the
    // body starts at 23.
    const qint64 body_start = head_end + 4;
    if (input.size() - body_start < body_length)
        return ParseState::incomplete;
    parsed.body = input.mid(body_start, body_length);
    // Removes exactly this request, so bytes of a following one stay at the front of the buffer
    // for the next call.
    input.remove(0, body_start + body_length);
    request = std::move(parsed);
    return ParseState::complete;
}

// State shared between the owner's thread and the server thread.
struct SharedState {
    // Guards every other member here; mutable so that const readers can lock it.
    mutable QMutex mutex;
    QMap<QByteArray, ServerHandler> routes;
    ServerHandler fallback = [](const ServerRequest&) {
        return ServerResponse::text(404, "text/plain", "Not Found");
    };
    QList<ServerRequest> requests;
    int in_progress = 0;
    int peak_in_progress = 0;

    // Returns a copy of the handler, so it runs after the lock is released. A handler may
    // therefore call the server's own locking methods, and a route replaced meanwhile does not
    // disturb a running one.
    ServerHandler handler_for(const QByteArray& path) const
    {
        QMutexLocker lock(&mutex);
        return routes.value(path, fallback);
    }
};

// One client connection, living on the server thread. It answers its requests one after the
// other, as HTTP/1.1 requires without pipelining support on the client side.
class Connection : public QObject {
public:
    // Takes the socket as a child, so it is deleted with the connection. The shared state is held
    // by reference and must outlive this object.
    Connection(QTcpSocket* client_socket, SharedState& shared, QObject* parent)
        : QObject(parent)
        , socket(client_socket)
        , shared(shared)
    {
        socket->setParent(this);
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this] { read_more(); });
        QObject::connect(socket, &QTcpSocket::bytesWritten, this, [this] { pump(); });
        // Over TLS, waiting_to_be_sent() also counts encrypted bytes. Without this signal, nothing
        // might call pump() when the last of them leave, and the response would not finish.
        if (auto* ssl_socket = qobject_cast<QSslSocket*>(socket))
            QObject::connect(ssl_socket, &QSslSocket::encryptedBytesWritten, this,
                             [this] { pump(); });
        QObject::connect(socket, &QTcpSocket::disconnected, this, [this] { close(); });
        QObject::connect(socket, &QTcpSocket::errorOccurred, this,
                         [this](QAbstractSocket::SocketError) {
                             // An error on a socket that is still connected does not end the
                             // connection.
                             if (socket->state() != QAbstractSocket::ConnectedState)
                                 close();
                         });
        // Bytes that arrived before readyRead was connected would raise no new signal, so they are
        // read here.
        read_more();
    }

    ~Connection() override
    {
        finish_request();
        // abort() can emit disconnected, which would call close() on an object already being
        // destroyed.
        socket->disconnect(this);
        socket->abort();
    }

private:
    void read_more()
    {
        if (closed)
            return;
        input += socket->readAll();
        serve_next();
    }

    // Takes requests from the buffer while none is being answered. Once busy is set, later ones
    // wait in input until finish_response() calls this again.
    void serve_next()
    {
        while (!closed && !busy) {
            ServerRequest request;
            const ParseState state = parse_request(input, request);
            if (state == ParseState::incomplete)
                return;
            if (state != ParseState::complete) {
                ServerResponse refusal =
                    ServerResponse::text(state == ParseState::too_large ? 431 : 400, "text/plain",
                                         "Cannot read this request");
                // After a parse failure the start of the next request is unknown, so the buffer is
                // dropped and the connection closes after the answer. begin_request() is skipped,
                // so this request is neither recorded nor counted.
                close_after = true;
                busy = true;
                input.clear();
                respond(std::move(refusal));
                return;
            }
            // Comes before the handler, so a handler that asks for the request count finds its own
            // request included.
            begin_request(request);
            close_after = request.headers.value("connection").toLower() == "close";
            head_only = request.method == "HEAD";
            ServerResponse response;
            try {
                // The handler runs on the server thread, so while it blocks, no other connection
                // is served. Its exceptions become a 500 with their text as the body.
                response = shared.handler_for(request.path)(request);
            } catch (const std::exception& error) {
                response = ServerResponse::text(500, "text/plain", error.what());
            }
            if (response.delay.count() > 0) {
                // With this object as the timer's context, the delayed answer is discarded if the
                // connection is deleted first. busy stays set throughout the delay.
                QTimer::singleShot(response.delay, this,
                                   [this, response = std::move(response)]() mutable {
                                       respond(std::move(response));
                                   });
            } else {
                respond(std::move(response));
            }
        }
    }

    void begin_request(const ServerRequest& request)
    {
        busy = true;
        // Lets finish_request() lower the counter once per request, though finish_response(),
        // close() and the destructor each call it.
        counted = true;
        QMutexLocker lock(&shared.mutex);
        shared.requests.append(request);
        ++shared.in_progress;
        // Two overlapping requests raise the peak to 2, and it stays there when in_progress falls
        // back to 0.
        shared.peak_in_progress = std::max(shared.peak_in_progress, shared.in_progress);
    }

    void finish_request()
    {
        if (!counted)
            return;
        counted = false;
        QMutexLocker lock(&shared.mutex);
        --shared.in_progress;
    }

    // Sets up the sending state for one answer, writes the head and leaves the body to pump().
    // send_limit is the number of body bytes to send, and a value of zero or more marks the
    // response as started.
    void respond(ServerResponse answer)
    {
        if (closed)
            return;
        if (answer.never_answer)
            return; // stays busy: later requests on this connection go unread too
        if (answer.drop_connection) {
            close();
            return;
        }
        // Raw answers go out without status line or headers, so the client learns their end from
        // the closing connection. A raw stream has no limit and stops when it returns an empty
        // piece.
        if (answer.raw || answer.raw_stream) {
            if (answer.raw)
                socket->write(*answer.raw);
            close_after = true;
            streamed = false;
            cut = false;
            stream_ended = false;
            terminated = true;
            body_length = 0;
            send_limit = answer.raw_stream ? std::numeric_limits<qint64>::max() : 0;
            sent = 0;
            response = std::move(answer);
            pump();
            return;
        }

        response = std::move(answer);
        // A stream is used when its end can be told to the client, by a length or by chunks;
        // otherwise response.body is sent.
        streamed = static_cast<bool>(response.stream) &&
                   (response.streamed_length >= 0 || response.chunked);
        body_length = streamed ? response.streamed_length : response.body.size();
        const qint64 whole = body_length >= 0 ? body_length : std::numeric_limits<qint64>::max();
        send_limit = head_only ? 0 : whole;
        // A 1000-byte body with cut_after 400 gives a send_limit of 400, while the head still
        // promises 1000 bytes, so the client sees a broken transfer. With cut_after 1000 nothing
        // is cut.
        cut = !head_only && response.cut_after >= 0 && response.cut_after < whole;
        if (cut)
            send_limit = response.cut_after;
        sent = 0;
        stream_ended = false;
        terminated = !response.chunked || head_only;

        QByteArray head =
            "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
            (response.reason.isEmpty() ? standard_reason(response.status) : response.reason) +
            "\r\n";
        for (const QPair<QByteArray, QByteArray>& header : response.headers)
            head += header.first + ": " + header.second + "\r\n";
        // A chunked answer gets no computed Content-Length, and a length set by the handler stands
        // as given. For HEAD the body's length is still announced though no body follows.
        if (response.chunked)
            head += "Transfer-Encoding: chunked\r\n";
        else if (!has_header(response, "Content-Length"))
            head += "Content-Length: " + QByteArray::number(body_length) + "\r\n";
        if (close_after)
            head += "Connection: close\r\n";
        head += "\r\n";
        socket->write(head);
        if (response.trickle.count() > 0 && send_limit > 0) {
            // The timer is created and connected once, then reused by later responses on this
            // connection.
            if (!trickle_timer) {
                trickle_timer = new QTimer(this);
                QObject::connect(trickle_timer, &QTimer::timeout, this, [this] {
                    // One byte goes out per tick, so 50 bytes at 10 ms take about half a second. A
                    // false result means close() was called, so there is nothing left to pump.
                    if (more_to_send() && waiting_to_be_sent() < HIGH_WATER && !send_piece(1))
                        return;
                    pump();
                });
            }
            trickle_timer->start(response.trickle);
        }
        pump();
    }

    qint64 waiting_to_be_sent() const
    {
        qint64 waiting = socket->bytesToWrite();
        if (auto* ssl_socket = qobject_cast<QSslSocket*>(socket))
            waiting += ssl_socket->encryptedBytesToWrite();
        return waiting;
    }

    // Writes the next pieces of the body while the socket keeps up, and ends the response
    // once everything has left.
    void pump()
    {
        // While a handler's delay runs, busy is set but send_limit is still -1, so a late
        // bytesWritten signal cannot finish an answer that has not begun.
        if (closed || !busy || !response_started())
            return;
        if (response.trickle.count() == 0) {
            while (more_to_send() && waiting_to_be_sent() < HIGH_WATER) {
                if (!send_piece(PIECE_SIZE))
                    return;
            }
        }
        if (more_to_send())
            return;
        // Setting terminated first keeps the closing chunk from being written again on the next
        // call. A cut response goes without it, so the client can tell that the body is
        // incomplete.
        if (!terminated && !cut) {
            terminated = true;
            socket->write("0\r\n\r\n");
        }
        // Returns until the buffers are empty; the sockets' written signals call pump() again.
        if (waiting_to_be_sent() > 0)
            return;
        finish_response();
    }

    bool more_to_send() const { return sent < send_limit && !stream_ended; }

    // Sends up to `max` more bytes of the body. Returns false when the connection was closed
    // instead, because a stream of a given length ran dry.
    bool send_piece(qint64 max)
    {
        // A raw stream chooses its own piece sizes, so `max` does not apply; it receives the count
        // of stream bytes sent so far.
        if (response.raw_stream) {
            const QByteArray piece = response.raw_stream(sent);
            stream_ended = piece.isEmpty();
            socket->write(piece);
            sent += piece.size();
            return true;
        }
        // A 600 KiB body leaves in pieces of 256, 256 and 88 KiB.
        const qint64 size = std::min(max, send_limit - sent);
        // fromRawData() copies nothing, so response.body must stay in place while the piece is in
        // use.
        const QByteArray piece =
            streamed ? response.stream(sent, size)
                     : QByteArray::fromRawData(response.body.constData() + sent, size);
        // Without a known length, an empty piece is the normal end. With one, the promised bytes
        // cannot come, so the connection is closed.
        if (piece.isEmpty()) {
            if (body_length < 0) {
                stream_ended = true;
                return true;
            }
            close();
            return false;
        }
        // A stream may return more than asked for; the surplus is trimmed so that the announced
        // length or the cut still holds.
        const QByteArray bytes = piece.left(size);
        // Each piece becomes one chunk with its size in hexadecimal: 262144 bytes are announced as
        // "40000".
        if (response.chunked)
            socket->write(QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n");
        else
            socket->write(bytes);
        sent += bytes.size();
        return true;
    }

    bool response_started() const { return send_limit >= 0; }

    // The state is reset before serve_next(), which does nothing while busy is set.
    void finish_response()
    {
        finish_request();
        busy = false;
        send_limit = -1;
        if (trickle_timer)
            trickle_timer->stop();
        response = ServerResponse();
        if (cut) {
            close();
        } else if (close_after) {
            // Stops further reading at once, while the disconnect waits for the next turn of the
            // event loop, outside the socket's signal. The disconnected signal then leads to
            // close(), which deletes this object.
            closed = true;
            QTimer::singleShot(0, this, [this] { socket->disconnectFromHost(); });
        } else {
            serve_next();
        }
    }

    // The socket is aborted by the destructor, later: Qt's TLS socket may be inside the
    // signal that brought us here and still uses its session once the signal returns.
    void close()
    {
        // Signals and timers can still arrive before the deletion; this flag makes read_more(),
        // respond() and pump() return at once.
        closed = true;
        finish_request();
        deleteLater();
    }

    QTcpSocket* socket;
    SharedState& shared;
    // Bytes received but not yet parsed, possibly holding several requests.
    QByteArray input;
    bool busy = false;
    bool counted = false;
    bool closed = false;
    bool close_after = false;
    bool head_only = false;
    bool streamed = false;
    bool cut = false;
    bool stream_ended = false; // a stream without a length returned nothing more
    bool terminated = true;    // the last chunk is sent, or none is due
    QTimer* trickle_timer = nullptr;
    ServerResponse response;
    // Negative for a chunked stream whose length is unknown.
    qint64 body_length = 0;
    qint64 send_limit = -1; // -1 while no response is being sent
    qint64 sent = 0;
};

// Lives on the server thread and owns the listening socket and every connection.
class ServerCore : public QObject {
public:
    ServerCore(SharedState& shared, std::optional<ServerIdentity> identity)
        : shared(shared)
        , identity(std::move(identity))
    {
    }

    // Returns the port clients should use, or 0 on failure.
    quint16 start()
    {
#ifdef Q_OS_WIN
        const bool openssl_front = identity.has_value();
#else
        const bool openssl_front =
            identity && (identity->weak || identity->served_tls != ServedTls::current);
#endif
        if (openssl_front) {
            // schannel cannot serve under Wine, and Qt's OpenSSL backend serves no weak
            // certificate nor old TLS version at the system's security level: OpenSSL speaks
            // TLS in front of plain HTTP.
            server = new QTcpServer(this);
            if (!listen_on_loopback())
                return 0;
            // The plain server listens first because the front needs its port. Clients get the
            // front's port, and each Connection then sees an ordinary QTcpSocket.
            auto* front = new OpenSslTlsFront(*identity, server->serverPort(), this);
            return front->listen();
        }
        if (identity) {
            auto* ssl_server = new QSslServer(this);
            QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
            // The server's own certificate must come first, followed by its intermediates.
            configuration.setLocalCertificateChain(QList<QSslCertificate>{identity->certificate} +
                                                   identity->intermediates);
            configuration.setPrivateKey(identity->private_key);
            configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
            // HTTP/1.1 only: the client must not switch to HTTP/2.
            configuration.setAllowedNextProtocols({QSslConfiguration::NextProtocolHttp1_1});
            ssl_server->setSslConfiguration(configuration);
            server = ssl_server;
        } else {
            server = new QTcpServer(this);
        }
        if (!listen_on_loopback())
            return 0;
        return server->serverPort();
    }

private:
    bool listen_on_loopback()
    {
        server->setMaxPendingConnections(1000);
        QObject::connect(server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            // Several connections may be waiting when the signal comes, so the loop takes them
            // all. Each Connection is a child of the core and is destroyed with it.
            while (QTcpSocket* socket = server->nextPendingConnection())
                new Connection(socket, shared, this);
        });
        // Port 0 lets the system pick a free one, so servers running side by side do not collide.
        return server->listen(QHostAddress::LocalHost, 0);
    }

    SharedState& shared;
    std::optional<ServerIdentity> identity;
    QTcpServer* server = nullptr;
};

} // namespace

ServerResponse ServerResponse::text(int status, const QByteArray& content_type,
                                    const QByteArray& body)
{
    ServerResponse response;
    response.status = status;
    response.headers.append({"Content-Type", content_type});
    response.body = body;
    return response;
}

// The body stays empty, so respond() announces a Content-Length of 0.
ServerResponse ServerResponse::redirect(int status, const QUrl& location)
{
    ServerResponse response;
    response.status = status;
    response.headers.append({"Location", location.toEncoded()});
    return response;
}

struct LocalHttpsServer::Impl {
    SharedState shared;
    QThread thread;
    // A plain pointer, because the core must be deleted on its own thread, through deleteLater,
    // and not with this struct.
    ServerCore* core = nullptr;
    bool https = false;
    quint16 port = 0;
};

LocalHttpsServer::LocalHttpsServer(std::optional<ServerIdentity> identity)
    : impl(std::make_unique<Impl>())
{
    // Read before the identity is moved into the core below.
    impl->https = identity.has_value();
    impl->thread.setObjectName(QStringLiteral("LocalHttpsServer"));
    impl->core = new ServerCore(impl->shared, std::move(identity));
    // Listening before the move, rather than through a call queued to the server thread, keeps
    // every hand-over between the threads one that ThreadSanitizer sees: the thread's start.
    impl->port = impl->core->start();
    // Qt refuses to move an object that has a parent, so the core is created without one; its
    // listening socket moves along as a child.
    impl->core->moveToThread(&impl->thread);
    // The core and its sockets are deleted on the server thread as it ends.
    QObject::connect(&impl->thread, &QThread::finished, impl->core, &QObject::deleteLater);
    impl->thread.start();
    if (impl->port == 0)
        qFatal("LocalHttpsServer: cannot listen on 127.0.0.1");
}

LocalHttpsServer::~LocalHttpsServer()
{
    impl->thread.quit();
    // Must come before the lock below: connections destroyed as the thread ends take the same
    // mutex in finish_request(), and holding it here while waiting would deadlock.
    impl->thread.wait();
    // Orders the server thread's last writes to the shared state before its destruction here;
    // the end of a QThread gives no ordering that ThreadSanitizer can see.
    QMutexLocker lock(&impl->shared.mutex);
}

// May be called while the server runs. A second handler for the same path replaces the first, from
// the next request on.
void LocalHttpsServer::route(const QByteArray& path, ServerHandler handler)
{
    QMutexLocker lock(&impl->shared.mutex);
    impl->shared.routes.insert(path, std::move(handler));
}

void LocalHttpsServer::set_fallback(ServerHandler handler)
{
    QMutexLocker lock(&impl->shared.mutex);
    impl->shared.fallback = std::move(handler);
}

quint16 LocalHttpsServer::port() const
{
    // Needs no lock, because the port is set before the thread starts and does not change
    // afterwards.
    return impl->port;
}

QUrl LocalHttpsServer::url(const QString& path_and_query) const
{
    // The path goes in last, since a percent sequence in it could be taken for a place marker by a
    // later arg(). It must bring its own leading "/".
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                    .arg(impl->https ? QStringLiteral("https") : QStringLiteral("http"))
                    .arg(impl->port)
                    .arg(path_and_query));
}

// Holds requests in the order they were parsed, including those still being answered.
QList<ServerRequest> LocalHttpsServer::requests() const
{
    QMutexLocker lock(&impl->shared.mutex);
    // A copy of its own: one that shared the list's storage would be read here while the server
    // thread moves the elements of the list it thinks unshared.
    return QList<ServerRequest>(impl->shared.requests.cbegin(), impl->shared.requests.cend());
}

// Compares the path without its query, so "/a?x=1" counts for "/a".
int LocalHttpsServer::request_count(const QByteArray& path) const
{
    QMutexLocker lock(&impl->shared.mutex);
    return static_cast<int>(
        std::count_if(impl->shared.requests.begin(), impl->shared.requests.end(),
                      [&](const ServerRequest& request) { return request.path == path; }));
}

// Delayed and unanswered requests count as in progress until they finish or their connection
// closes.
int LocalHttpsServer::peak_requests_in_progress() const
{
    QMutexLocker lock(&impl->shared.mutex);
    return impl->shared.peak_in_progress;
}
