/*
 * Sets up a local HTTPS server that fails its client in one chosen way. The constructor derives
 * the server's identity from the fault and registers one route, whose handler takes the good
 * answer and then bends it. A redirect to plain HTTP needs a second server, which gets the good
 * handler while the first one just redirects.
 */
#include "server_faults.h"

#include <QDateTime>

namespace {

std::optional<ServerIdentity> identity_with(ServerFault fault,
                                            const TestCertificateAuthority& authority)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    switch (fault) {
    case ServerFault::untrusted_certificate:
        // An authority of its own signs this one, so the names and dates may be right and the
        // signature still leads nowhere.
        return TestCertificateAuthority(TestCertificateAuthority::Trust::stranger)
            .issue_server_identity();
    case ServerFault::wrong_host_name:
        return authority.issue_server_identity({QStringLiteral("downloads.example.invalid")}, {});
    case ServerFault::expired_certificate:
        return authority.issue_server_identity({QStringLiteral("localhost")},
                                               {QStringLiteral("127.0.0.1")}, now.addDays(-30),
                                               now.addDays(-1));
    // Faults in the answers need a connection that succeeds, so they get a good certificate.
    default:
        return authority.issue_server_identity();
    }
}

ServerResponse faulty_answer(ServerFault fault, ServerResponse good, const QByteArray& path)
{
    switch (fault) {
    case ServerFault::reset_mid_body:
        // Integer division: a body of 1001 bytes is cut after 500.
        good.cut_after = good.body.size() / 2;
        return good;
    case ServerFault::never_answers: {
        ServerResponse silent;
        silent.never_answer = true;
        return silent;
    }
    case ServerFault::redirect_loop:
        return ServerResponse::redirect(302, QUrl(QString::fromLatin1(path)));
    default:
        return good;
    }
}

} // namespace

FaultyServer::FaultyServer(ServerFault fault, const TestCertificateAuthority& authority,
                           QByteArray served_path, ServerHandler good)
    : path(std::move(served_path))
    , server(std::make_unique<LocalHttpsServer>(identity_with(fault, authority)))
    , refused_certificate(fault == ServerFault::untrusted_certificate ||
                          fault == ServerFault::wrong_host_name ||
                          fault == ServerFault::expired_certificate)
{
    // `good` is moved into the plain server here, so the return below must keep it from being used
    // again.
    if (fault == ServerFault::redirect_to_http) {
        plain = std::make_unique<LocalHttpsServer>(std::nullopt);
        plain->route(path, std::move(good));
        const QUrl target = plain->url(QString::fromLatin1(path));
        server->route(
            path, [target](const ServerRequest&) { return ServerResponse::redirect(301, target); });
        return;
    }
    // The handler holds its own copy of the path and so needs no pointer to this object.
    server->route(path, [fault, good = std::move(good), path = path](const ServerRequest& request) {
        return faulty_answer(fault, good(request), path);
    });
}

QUrl FaultyServer::url() const
{
    return server->url(QString::fromLatin1(path));
}

const LocalHttpsServer* FaultyServer::server_behind_the_fault() const
{
    if (plain)
        return plain.get();
    return refused_certificate ? server.get() : nullptr;
}
