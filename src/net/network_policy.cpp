/*
 * Holds the network rules and wording that the transfers share: which proxy to use, whether a
 * certificate chain is acceptable, and what one line tells the user when a request fails. A
 * Failure carries the raw facts, and describe_failure turns it into text by trying the TLS refusal
 * first, then libcurl's bounds, then the error code. certificate_refusal fills in a Failure of its
 * own and goes through the same tls_reason, so both paths word a refused certificate alike. The
 * only lasting state is Qt's application proxy factory, which use_system_proxies installs and
 * proxy_for then consults.
 */
#include "net/network_policy.h"

#include "net/certificate_check.h"
#include "net/environment_proxy_factory.h"

#include "platform/platform.h"

#include <QNetworkProxy>
#include <QNetworkProxyFactory>

#include <curl/curl.h>

#include <mutex>
#include <utility>

namespace network_policy {

namespace {

// Stands in when the server sent no phrase, as over HTTP/2, which has none. It expects a status
// from 400 to 599, because the default only splits at 500: 418 becomes "Client Error" and 599
// "Server Error".
QString standard_reason(int status)
{
    switch (status) {
    case 400:
        return QStringLiteral("Bad Request");
    case 401:
        return QStringLiteral("Unauthorized");
    case 403:
        return QStringLiteral("Forbidden");
    case 404:
        return QStringLiteral("Not Found");
    case 405:
        return QStringLiteral("Method Not Allowed");
    case 408:
        return QStringLiteral("Request Timeout");
    case 410:
        return QStringLiteral("Gone");
    case 416:
        return QStringLiteral("Range Not Satisfiable");
    case 429:
        return QStringLiteral("Too Many Requests");
    case 500:
        return QStringLiteral("Internal Server Error");
    case 501:
        return QStringLiteral("Not Implemented");
    case 502:
        return QStringLiteral("Bad Gateway");
    case 503:
        return QStringLiteral("Service Unavailable");
    case 504:
        return QStringLiteral("Gateway Timeout");
    default:
        return status < 500 ? QStringLiteral("Client Error") : QStringLiteral("Server Error");
    }
}

// Runs of white space also shrink to one space and the ends are trimmed, so "a\r\n  b " becomes "a
// b".
QString one_line(QString text)
{
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.simplified();
}

// The launcher's own reading of a chain the TLS library refused, where it says more than the
// library's words: a key, a signature or a name constraint, or a host named only where
// browsers no longer look.
QString chain_reason(const Failure& failure, const QString& host)
{
    // A failure may come without a chain; there is nothing to read then, and tls_reason falls back
    // on the library's verdict.
    if (failure.chain.isEmpty())
        return {};
    QString reason = certificate_check::constraint_refusal(failure.chain, host);
    if (reason.isEmpty())
        reason = certificate_check::weakness(failure.chain);
    // The first two checks run whatever the library's verdict was; this one only explains a host
    // mismatch and would mislead for any other refusal.
    if (reason.isEmpty() && failure.tls == tls_library::Refusal::host_mismatch)
        reason = certificate_check::common_name_refusal(failure.chain, host);
    return reason;
}

QString tls_reason(const Failure& failure, const QUrl& address)
{
    // The encoded form is the ASCII one that certificates carry: bücher.example is compared as
    // xn--bcher-kva.example.
    const QString reason = chain_reason(failure, address.host(QUrl::FullyEncoded));
    if (!reason.isEmpty())
        return reason;
    const QString handshake = QStringLiteral("SSL handshake failed: %1");
    using tls_library::Refusal;
    // The cases are listed without a default, so a compiler that checks enum switches can point
    // out a new Refusal that has no wording here.
    switch (failure.tls) {
    case Refusal::untrusted_issuer:
        return handshake.arg(QStringLiteral(
            "The issuer certificate of a locally looked up certificate could not be found"));
    case Refusal::self_signed:
        return handshake.arg(QStringLiteral("The certificate is self-signed, and untrusted"));
    case Refusal::expired:
        return handshake.arg(QStringLiteral("The certificate has expired"));
    case Refusal::not_yet_valid:
        return handshake.arg(QStringLiteral("The certificate is not yet valid"));
    case Refusal::host_mismatch:
        return handshake.arg(QStringLiteral(
            "The host name did not match any of the valid hosts for this certificate"));
    case Refusal::wrong_purpose:
        return handshake.arg(
            QStringLiteral("The certificate is invalid for the specified purpose"));
    case Refusal::revoked:
        return handshake.arg(QStringLiteral("The certificate has been revoked"));
    case Refusal::old_protocol:
        return QStringLiteral("The server offers only a TLS version older than 1.2, which is no "
                              "longer trusted.");
    // These have no fixed wording and go on to the library's own message below. A weak chain has
    // normally been explained by chain_reason already.
    case Refusal::weak:
    case Refusal::other:
    case Refusal::none:
        break;
    }
    return handshake.arg(one_line(QString::fromUtf8(failure.message)));
}

} // namespace

// libcurl's bounds on the framing of an answer, told by its own words (those of 7.88 first).
QString bound_refusal(const Failure& failure, const QUrl& address)
{
    const QByteArray& message = failure.message;
    // The checks depend on libcurl's exact wording. Where a release words an error differently,
    // nothing matches and describe_failure shows libcurl's message instead.
    if (message.contains("hexadecimal"))
        return chunk_size_too_long(address);
    // Its buffer of one trailer line is full.
    if (message == "Out of memory in chunked-encoding")
        return trailers_too_large(address);
    if (message.contains("response headers"))
        return headers_too_large(address);
    // Its buffer of one header line is full; it says nothing more.
    if (failure.code == CURLE_OUT_OF_MEMORY && message.isEmpty())
        return header_line_too_long(address);
    // Empty means that no bound was met, and the caller goes on to the error code.
    return {};
}

QString naming_the_address(const QString& reason, const QUrl& address)
{
    // An empty reason stays empty, so callers can still test for it instead of getting a bare
    // address in brackets.
    if (reason.isEmpty())
        return {};
    // Both values go into one arg call, which fills the markers in a single pass. With chained
    // calls, an address containing %2F would have its "%2" taken for a marker. toDisplayString
    // leaves out any password in the address.
    return QStringLiteral("%1 (%2)").arg(reason, address.toDisplayString());
}

void use_system_proxies()
{
    // Each HttpClient calls this, from whatever thread it lives on. Setting a factory again would
    // make Qt delete the one before it, so only the first call does anything.
    static std::once_flag once;
    // Qt owns the factory from here on.
    std::call_once(once, [] {
        QNetworkProxyFactory::setApplicationProxyFactory(new EnvironmentProxyFactory);
    });
}

QList<QByteArray> der_forms(const QList<QSslCertificate>& certificates)
{
    QList<QByteArray> forms;
    for (const QSslCertificate& certificate : certificates)
        forms << certificate.toDer();
    return forms;
}

// Returns an empty Proxy for a direct connection. Only the first candidate counts; the others Qt
// may offer are not tried.
Proxy proxy_for(const QUrl& url)
{
    Proxy proxy;
    const QList<QNetworkProxy> found = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url));
    if (found.isEmpty())
        return proxy;
    const QNetworkProxy& chosen = found.front();
    QByteArray scheme;
    switch (chosen.type()) {
    case QNetworkProxy::HttpProxy:
    case QNetworkProxy::HttpCachingProxy:
        // The scheme tells how to speak to the proxy itself, so it is http even when the address
        // asked for is https.
        scheme = "http";
        break;
    case QNetworkProxy::Socks5Proxy:
        // Names are looked up by the proxy, as Qt's own client does.
        scheme = "socks5h";
        break;
    // A proxy for FTP only is of no use to these requests and is treated as none.
    case QNetworkProxy::NoProxy:
    case QNetworkProxy::DefaultProxy:
    case QNetworkProxy::FtpCachingProxy:
        return proxy;
    }
    QUrl address;
    address.setScheme(QString::fromLatin1(scheme));
    address.setHost(chosen.hostName());
    address.setPort(chosen.port());
    proxy.address = address.toEncoded();
    // Kept apart from the address, so a password with "@" or ":" in it needs no escaping.
    proxy.user = chosen.user().toUtf8();
    proxy.password = chosen.password().toUtf8();
    return proxy;
}

// Returns an empty string when the chain is accepted. The library's verdict comes first, then the
// host names, then the launcher's own rules; the first objection is the one reported.
QString certificate_refusal(const QList<QByteArray>& chain, const QUrl& address,
                            const tls_library::Session& session)
{
    const QString host = address.host(QUrl::FullyEncoded);
    Failure failure;
    failure.chain = chain;
    failure.tls = tls_library::verify(chain, session);
    // Looked at only when the library had no objection, so that its verdict is not overwritten.
    // Recording a host mismatch lets tls_reason word it and look at the common name as well.
    if (failure.tls == tls_library::Refusal::none &&
        certificate_check::alternative_names_miss(chain, host))
        failure.tls = tls_library::Refusal::host_mismatch;
    if (failure.tls != tls_library::Refusal::none)
        return tls_reason(failure, address);
    // Reached only by a chain the library accepts; the launcher's rules can still refuse it.
    return certificate_check::refusal(chain, host);
}

bool is_lost_connection(const Failure& failure)
{
    // A refused handshake can also surface as a send or receive error, but it is a verdict on the
    // server and not a broken connection.
    if (failure.tls != tls_library::Refusal::none)
        return false;
    // These codes mean that an existing connection broke or closed early. Failing to connect and
    // timing out are left out on purpose of the list's meaning: no answer was cut off by the other
    // side.
    switch (failure.code) {
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return true;
    default:
        return false;
    }
}

QString describe_failure(const Failure& failure, const QUrl& address,
                         std::chrono::milliseconds timeout)
{
    if (failure.tls != tls_library::Refusal::none)
        return naming_the_address(tls_reason(failure, address), address);
    // The bound texts name the address themselves, so they are returned as they are;
    // naming_the_address would repeat it.
    if (const QString bound = bound_refusal(failure, address); !bound.isEmpty())
        return bound;
    QString reason;
    switch (failure.code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        reason = QStringLiteral("Host %1 not found").arg(address.host());
        break;
    case CURLE_COULDNT_CONNECT:
        // Any other failure to connect leaves the reason empty and gets libcurl's message below.
        if (platform::is_refused_connection(failure.os_error))
            reason = QStringLiteral("Connection refused");
        break;
    case CURLE_OPERATION_TIMEDOUT:
        return no_answer(address, timeout);
    default:
        // CONNECT is the request that opens a tunnel through a proxy. A failure there keeps
        // libcurl's words, since "Connection closed" would hide that the proxy was involved.
        if (is_lost_connection(failure) && !failure.message.contains("CONNECT"))
            reason = QStringLiteral("Connection closed");
        break;
    }
    // From here on the text gets more general: libcurl's message for this transfer, then its
    // standard text for the code, so the user is never shown an empty reason.
    if (reason.isEmpty())
        reason = one_line(QString::fromUtf8(failure.message));
    if (reason.isEmpty())
        reason = QString::fromUtf8(curl_easy_strerror(static_cast<CURLcode>(failure.code)));
    return naming_the_address(reason, address);
}

QString no_answer(const QUrl& address, std::chrono::milliseconds timeout)
{
    return QStringLiteral("No answer from %1 within %2 seconds")
        .arg(address.toDisplayString(), seconds_text(timeout));
}

QString past_deadline(const QUrl& address, std::chrono::milliseconds deadline)
{
    return QStringLiteral("The answer from %1 did not complete within %2 seconds")
        .arg(address.toDisplayString(), seconds_text(deadline));
}

QString too_large(const QUrl& address, qint64 limit)
{
    return QStringLiteral("The answer from %1 is larger than the limit of %2")
        .arg(address.toDisplayString(), size_text(limit));
}

QString insecure_redirect(const QUrl& from, const QUrl& to)
{
    return QStringLiteral("Refused the redirect of %1 to the unencrypted address %2")
        .arg(from.toDisplayString(), to.toDisplayString());
}

QString too_many_redirects(const QUrl& address)
{
    return QStringLiteral("Too many redirects for %1").arg(address.toDisplayString());
}

QString header_line_too_long(const QUrl& address)
{
    // The limit is printed from the constant, so the words keep up when the bound is changed; the
    // messages for the other bounds do the same.
    return QStringLiteral("The answer from %1 has a header line longer than the limit of %2")
        .arg(address.toDisplayString(), size_text(MAX_HEADER_LINE));
}

QString headers_too_large(const QUrl& address)
{
    return QStringLiteral("The answer from %1 has more headers than the limit of %2")
        .arg(address.toDisplayString(), size_text(MAX_HEADERS));
}

QString chunk_framing_too_long(const QUrl& address)
{
    return QStringLiteral("The answer from %1 has chunk framing longer than the limit of %2")
        .arg(address.toDisplayString(), size_text(MAX_CHUNK_FRAMING));
}

QString chunk_size_too_long(const QUrl& address)
{
    return QStringLiteral("The answer from %1 has a chunk size longer than %2 digits")
        .arg(address.toDisplayString())
        .arg(MAX_CHUNK_SIZE_DIGITS);
}

QString trailers_too_large(const QUrl& address)
{
    return QStringLiteral("The answer from %1 has trailers longer than the limit of %2")
        .arg(address.toDisplayString(), size_text(MAX_TRAILERS));
}

// Uses the largest unit that divides the size exactly, so nothing is rounded: 1048576 gives "1
// MiB", 1572864 gives "1536 KiB" and 1536 gives "1536 bytes".
QString size_text(qint64 bytes)
{
    constexpr qint64 KIB = 1024;
    for (const auto& [unit, name] :
         {std::pair{KIB * KIB * KIB, "GiB"}, std::pair{KIB * KIB, "MiB"}, std::pair{KIB, "KiB"}}) {
        // The first test keeps zero, which every unit divides, from becoming "0 GiB"; it ends as
        // "0 bytes".
        if (bytes >= unit && bytes % unit == 0)
            return QStringLiteral("%1 %2").arg(bytes / unit).arg(QLatin1String(name));
    }
    return QStringLiteral("%1 bytes").arg(bytes);
}

// Whole seconds come out without decimals: 30000 ms gives "30" and 1500 ms gives "1.5".
// QString::number keeps six significant digits, so 1234567 ms gives "1234.57".
QString seconds_text(std::chrono::milliseconds duration)
{
    return QString::number(static_cast<double>(duration.count()) / 1000.0);
}

QString status_with_reason(int status, const QString& reason_phrase)
{
    // A phrase of nothing but spaces counts as missing. The server's own phrase is put on one
    // line, since it ends up in a one-line message.
    const QString reason =
        reason_phrase.trimmed().isEmpty() ? standard_reason(status) : one_line(reason_phrase);
    // The number is filled in first; a "%" in the server's phrase then comes too late to be taken
    // for a marker.
    return QStringLiteral("%1 %2").arg(status).arg(reason);
}

QString failure_status(int status, const QByteArray& reason_phrase, const QUrl& address)
{
    // The phrase comes from the server and may hold anything, so it and the address are filled in
    // by one arg call.
    return QStringLiteral("The server answered %1 for %2")
        .arg(status_with_reason(status, QString::fromUtf8(reason_phrase)),
             address.toDisplayString());
}

} // namespace network_policy
