#pragma once

#include "support_servers/test_certificate_authority.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

// Debian's HTTP/2 server nghttpd (package nghttp2-server) in a child process, serving the files
// of a temporary folder over TLS on 127.0.0.1 with an identity issued by a
// TestCertificateAuthority. The local servers of this folder speak HTTP/1.1 only; this one shows
// what a client does with a server that multiplexes. Its verbose log, kept in a file, tells
// how many TLS handshakes it made and which connection carried which request.
class NghttpdServer {
public:
    // One connection as the server saw it: its session number and the paths asked for on it,
    // in the order they arrived.
    struct Session {
        int id = 0;
        QList<QByteArray> paths;
    };

    // Where the program is; empty when it is not installed.
    static QString program();

    explicit NghttpdServer(const TestCertificateAuthority& authority);
    ~NghttpdServer();
    NghttpdServer(const NghttpdServer&) = delete;
    NghttpdServer& operator=(const NghttpdServer&) = delete;

    // Puts a file in the served folder; `path` starts with "/". Folders are made as needed.
    void put_file(const QString& path, const QByteArray& body);
    // Starts the server on a free port. Returns why it could not, or an empty text.
    QString start();

    // "https://127.0.0.1:<port>" followed by `path`, which starts with "/".
    QUrl url(const QString& path) const;

    // Counted from the server's log since it started.
    int tls_handshakes() const;
    QList<Session> sessions() const;

private:
    QString _start_on(quint16 port);
    QByteArray _log() const;

    QTemporaryDir folder;
    QString identity_error;
    QProcess process;
    quint16 port = 0;
};
