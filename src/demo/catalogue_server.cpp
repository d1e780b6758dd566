/*
 * Answers requests for the catalogue and other published files by registering one route for each
 * on the HTTPS server it owns.
 */
#include "demo/catalogue_server.h"

namespace {

constexpr char CATALOGUE_PATH[] = "/apps_remote.json";

} // namespace

CatalogueServer::CatalogueServer(const TestCertificateAuthority& authority)
    : http_server(authority.issue_server_identity())
{
}

void CatalogueServer::publish_catalogue(const QByteArray& json)
{
    // The handler holds its own copy of the document, so it can answer after this call has
    // returned.
    http_server.route(CATALOGUE_PATH, [json](const ServerRequest&) {
        return ServerResponse::text(200, "application/json", json);
    });
}

void CatalogueServer::publish(const QString& path, const QByteArray& content_type,
                              const QByteArray& body)
{
    // The slash is added here: "icons/a.png" is served at "/icons/a.png".
    http_server.route('/' + path.toUtf8(), [content_type, body](const ServerRequest&) {
        return ServerResponse::text(200, content_type, body);
    });
}

QUrl CatalogueServer::catalogue_url() const
{
    return http_server.url(QString::fromLatin1(CATALOGUE_PATH));
}

QString CatalogueServer::base_url() const
{
    return http_server.url().toString();
}
