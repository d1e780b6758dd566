#pragma once

#include <QByteArray>
#include <QList>

#include <curl/curl.h>

// What differs between the TLS libraries under libcurl: OpenSSL on Linux, schannel on Windows.
namespace tls_library {

// Why the TLS library refused a server, as far as the launcher words it for the user.
enum class Refusal {
    none,
    untrusted_issuer, // no trusted authority issued the chain
    self_signed,      // the server's certificate signed itself and nobody trusts it
    expired,
    not_yet_valid,
    host_mismatch,
    wrong_purpose, // not a certificate for servers
    revoked,
    weak,         // a key or signature below the library's own floor
    old_protocol, // the server offers only TLS versions older than the client takes
    other,
};

// Per transfer: authorities trusted besides the system's, DER, and the chain the server sent
// when the library refused it (where the library can tell it; empty otherwise).
struct Session {
    QList<QByteArray> extra_authorities;
    QList<QByteArray> refused_chain;
};

// Sets the library's own options of `handle`: the extra authorities, revocation checks where
// they can be made, and keeping the chain of a refused server in `session`, which must outlive
// the transfer.
void set_up(CURL* handle, Session& session);

// The system's verdict on a chain the server sent (DER, its own certificate first) whose TLS
// session is up, beyond the host name: trusted by the system's authorities or the session's
// extra ones, within its validity, for servers. Where the TLS library has weighed all this
// before the session came up, as OpenSSL does, there is nothing to add and the verdict is none.
Refusal verify(const QList<QByteArray>& chain, const Session& session);

// The reason behind `code` when it is a TLS failure, from what the library left in `handle`
// and its words in `message`.
Refusal refusal(CURL* handle, CURLcode code, const QByteArray& message);

} // namespace tls_library
