#pragma once

#include "app_manager/launcher_settings.h"
#include "support_servers/local_https_server.h"
#include "support_servers/test_certificate_authority.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

// A stand-in for the distributor's server on 127.0.0.1: the catalogue "apps_remote.json" at
// its root and any other files (icons) under their paths, over HTTPS with a certificate
// authority made for it. Other local services (a fake Drive) may be given the same authority.
class DistributionServer {
public:
    DistributionServer();
    DistributionServer(const DistributionServer&) = delete;
    DistributionServer& operator=(const DistributionServer&) = delete;

    void serve_catalogue(const QByteArray& body,
                         const QByteArray& content_type = "application/json", int status = 200);
    // `path` starts with "/".
    void serve(const QByteArray& path, const QByteArray& content_type, const QByteArray& body);

    QUrl catalogue_url() const;
    // The server's root, ending in "/", as `BASE_ICON_URL` is.
    QString base_url() const;
    // Settings that send the launcher here and trust this server's authority.
    LauncherSettings settings() const;

    LocalHttpsServer& server() { return http_server; }
    const TestCertificateAuthority& authority() const { return certificate_authority; }

private:
    TestCertificateAuthority certificate_authority;
    LocalHttpsServer http_server;
};
