/*
 * Joins a certificate authority and an HTTPS server that uses an identity issued by it. Bodies
 * handed to serve_catalogue and serve become routes, and settings() returns the catalogue address,
 * the icon root and the authority's certificate together, so a launcher given them finds and
 * trusts this server.
 */
#include "support_servers/distribution_server.h"

namespace {

constexpr char CATALOGUE_PATH[] = "/apps_remote.json";

} // namespace

DistributionServer::DistributionServer()
    : http_server(certificate_authority.issue_server_identity())
{
}

void DistributionServer::serve_catalogue(const QByteArray& body, const QByteArray& content_type,
                                         int status)
{
    // Captures by value, because the handler runs after the caller's arguments are gone.
    http_server.route(CATALOGUE_PATH, [=](const ServerRequest&) {
        return ServerResponse::text(status, content_type, body);
    });
}

void DistributionServer::serve(const QByteArray& path, const QByteArray& content_type,
                               const QByteArray& body)
{
    http_server.route(
        path, [=](const ServerRequest&) { return ServerResponse::text(200, content_type, body); });
}

QUrl DistributionServer::catalogue_url() const
{
    return http_server.url(QString::fromLatin1(CATALOGUE_PATH));
}

QString DistributionServer::base_url() const
{
    return http_server.url(QStringLiteral("/")).toString();
}

LauncherSettings DistributionServer::settings() const
{
    LauncherSettings settings;
    settings.remote_config_url = catalogue_url();
    settings.base_icon_url = base_url();
    settings.extra_ca_certificates = {certificate_authority.certificate()};
    return settings;
}
