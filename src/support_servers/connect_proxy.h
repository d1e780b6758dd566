#pragma once

#include <QByteArray>
#include <QList>

#include <memory>

// An HTTP proxy on 127.0.0.1 that knows only CONNECT, the way clients reach HTTPS servers
// through a proxy: it answers 200, then relays bytes both ways. Whatever host a client asks
// for, it connects to 127.0.0.1 at `upstream_port`, so a test can name any host. Serves from a
// thread of its own, like LocalHttpsServer.
class ConnectProxy {
public:
    explicit ConnectProxy(quint16 upstream_port);
    ~ConnectProxy();
    ConnectProxy(const ConnectProxy&) = delete;
    ConnectProxy& operator=(const ConnectProxy&) = delete;

    quint16 port() const;
    // The targets of the CONNECT requests so far ("host:port"), in order.
    QList<QByteArray> targets() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
