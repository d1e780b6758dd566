#pragma once

#include <QDateTime>
#include <QSslCertificate>
#include <QSslKey>
#include <QStringList>

#include <memory>

// The TLS versions a server speaks: today's, or only one that clients no longer take.
enum class ServedTls { current, only_tls_1_0, only_tls_1_1 };

// A server's certificate chain and key, ready for QSslConfiguration.
struct ServerIdentity {
    QSslCertificate certificate;
    QSslKey private_key;
    QList<QSslCertificate> intermediates; // sent after the certificate, its issuer first
    // A key or signature that today's TLS libraries refuse to serve by default.
    bool weak = false;
    ServedTls served_tls = ServedTls::current;
};

// How a server certificate is made; the defaults give a good one for "localhost" and 127.0.0.1.
struct CertificateShape {
    QStringList dns_names{QStringLiteral("localhost")};
    QStringList ip_addresses{QStringLiteral("127.0.0.1")};
    QByteArray common_name;        // the first name when empty
    bool alternative_names = true; // false: the common name alone names the host
    int rsa_bits = 0;              // an RSA key of this size instead of the usual key
    bool sha1_signed = false;
    // Issued by an intermediate authority of this one, itself signed with SHA-1.
    bool sha1_intermediate = false;
    // Issued by an intermediate authority of this one with these name constraints, in
    // OpenSSL's configuration syntax ("critical,permitted;DNS:example.com"), when not empty.
    QByteArray intermediate_name_constraints;
    ServedTls served_tls = ServedTls::current;
};

// A certificate authority made fresh for one run, never written to disk. It issues server
// certificates for loopback names, including broken ones (wrong host, expired, weak keys and
// signatures) for tests.
//
// Under Wine schannel ignores a request's own CA list, so there a client trusts an authority
// only through the Root store of the Wine prefix (see wine_root_store.h), and each process reads
// that store once, at its first handshake. So under Wine, in a prefix made for the test run,
// every trusted authority of a process is one and the same, put in the store when first made;
// a stranger is always an authority of its own that nobody trusts.
class TestCertificateAuthority {
public:
    enum class Trust { trusted, stranger };

    explicit TestCertificateAuthority(Trust trust = Trust::trusted);
    ~TestCertificateAuthority();
    TestCertificateAuthority(const TestCertificateAuthority&) = delete;
    TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;

    // The authority's certificate, for a client to trust.
    QSslCertificate certificate() const;

    // Valid now for "localhost" and 127.0.0.1 unless told otherwise.
    ServerIdentity issue_server_identity(
        const QStringList& dns_names = {QStringLiteral("localhost")},
        const QStringList& ip_addresses = {QStringLiteral("127.0.0.1")},
        const QDateTime& not_before = QDateTime::currentDateTimeUtc().addDays(-1),
        const QDateTime& not_after = QDateTime::currentDateTimeUtc().addDays(30)) const;
    ServerIdentity issue_server_identity(const CertificateShape& shape) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
