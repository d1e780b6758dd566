#pragma once

#include <QList>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

#include <chrono>

class QNetworkReply;

// The launcher's one network policy: every request verifies the server against the system's
// authorities (plus any the caller adds), follows redirects only when they stay as safe, uses
// the environment's and system's proxies, and gives up after a time without data.
namespace network_policy {

inline constexpr int MAX_REDIRECTS = 10;

QSslConfiguration ssl_configuration(const QList<QSslCertificate>& extra_ca_certificates);

QNetworkRequest make_request(const QUrl& url, std::chrono::milliseconds timeout,
                             const QList<QSslCertificate>& extra_ca_certificates);

// Turns on the system and environment proxy settings once per process.
void use_system_proxies();

// One line describing why a finished reply failed, or an empty string when it did not.
// Statuses from 400 to 599 count as failures.
QString describe_failure(QNetworkReply* reply, std::chrono::milliseconds timeout);

// "404 Not Found" for statuses, with a standard reason phrase when the server sent none.
QString status_with_reason(int status, const QString& reason_phrase);

} // namespace network_policy
