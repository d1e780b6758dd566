#pragma once

#include "support_servers/local_https_server.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

// A local stand-in for the distributor's server: the catalogue "apps_remote.json" at its root
// and any other files (icons) under their paths, over HTTPS on 127.0.0.1.
class CatalogueServer {
public:
    explicit CatalogueServer(const TestCertificateAuthority& authority);

    void publish_catalogue(const QByteArray& json);
    // `path` is relative to the server's root, as catalogue entries name icons.
    void publish(const QString& path, const QByteArray& content_type, const QByteArray& body);

    QUrl catalogue_url() const;
    // The server's root, ending in "/".
    QString base_url() const;
    LocalHttpsServer& server() { return http_server; }

private:
    LocalHttpsServer http_server;
};
