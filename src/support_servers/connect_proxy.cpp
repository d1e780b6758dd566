#include "support_servers/connect_proxy.h"

#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace {

constexpr qsizetype MAX_REQUEST_HEAD = 16 * 1024;

// The proxy's thread appends to targets while callers read it from theirs, so both must hold the
// mutex.
struct Shared {
    mutable QMutex mutex;
    QList<QByteArray> targets;
};

// One client connection: its request head, then the tunnel.
class Tunnel : public QObject {
public:
    // Owned by the server, so that the tunnels still open go with it.
    Tunnel(QObject* server, QTcpSocket* client, quint16 upstream_port,
           std::shared_ptr<Shared> shared)
        : QObject(server)
        , client(client)
        , upstream_port(upstream_port)
        , shared(std::move(shared))
    {
        // Until now the socket is the server's child; this way it is deleted with its tunnel.
        client->setParent(this);
        connect(client, &QTcpSocket::readyRead, this, &Tunnel::client_data);
        connect(client, &QTcpSocket::disconnected, this, &Tunnel::end);
    }

private:
    void client_data()
    {
        // Set once a CONNECT was accepted: from then on the client's bytes are passed on unread.
        if (upstream) {
            upstream->write(client->readAll());
            return;
        }
        head += client->readAll();
        const qsizetype end_of_head = head.indexOf("\r\n\r\n");
        if (end_of_head < 0) {
            // Bounds what is buffered for a client that never sends the blank line.
            if (head.size() > MAX_REQUEST_HEAD)
                refuse("431 Request Header Fields Too Large");
            return;
        }
        const QList<QByteArray> words = head.left(head.indexOf("\r\n")).split(' ');
        if (words.size() != 3 || words[0] != "CONNECT") {
            refuse("405 Method Not Allowed");
            return;
        }
        {
            QMutexLocker lock(&shared->mutex);
            shared->targets.append(words[1]);
        }
        // Bytes that came along with the head belong to the tunnel. In "CONNECT a:1 HTTP/1.1",
        // blank line, "xyz", the head ends at 20, so the tunnel's data starts at 24.
        const QByteArray early = head.mid(end_of_head + 4);
        upstream = new QTcpSocket(this);
        connect(upstream, &QTcpSocket::connected, this, [this, early] {
            client->write("HTTP/1.1 200 Connection established\r\n\r\n");
            if (!early.isEmpty())
                upstream->write(early);
        });
        connect(upstream, &QTcpSocket::readyRead, this,
                [this] { client->write(upstream->readAll()); });
        connect(upstream, &QTcpSocket::disconnected, this, &Tunnel::end);
        connect(upstream, &QTcpSocket::errorOccurred, this, [this] {
            // Once connected, a status line would land among the tunnelled bytes.
            if (upstream->state() != QAbstractSocket::ConnectedState)
                refuse("502 Bad Gateway");
        });
        upstream->connectToHost(QHostAddress::LocalHost, upstream_port);
    }

    void refuse(const QByteArray& status)
    {
        client->write("HTTP/1.1 " + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        client->disconnectFromHost();
    }

    void end()
    {
        // Disconnecting either socket can emit disconnected and lead back here.
        if (ended)
            return;
        ended = true;
        if (upstream)
            upstream->disconnectFromHost();
        client->disconnectFromHost();
        deleteLater();
    }

    QTcpSocket* client;
    QTcpSocket* upstream = nullptr;
    quint16 upstream_port;
    std::shared_ptr<Shared> shared;
    QByteArray head;
    bool ended = false;
};

} // namespace

struct ConnectProxy::Impl {
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    QThread thread;
    QTcpServer* server = nullptr;
    quint16 port = 0;
};

ConnectProxy::ConnectProxy(quint16 upstream_port)
    : impl(std::make_unique<Impl>())
{
    impl->server = new QTcpServer;
    if (!impl->server->listen(QHostAddress::LocalHost))
        qFatal("ConnectProxy: cannot listen on 127.0.0.1");
    impl->port = impl->server->serverPort();
    const std::shared_ptr<Shared> shared = impl->shared;
    QTcpServer* server = impl->server;
    QObject::connect(server, &QTcpServer::newConnection, server, [server, upstream_port, shared] {
        while (QTcpSocket* client = server->nextPendingConnection())
            new Tunnel(server, client, upstream_port, shared);
    });
    // From here on the server belongs to the new thread, which is why the port was copied
    // beforehand.
    server->moveToThread(&impl->thread);
    // Deferred deletes still run as the thread finishes, so the server goes there, and its tunnels
    // with it.
    QObject::connect(&impl->thread, &QThread::finished, server, &QObject::deleteLater);
    impl->thread.start();
}

ConnectProxy::~ConnectProxy()
{
    // The wait must come before impl is destroyed: a QThread may not be destroyed while it runs.
    impl->thread.quit();
    impl->thread.wait();
}

quint16 ConnectProxy::port() const
{
    return impl->port;
}

QList<QByteArray> ConnectProxy::targets() const
{
    QMutexLocker lock(&impl->shared->mutex);
    return impl->shared->targets;
}
