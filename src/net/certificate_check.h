#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The launcher's own judgement of a server's certificate chain, beyond what the TLS library
// checks, so that it holds the same whatever library or defaults the system has: host names as
// browsers match them (only the subjectAltName counts), the name constraints of its authorities,
// and floors for keys and signatures.
// Takes the chain as the server presented it, DER, the server's own certificate first; the
// sentences it returns say what is wrong, for the user.
namespace certificate_check {

// Why the chain is not to be trusted for `host` (a DNS name in its ASCII form, or an IP
// address), or an empty string when it is.
QString refusal(const QList<QByteArray>& chain, const QString& host);

// As refusal, weighing only the keys and the signatures; a chain it cannot read is left to the
// TLS library's verdict.
QString weakness(const QList<QByteArray>& chain);

// As refusal, weighing only the name constraints of the authorities in the chain against
// `host` and the names of the server's certificate.
QString constraint_refusal(const QList<QByteArray>& chain, const QString& host);

// Whether the server's certificate has alternative names and none of them is `host`: the
// refusal a TLS library gives for a host name that does not match.
bool alternative_names_miss(const QList<QByteArray>& chain, const QString& host);

// For a chain the TLS library refused for its host name: the launcher's sentence when the
// server's certificate names `host` in its common name only, where neither browsers nor the
// library look (its alternative names say which hosts it is for), or an empty string.
QString common_name_refusal(const QList<QByteArray>& chain, const QString& host);

} // namespace certificate_check
