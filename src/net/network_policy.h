#pragma once

#include <QList>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <chrono>

class QNetworkReply;

// The launcher's one network policy: every request verifies the server against the system's
// authorities (plus any the caller adds), follows redirects only when they stay as safe, uses
// the environment's and system's proxies, and is watched by a TransferWatchdog that gives up
// after a time without data, past a deadline or below a speed (TransferLimits).
namespace network_policy {

inline constexpr int MAX_REDIRECTS = 10;
// How often a transfer's limits are checked, at most: once a second keeps the cost of watching
// out of the transfer's way. Shorter limits (in tests) are checked a few times within each.
inline constexpr std::chrono::milliseconds PROGRESS_CHECK_INTERVAL{1000};

QSslConfiguration ssl_configuration(const QList<QSslCertificate>& extra_ca_certificates);

QNetworkRequest make_request(const QUrl& url, const QList<QSslCertificate>& extra_ca_certificates);

// Turns on the system and environment proxy settings once per process.
void use_system_proxies();

// One line describing why a finished reply failed, or an empty string when it did not.
// Statuses from 400 to 599 count as failures.
QString describe_failure(QNetworkReply* reply, std::chrono::milliseconds timeout);

// Why the server's certificate chain for a reply whose TLS session is up is refused
// (certificate_check.h), naming the address, or an empty string.
QString certificate_refusal(QNetworkReply* reply);
// The same for a reply whose certificate the TLS library refused, weighing only its keys and
// signatures: the library's own words for those name no reason.
QString certificate_weakness(QNetworkReply* reply);

// The one-line messages of the limits, naming the address.
QString no_answer(const QUrl& address, std::chrono::milliseconds timeout);
QString past_deadline(const QUrl& address, std::chrono::milliseconds deadline);
QString too_large(const QUrl& address, qint64 limit);

// "8 MiB", "64 KiB" or "1000 bytes"; "60" or "0.3" (seconds).
QString size_text(qint64 bytes);
QString seconds_text(std::chrono::milliseconds duration);

// "404 Not Found" for statuses, with a standard reason phrase when the server sent none.
QString status_with_reason(int status, const QString& reason_phrase);

} // namespace network_policy
