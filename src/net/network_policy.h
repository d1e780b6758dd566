#pragma once

#include "platform/tls_library.h"

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <chrono>

// The launcher's one network policy: every request verifies the server against the system's
// authorities (plus any the caller adds) and the launcher's own certificate checks, follows
// redirects only when they stay as safe, uses the environment's and system's proxies, bounds
// every byte of an answer, and is watched by a TransferWatchdog that gives up after a time
// without data, past a deadline or below a speed (TransferLimits).
namespace network_policy {

inline constexpr int MAX_REDIRECTS = 10;
// How often a transfer's limits are checked, at most: once a second keeps the cost of watching
// out of the transfer's way. Shorter limits (in tests) are checked a few times within each.
inline constexpr std::chrono::milliseconds PROGRESS_CHECK_INTERVAL{1000};

// Bounds on the bytes of an answer around its body.
inline constexpr qint64 MAX_HEADER_LINE = qint64(100) * 1024;   // the status line too
inline constexpr qint64 MAX_HEADERS = qint64(256) * 1024;       // one answer's, all lines
inline constexpr qint64 MAX_CHUNK_FRAMING = qint64(100) * 1024; // between two pieces of body
inline constexpr int MAX_CHUNK_SIZE_DIGITS = 16;
inline constexpr qint64 MAX_TRAILERS = qint64(64) * 1024;

inline constexpr char USER_AGENT[] = "BrixtaneLauncher/1.0";

// Turns on the system and environment proxy settings once per process.
void use_system_proxies();

// The certificates' DER forms, as the transfers take them.
QList<QByteArray> der_forms(const QList<QSslCertificate>& certificates);

// The proxy for one address, in libcurl's form: "" for none, else "scheme://host:port".
struct Proxy {
    QByteArray address;
    QByteArray user;
    QByteArray password;
};
Proxy proxy_for(const QUrl& url);

// What libcurl reported about a failed transfer.
struct Failure {
    int code = 0; // CURLcode
    QByteArray message;
    long os_error = 0;
    tls_library::Refusal tls = tls_library::Refusal::none;
    QList<QByteArray> chain; // the server's certificates, DER, when known
};

// "{reason} ({address})", or an empty string for an empty reason.
QString naming_the_address(const QString& reason, const QUrl& address);

// Whether the failure is a connection that closed or broke under the transfer, after it was
// made (not a refusal, a name not found or a TLS failure).
bool is_lost_connection(const Failure& failure);

// Why libcurl ended an answer past one of its own bounds on the bytes around the body, naming
// the address, or an empty string.
QString bound_refusal(const Failure& failure, const QUrl& address);

// One line describing why the transfer of `address` failed. `timeout` words a connection that
// never answered.
QString describe_failure(const Failure& failure, const QUrl& address,
                         std::chrono::milliseconds timeout);

// Why a server's chain whose TLS session is up is refused for `address`'s host, or an empty
// string: the system's own verdict on the chain (tls_library::verify),
// then the launcher's (certificate_check.h). A host name that does not match is worded as the
// TLS library's refusal of it is.
QString certificate_refusal(const QList<QByteArray>& chain, const QUrl& address,
                            const tls_library::Session& session);

// The one-line messages of the limits, naming the address.
QString no_answer(const QUrl& address, std::chrono::milliseconds timeout);
QString past_deadline(const QUrl& address, std::chrono::milliseconds deadline);
QString too_large(const QUrl& address, qint64 limit);
QString insecure_redirect(const QUrl& from, const QUrl& to);
QString too_many_redirects(const QUrl& address);
QString header_line_too_long(const QUrl& address);
QString headers_too_large(const QUrl& address);
QString chunk_framing_too_long(const QUrl& address);
QString chunk_size_too_long(const QUrl& address);
QString trailers_too_large(const QUrl& address);

// "8 MiB", "64 KiB" or "1000 bytes"; "60" or "0.3" (seconds).
QString size_text(qint64 bytes);
QString seconds_text(std::chrono::milliseconds duration);

// "404 Not Found" for statuses, with a standard reason phrase when the server sent none.
QString status_with_reason(int status, const QString& reason_phrase);
// "The server answered 404 Not Found for {address}".
QString failure_status(int status, const QByteArray& reason_phrase, const QUrl& address);

} // namespace network_policy
