/*
 * Judges a server's certificate chain and words the first objection as a sentence, an empty string
 * meaning there is none. The public functions first turn the DER chain into facts through
 * read_chain, then hand them to the name, name constraint and strength checks. refusal runs these
 * three in that order and also reports a chain that is empty or unreadable, which the other public
 * functions treat as nothing found. The checks past read_chain take the first certificate for
 * granted, so a problem in reading must be tested before they are called. Nothing is kept between
 * calls.
 */
#include "net/certificate_check.h"

#include "platform/certificate_facts.h"

#include <QHostAddress>
#include <QStringList>
#include <QtEndian>

#include <optional>
#include <vector>

namespace certificate_check {

namespace {

// Smallest key sizes that pass; a key of exactly this size is accepted.
constexpr int MIN_RSA_DSA_BITS = 2048;
constexpr int MIN_EC_BITS = 256;
constexpr int NAMES_SHOWN = 5;

// Brings a name to the form in which names are compared: "Example.COM." becomes "example.com".
// Only one final dot goes. Both sides of a comparison need this, or equal names would differ.
QString normalised(QString name)
{
    name = name.toLower();
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    return name;
}

// The address `host` names, in network byte order, when it is an IPv4 or IPv6 address.
std::optional<QByteArray> ip_bytes(const QString& host)
{
    QHostAddress address;
    // An address with a zone, such as "fe80::1%eth0", is not taken as an address, because a
    // certificate holds bare address bytes with no room for a zone.
    if (host.contains(QLatin1Char('%')) || !address.setAddress(host))
        return std::nullopt;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 value = address.toIPv4Address();
        QByteArray bytes(4, Qt::Uninitialized);
        for (int i = 0; i < 4; ++i)
            bytes[i] = static_cast<char>(value >> (8 * (3 - i)));
        return bytes;
    }
    const Q_IPV6ADDR value = address.toIPv6Address();
    return QByteArray(reinterpret_cast<const char*>(value.c), 16);
}

// The length tells the kind of address: 4 bytes for IPv4, 16 for IPv6. Any other length is shown
// in hex, so that a message still has something to print.
QString ip_text(const QByteArray& bytes)
{
    if (bytes.size() == 4)
        return QHostAddress(qFromBigEndian<quint32>(bytes.constData())).toString();
    if (bytes.size() == 16)
        return QHostAddress(reinterpret_cast<const quint8*>(bytes.constData())).toString();
    return QString::fromLatin1(bytes.toHex());
}

// RFC 6125: a wildcard is the whole left-most label only, it stands for exactly one label, and
// it never stands beside a single label ("*.com").
bool name_matches(const QString& pattern, const QString& host)
{
    // Only the pattern is normalised here; `host` must come in normalised already.
    const QString name = normalised(pattern);
    if (!name.contains(QLatin1Char('*')))
        return name == host;
    if (!name.startsWith(QStringLiteral("*.")))
        return false;
    const QString parent = name.mid(2);
    // "*.example.com" leaves "example.com", which has a dot and may go on; "*.com" leaves "com"
    // and matches nothing.
    if (parent.contains(QLatin1Char('*')) || !parent.contains(QLatin1Char('.')))
        return false;
    // Cutting the first label of "a.example.com" leaves "example.com", a match for
    // "*.example.com"; "a.b.example.com" leaves "b.example.com", which is not. A host with an
    // empty first label is refused too.
    const qsizetype dot = host.indexOf(QLatin1Char('.'));
    return dot > 0 && host.mid(dot + 1) == parent;
}

// For the message only: past the limit, the remaining names shrink to one ellipsis, so a
// certificate for hundreds of hosts still gives a readable sentence.
QString names_of(const CertificateFacts& facts)
{
    QStringList names = facts.dns_names;
    for (const QByteArray& address : facts.ip_addresses)
        names << ip_text(address);
    if (names.size() > NAMES_SHOWN) {
        names = names.mid(0, NAMES_SHOWN);
        names << QStringLiteral("…");
    }
    return names.join(QStringLiteral(", "));
}

QString name_refusal(const CertificateFacts& leaf, const QString& host)
{
    if (leaf.dns_names.isEmpty() && leaf.ip_addresses.isEmpty())
        return QStringLiteral("The certificate names its host only in its common name, which is "
                              "no longer trusted.");
    const QString wanted = normalised(host);
    // An address is sought only among the certificate's addresses, never its DNS names. Comparing
    // bytes makes different spellings of one IPv6 address equal.
    if (const std::optional<QByteArray> address = ip_bytes(wanted)) {
        if (leaf.ip_addresses.contains(*address))
            return {};
    } else {
        for (const QString& name : leaf.dns_names)
            if (name_matches(name, wanted))
                return {};
    }
    return QStringLiteral("The certificate is for %1, not for %2.").arg(names_of(leaf), host);
}

// The name carries its article to fit the sentence in weakness_of. The empty result for other
// kinds does not show there, since their floor is 0 bits.
QString key_name(CertificateFacts::KeyType type)
{
    switch (type) {
    case CertificateFacts::KeyType::rsa:
        return QStringLiteral("an RSA");
    case CertificateFacts::KeyType::dsa:
        return QStringLiteral("a DSA");
    case CertificateFacts::KeyType::ec:
        return QStringLiteral("an EC");
    case CertificateFacts::KeyType::other:
        break;
    }
    return {};
}

// The key is weighed before the root is let off, so a root with a 1024-bit RSA key is refused
// although its signature is not looked at.
QString weakness_of(const CertificateFacts& facts, const QString& which, bool is_root)
{
    const int floor = facts.key_type == CertificateFacts::KeyType::ec      ? MIN_EC_BITS
                      : facts.key_type == CertificateFacts::KeyType::other ? 0
                                                                           : MIN_RSA_DSA_BITS;
    if (facts.key_bits < floor)
        return QStringLiteral("%1 has %2 key of only %3 bits, which is no longer trusted.")
            .arg(which, key_name(facts.key_type))
            .arg(facts.key_bits);
    // The root is trusted as itself, not for a signature.
    if (is_root)
        return {};
    if (facts.signature_hash == CertificateFacts::SignatureHash::sha1)
        return QStringLiteral("%1 is signed with SHA-1, which is no longer trusted.").arg(which);
    if (facts.signature_hash == CertificateFacts::SignatureHash::md5)
        return QStringLiteral("%1 is signed with MD5, which is no longer trusted.").arg(which);
    return {};
}

// RFC 5280: "example.com" stands for itself and the names below it, ".example.com" only for
// those below it, and an empty name for every name.
bool dns_in_subtree(const QString& name, const QString& subtree)
{
    // `name` must be normalised by the caller; only the subtree is normalised here.
    const QString base = normalised(subtree);
    if (base.isEmpty())
        return true;
    if (base.startsWith(QLatin1Char('.')))
        return name.endsWith(base);
    // The added dot keeps the match on a label boundary: "a.example.com" lies below "example.com",
    // "badexample.com" does not.
    return name == base || name.endsWith(QLatin1Char('.') + base);
}

bool ip_in_range(const QByteArray& address, const QByteArray& range)
{
    if (range.size() != 2 * address.size())
        return false;
    for (qsizetype i = 0; i < address.size(); ++i) {
        const char mask = range[address.size() + i];
        if ((address[i] & mask) != (range[i] & mask))
            return false;
    }
    return true;
}

// Exclusions are tried first, so they win over a permission for the same name. An empty permitted
// list sets no limit, but once it has an entry, a name that matches none is refused.
template <typename Matches>
bool allowed_by(const QList<QByteArray>& permitted, const QList<QByteArray>& excluded,
                Matches matches)
{
    for (const QByteArray& subtree : excluded)
        if (matches(subtree))
            return false;
    if (permitted.isEmpty())
        return true;
    for (const QByteArray& subtree : permitted)
        if (matches(subtree))
            return true;
    return false;
}

bool name_allowed(const CertificateFacts& authority, const QString& name)
{
    const QString wanted = normalised(name);
    if (const std::optional<QByteArray> address = ip_bytes(wanted))
        return allowed_by(authority.permitted_names.ip_ranges, authority.excluded_names.ip_ranges,
                          [&](const QByteArray& range) { return ip_in_range(*address, range); });
    // allowed_by takes byte lists so that it serves addresses and DNS names alike; the DNS
    // subtrees go to UTF-8 here and back in the matcher.
    const auto as_bytes = [](const QStringList& names) {
        QList<QByteArray> bytes;
        for (const QString& subtree : names)
            bytes << subtree.toUtf8();
        return bytes;
    };
    return allowed_by(as_bytes(authority.permitted_names.dns_names),
                      as_bytes(authority.excluded_names.dns_names), [&](const QByteArray& subtree) {
                          return dns_in_subtree(wanted, QString::fromUtf8(subtree));
                      });
}

// The host first, then the other names the certificate is for.
QString constraint_refusal_in(const std::vector<CertificateFacts>& chain, const QString& host)
{
    QStringList names{host};
    names += chain.front().dns_names;
    for (const QByteArray& address : chain.front().ip_addresses)
        names << ip_text(address);
    // Starts at 1 because the server's own certificate is not its own authority; a chain of one
    // therefore passes. Each later certificate, the root included, can refuse a name on its own.
    for (const QString& name : names)
        for (size_t i = 1; i < chain.size(); ++i)
            if (!name_allowed(chain[i], name))
                return QStringLiteral("The certificate's authority may not issue certificates "
                                      "for %1.")
                    .arg(name);
    return {};
}

// With `problem` empty, `facts` has one entry for each certificate, in chain order. Otherwise it
// may hold just those before the unreadable one.
struct ReadChain {
    std::vector<CertificateFacts> facts;
    QString problem;
};

QString which_certificate(qsizetype index, bool is_root)
{
    if (index == 0)
        return QStringLiteral("The certificate");
    return is_root ? QStringLiteral("The root certificate")
                   : QStringLiteral("An intermediate certificate");
}

ReadChain read_chain(const QList<QByteArray>& chain)
{
    ReadChain read;
    if (chain.isEmpty())
        read.problem = QStringLiteral("The server presented no certificate.");
    for (qsizetype i = 0; i < chain.size() && read.problem.isEmpty(); ++i) {
        std::optional<CertificateFacts> facts = read_certificate_facts(chain[i]);
        // Whether a certificate is self-issued is known only once it is read, so an unreadable
        // last one is called an intermediate.
        if (!facts)
            read.problem = QStringLiteral("%1 cannot be read.").arg(which_certificate(i, false));
        else
            read.facts.push_back(std::move(*facts));
    }
    return read;
}

QString weakness_in(const std::vector<CertificateFacts>& chain)
{
    for (size_t i = 0; i < chain.size(); ++i) {
        // A root is the last certificate, self-issued and not the server's own. A lone self-signed
        // certificate is thus no root here, and its signature is weighed as well.
        const bool is_root = i > 0 && i + 1 == chain.size() && chain[i].self_issued;
        const QString problem =
            weakness_of(chain[i], which_certificate(static_cast<qsizetype>(i), is_root), is_root);
        if (!problem.isEmpty())
            return problem;
    }
    return {};
}

} // namespace

QString refusal(const QList<QByteArray>& chain, const QString& host)
{
    const ReadChain read = read_chain(chain);
    if (!read.problem.isEmpty())
        return read.problem;
    QString problem = name_refusal(read.facts.front(), host);
    if (problem.isEmpty())
        problem = constraint_refusal_in(read.facts, host);
    return problem.isEmpty() ? weakness_in(read.facts) : problem;
}

QString constraint_refusal(const QList<QByteArray>& chain, const QString& host)
{
    const ReadChain read = read_chain(chain);
    return read.problem.isEmpty() ? constraint_refusal_in(read.facts, host) : QString();
}

QString weakness(const QList<QByteArray>& chain)
{
    const ReadChain read = read_chain(chain);
    return read.problem.isEmpty() ? weakness_in(read.facts) : QString();
}

bool alternative_names_miss(const QList<QByteArray>& chain, const QString& host)
{
    const ReadChain read = read_chain(chain);
    if (!read.problem.isEmpty())
        return false;
    const CertificateFacts& leaf = read.facts.front();
    // name_refusal also refuses a certificate without alternative names, which is not a mismatch,
    // hence the test for their presence first.
    return (!leaf.dns_names.isEmpty() || !leaf.ip_addresses.isEmpty()) &&
           !name_refusal(leaf, host).isEmpty();
}

// A matching common name is not enough for a sentence: if the alternative names cover `host` too,
// name_refusal returns an empty string.
QString common_name_refusal(const QList<QByteArray>& chain, const QString& host)
{
    const ReadChain read = read_chain(chain);
    if (!read.problem.isEmpty() || !name_matches(read.facts.front().common_name, normalised(host)))
        return {};
    return name_refusal(read.facts.front(), host);
}

} // namespace certificate_check
