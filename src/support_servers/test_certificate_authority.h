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
class TestCertificateAuthority {
public:
    TestCertificateAuthority();
    ~TestCertificateAuthority();
    TestCertificateAuthority(const TestCertificateAuthority&) = delete;
    TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;

    // The authority's certificate, for a client to trust. Under Wine, in a prefix made for the
    // test run, asking for it also puts it in that prefix's Root store, since schannel there
    // ignores a request's own CA list (see wine_root_store.h).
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
