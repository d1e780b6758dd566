#pragma once

#include <QString>
#include <QUrl>

#include <chrono>

// Asks a server which TLS version it speaks, for the reason of a failed handshake: neither TLS
// library at hand names the version of a server that speaks only an old one, and one of them
// does not even say that the version was the trouble. Offers everything up to TLS 1.2 in a
// hello of its own and reads the version of the server's answer; nothing else is exchanged.
namespace tls_version_probe {

// "TLS 1.0", "TLS 1.1", "SSL 3.0" or "an old TLS version" when the server at `address` (through
// the proxy a request to it would take) answers with a version older than TLS 1.2, or an empty
// string when it answers otherwise or not within `timeout`. Blocks the calling thread.
QString old_version_of(const QUrl& address, std::chrono::milliseconds timeout);

} // namespace tls_version_probe
