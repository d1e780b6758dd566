#include "support_servers/openssl_tls_front.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <stdexcept>

namespace {

// Relaying stops reading from one side while this much waits to go out on the other.
constexpr qint64 HIGH_WATER = 1024 * 1024;

struct SslCtxDeleter {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};

// One template serves certificates and keys, as both OpenSSL PEM readers take the same four
// arguments. The caller owns the result, which is null when the text cannot be read. The buffer
// reads straight from `pem` without a copy, so `pem` must stay alive during the call.
template <typename Read> auto read_pem(const QByteArray& pem, Read read)
{
    BIO* bio = BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size()));
    auto* result = bio ? read(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    return result;
}

} // namespace

struct OpenSslTlsFront::Context {
    std::unique_ptr<SSL_CTX, SslCtxDeleter> ssl;
};

namespace {

// One client connection: TLS on the outside, plain bytes to and from the plain server.
class Relay : public QObject {
public:
    Relay(QTcpSocket* client_socket, SSL_CTX* context, quint16 plain_port, QObject* parent)
        : QObject(parent)
        , outer(client_socket)
        , plain_port(plain_port)
    {
        // The accepted socket starts as a child of the QTcpServer; taking it over ties its life to
        // this relay.
        outer->setParent(this);
        // The SSL object owns both memory buffers: bytes from the client go into `incoming`,
        // bytes for the client come out of `outgoing`.
        ssl = SSL_new(context);
        incoming = BIO_new(BIO_s_mem());
        outgoing = BIO_new(BIO_s_mem());
        SSL_set_bio(ssl, incoming, outgoing);
        SSL_set_accept_state(ssl);

        QObject::connect(outer, &QTcpSocket::readyRead, this, [this] { from_client(); });
        QObject::connect(outer, &QTcpSocket::bytesWritten, this, [this] { from_server(); });
        QObject::connect(outer, &QTcpSocket::disconnected, this, [this] { deleteLater(); });
        QObject::connect(outer, &QTcpSocket::errorOccurred, this, [this] {
            if (outer->state() != QAbstractSocket::ConnectedState)
                deleteLater();
        });
        // Bytes may have arrived before readyRead was connected, and no new signal would announce
        // them. With nothing to read, the handshake just asks for more.
        from_client();
    }

    ~Relay() override
    {
        // Signals are cut first, because abort() emits disconnected and would call back into a
        // half-destroyed relay. SSL_free releases both memory buffers as well.
        outer->disconnect(this);
        if (inner) {
            inner->disconnect(this);
            inner->abort();
        }
        outer->abort();
        SSL_free(ssl);
    }

private:
    void from_client()
    {
        const QByteArray data = outer->readAll();
        if (!data.isEmpty())
            BIO_write(incoming, data.constData(), static_cast<int>(data.size()));
        if (!handshake_done) {
            const int result = SSL_do_handshake(ssl);
            if (result == 1) {
                handshake_done = true;
                open_inner();
            } else if (SSL_get_error(ssl, result) != SSL_ERROR_WANT_READ) {
                // The client refused us (or spoke no TLS): send the alert and end.
                flush_to_client();
                outer->disconnectFromHost();
                return;
            }
        }
        // A second test rather than an else: the client's last handshake message and its first
        // request can arrive in one read, and that request must be decrypted now.
        if (handshake_done) {
            char buffer[16384];
            int read = 0;
            while ((read = SSL_read(ssl, buffer, sizeof buffer)) > 0)
                plain_to_server.append(buffer, read);
            pass_to_server();
        }
        flush_to_client();
    }

    void open_inner()
    {
        inner = new QTcpSocket(this);
        // Once this buffer is full Qt stops reading the socket, so TCP itself slows the plain
        // server down.
        inner->setReadBufferSize(HIGH_WATER);
        QObject::connect(inner, &QTcpSocket::connected, this, [this] { pass_to_server(); });
        QObject::connect(inner, &QTcpSocket::readyRead, this, [this] { from_server(); });
        QObject::connect(inner, &QTcpSocket::disconnected, this, [this] { server_closed(); });
        // A failed connect reports an error without a disconnected signal, while a lost connection
        // may report both; `closing` keeps the second call from ending the client twice.
        QObject::connect(inner, &QTcpSocket::errorOccurred, this, [this] {
            if (inner->state() != QAbstractSocket::ConnectedState)
                server_closed();
        });
        inner->connectToHost(QHostAddress::LocalHost, plain_port);
    }

    void pass_to_server()
    {
        if (inner && inner->state() == QAbstractSocket::ConnectedState &&
            !plain_to_server.isEmpty()) {
            inner->write(plain_to_server);
            plain_to_server.clear();
        }
    }

    void from_server()
    {
        if (!inner)
            return;
        if (outer->bytesToWrite() < HIGH_WATER && inner->bytesAvailable() > 0) {
            // A socket whose buffer filled up reads again only once a read asks for more than
            // its buffer holds: reads that happened to empty it exactly left it stopped for
            // good. readAll() always asks for more.
            const QByteArray data = inner->readAll();
            SSL_write(ssl, data.constData(), static_cast<int>(data.size()));
            flush_to_client();
        }
        if (server_gone && inner->bytesAvailable() == 0 && !closing) {
            // What the plain server sent is on its way; its close follows it.
            closing = true;
            outer->disconnectFromHost();
        }
    }

    void server_closed()
    {
        server_gone = true;
        from_server();
    }

    void flush_to_client()
    {
        char buffer[16384];
        int read = 0;
        while ((read = BIO_read(outgoing, buffer, sizeof buffer)) > 0)
            outer->write(buffer, read);
    }

    QTcpSocket* outer;
    QTcpSocket* inner = nullptr;
    quint16 plain_port;
    SSL* ssl = nullptr;
    BIO* incoming = nullptr;
    BIO* outgoing = nullptr;
    QByteArray plain_to_server;
    bool handshake_done = false;
    bool server_gone = false;
    bool closing = false;
};

} // namespace

OpenSslTlsFront::OpenSslTlsFront(const ServerIdentity& identity, quint16 plain_port,
                                 QObject* parent)
    : QObject(parent)
    , context(std::make_unique<Context>())
    , plain_port(plain_port)
{
    context->ssl.reset(SSL_CTX_new(TLS_server_method()));
    X509* certificate = read_pem(identity.certificate.toPem(), PEM_read_bio_X509);
    EVP_PKEY* key = read_pem(identity.private_key.toPem(), PEM_read_bio_PrivateKey);
    // Weak keys and signatures, and old TLS versions, are what some tests serve on purpose.
    const int only_version = identity.served_tls == ServedTls::only_tls_1_0   ? TLS1_VERSION
                             : identity.served_tls == ServedTls::only_tls_1_1 ? TLS1_1_VERSION
                                                                              : 0;
    if (context->ssl && (identity.weak || only_version != 0))
        SSL_CTX_set_security_level(context->ssl.get(), 0);
    bool ok = context->ssl && certificate && key &&
              (only_version == 0 ||
               (SSL_CTX_set_min_proto_version(context->ssl.get(), only_version) == 1 &&
                SSL_CTX_set_max_proto_version(context->ssl.get(), only_version) == 1)) &&
              SSL_CTX_use_certificate(context->ssl.get(), certificate) == 1 &&
              SSL_CTX_use_PrivateKey(context->ssl.get(), key) == 1;
    X509_free(certificate);
    EVP_PKEY_free(key);
    for (const QSslCertificate& intermediate : identity.intermediates) {
        X509* issuer = read_pem(intermediate.toPem(), PEM_read_bio_X509);
        // The context takes the certificate over when it succeeds.
        const bool added = ok && issuer && SSL_CTX_add0_chain_cert(context->ssl.get(), issuer) == 1;
        if (!added)
            X509_free(issuer);
        ok = added;
    }
    if (!ok)
        throw std::runtime_error("OpenSslTlsFront: OpenSSL refuses the server identity");
}

OpenSslTlsFront::~OpenSslTlsFront() = default;

quint16 OpenSslTlsFront::listen()
{
    server = new QTcpServer(this);
    server->setMaxPendingConnections(1000);
    QObject::connect(server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        // One signal can stand for several waiting sockets, hence the loop. A relay deletes itself
        // when its client goes; any left are deleted as children of the front, after its context
        // member, which works because each SSL object holds a reference to the SSL_CTX.
        while (QTcpSocket* socket = server->nextPendingConnection())
            new Relay(socket, context->ssl.get(), plain_port, this);
    });
    if (!server->listen(QHostAddress::LocalHost, 0))
        return 0;
    return server->serverPort();
}
