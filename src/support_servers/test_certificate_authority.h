#pragma once

#include <QDateTime>
#include <QSslCertificate>
#include <QSslKey>
#include <QStringList>

#include <memory>

// A server's certificate chain and key, ready for QSslConfiguration.
struct ServerIdentity {
    QSslCertificate certificate;
    QSslKey private_key;
};

// A certificate authority made fresh for one run, never written to disk. It issues server
// certificates for loopback names, including broken ones (wrong host, expired) for tests.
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

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
