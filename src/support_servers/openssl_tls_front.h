#pragma once

#include "support_servers/test_certificate_authority.h"

#include <QObject>

#include <memory>

class QTcpServer;

// TLS for the local servers on Windows, and for weak certificates everywhere, done with OpenSSL
// in front of a plain HTTP server. Qt's schannel backend cannot serve TLS under Wine (Wine's
// CertFindChainInStore is a stub, so the server never finds its own certificate), while the
// clients under test keep schannel; Qt's OpenSSL backend keeps the system's security level,
// which refuses to serve the weak keys and signatures that tests need.
// Each connection accepted on the front's port is decrypted and relayed to the plain server on
// `plain_port`, and the answers go back encrypted; a connection whose handshake fails never
// reaches the plain server. Lives on the thread that calls listen().
class OpenSslTlsFront : public QObject {
public:
    OpenSslTlsFront(const ServerIdentity& identity, quint16 plain_port, QObject* parent);
    ~OpenSslTlsFront() override;

    // Listens on 127.0.0.1 with a port of the system's choice; 0 when that fails.
    quint16 listen();

private:
    struct Context;
    std::unique_ptr<Context> context;
    quint16 plain_port;
    QTcpServer* server = nullptr;
};
