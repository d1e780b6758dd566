#pragma once

#include "support_servers/local_https_server.h"

#include <QByteArray>
#include <QMetaType>
#include <QUrl>

#include <memory>

// The faults of a server that a client must end in one clear failure: three in its certificate,
// four in its answers.
enum class ServerFault {
    reset_mid_body,
    never_answers,
    untrusted_certificate,
    wrong_host_name,
    expired_certificate,
    redirect_to_http,
    redirect_loop,
};
Q_DECLARE_METATYPE(ServerFault)

// Serves `served_path` with one fault, where `good` would answer without it: a certificate the
// client must refuse (one of an authority nobody trusts, or of `authority` for another host or
// expired), a redirect to a plain HTTP server, or `good`'s answer cut half-way through its body,
// never sent, or replaced by a redirect to itself.
class FaultyServer {
public:
    FaultyServer(ServerFault fault, const TestCertificateAuthority& authority,
                 QByteArray served_path, ServerHandler good);

    // The address to ask for.
    QUrl url() const;
    // The server that the fault must keep every request from (the one with the refused
    // certificate, or the plain one a redirect leads to), or none for a fault in the answers.
    const LocalHttpsServer* server_behind_the_fault() const;

private:
    QByteArray path;
    std::unique_ptr<LocalHttpsServer> plain; // where a redirect to HTTP leads
    std::unique_ptr<LocalHttpsServer> server;
    bool refused_certificate;
};
