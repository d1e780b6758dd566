#include "net/network_policy.h"

#include "net/certificate_check.h"
#include "net/environment_proxy_factory.h"

#include <QNetworkProxyFactory>
#include <QNetworkReply>

#include <mutex>
#include <utility>

namespace network_policy {

namespace {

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

QString one_line(QString text)
{
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.simplified();
}

QList<QByteArray> peer_chain(QNetworkReply* reply)
{
    QList<QByteArray> chain;
    for (const QSslCertificate& certificate : reply->sslConfiguration().peerCertificateChain())
        chain << certificate.toDer();
    return chain;
}

QString naming_the_address(const QString& reason, QNetworkReply* reply)
{
    if (reason.isEmpty())
        return {};
    return QStringLiteral("%1 (%2)").arg(reason, reply->url().toDisplayString());
}

// OpenSSL's reasons when the server and the client share no TLS version: the server speaks
// only versions older than the ones the client takes. Schannel gives no reason of its own for it.
bool shares_no_tls_version(const QString& error)
{
    return error.contains(QLatin1String("protocol version"), Qt::CaseInsensitive) ||
           error.contains(QLatin1String("unsupported protocol"), Qt::CaseInsensitive);
}

} // namespace

QSslConfiguration ssl_configuration(const QList<QSslCertificate>& extra_ca_certificates)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!extra_ca_certificates.isEmpty())
        configuration.addCaCertificates(extra_ca_certificates);
    return configuration;
}

QNetworkRequest make_request(const QUrl& url, const QList<QSslCertificate>& extra_ca_certificates)
{
    QNetworkRequest request(url);
    request.setSslConfiguration(ssl_configuration(extra_ca_certificates));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(MAX_REDIRECTS);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("BrixtaneLauncher/1.0"));
    return request;
}

void use_system_proxies()
{
    static std::once_flag once;
    // Qt owns the factory from here on.
    std::call_once(once, [] {
        QNetworkProxyFactory::setApplicationProxyFactory(new EnvironmentProxyFactory);
    });
}

QString certificate_refusal(QNetworkReply* reply)
{
    return naming_the_address(
        certificate_check::refusal(peer_chain(reply), reply->url().host(QUrl::FullyEncoded)),
        reply);
}

QString certificate_weakness(QNetworkReply* reply)
{
    const QList<QByteArray> chain = peer_chain(reply);
    QString reason =
        certificate_check::constraint_refusal(chain, reply->url().host(QUrl::FullyEncoded));
    if (reason.isEmpty())
        reason = certificate_check::weakness(chain);
    return naming_the_address(reason, reply);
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

QString size_text(qint64 bytes)
{
    constexpr qint64 KIB = 1024;
    for (const auto& [unit, name] :
         {std::pair{KIB * KIB * KIB, "GiB"}, std::pair{KIB * KIB, "MiB"}, std::pair{KIB, "KiB"}}) {
        if (bytes >= unit && bytes % unit == 0)
            return QStringLiteral("%1 %2").arg(bytes / unit).arg(QLatin1String(name));
    }
    return QStringLiteral("%1 bytes").arg(bytes);
}

QString seconds_text(std::chrono::milliseconds duration)
{
    return QString::number(static_cast<double>(duration.count()) / 1000.0);
}

QString status_with_reason(int status, const QString& reason_phrase)
{
    const QString reason =
        reason_phrase.trimmed().isEmpty() ? standard_reason(status) : one_line(reason_phrase);
    return QStringLiteral("%1 %2").arg(status).arg(reason);
}

QString describe_failure(QNetworkReply* reply, std::chrono::milliseconds timeout)
{
    const QString address = reply->url().toDisplayString();
    const QVariant status_attribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = status_attribute.isValid() ? status_attribute.toInt() : 0;
    if (status >= 400 && status <= 599) {
        const QString reason =
            reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        return QStringLiteral("The server answered %1 for %2")
            .arg(status_with_reason(status, reason), address);
    }
    switch (reply->error()) {
    case QNetworkReply::NoError:
        return {};
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
        return no_answer(reply->url(), timeout);
    case QNetworkReply::InsecureRedirectError:
        // The reply already carries the refused target; name the address that was asked for.
        return QStringLiteral("Refused the redirect of %1 to the unencrypted address %2")
            .arg(reply->request().url().toDisplayString(), address);
    case QNetworkReply::TooManyRedirectsError:
        return QStringLiteral("Too many redirects for %1").arg(address);
    case QNetworkReply::SslHandshakeFailedError:
        if (shares_no_tls_version(reply->errorString()))
            return naming_the_address(
                QStringLiteral("The server offers only a TLS version older than 1.2, which is "
                               "no longer trusted."),
                reply);
        break;
    default:
        break;
    }
    return QStringLiteral("%1 (%2)").arg(one_line(reply->errorString()), address);
}

} // namespace network_policy
