#pragma once

#include "support_servers/test_certificate_authority.h"

#include <QtTest>

Q_DECLARE_METATYPE(CertificateShape)

// Servers on 127.0.0.1 that the TLS library may take but browsers refuse, or that the TLS
// library refuses without saying why in words for a user, each with the reason the launcher
// gives for it.
namespace refused_certificates {

inline void add_rows()
{
    QTest::addColumn<CertificateShape>("shape");
    QTest::addColumn<QString>("reason");

    CertificateShape other_alternative_name;
    other_alternative_name.common_name = "127.0.0.1";
    other_alternative_name.dns_names = {QStringLiteral("downloads.example.invalid")};
    other_alternative_name.ip_addresses = {};
    QTest::newRow("common name right, alternative name wrong")
        << other_alternative_name
        << QStringLiteral("The certificate is for downloads.example.invalid, not for 127.0.0.1.");

    CertificateShape common_name_only;
    common_name_only.alternative_names = false;
    common_name_only.common_name = "127.0.0.1";
    QTest::newRow("common name only")
        << common_name_only
        << QStringLiteral("The certificate names its host only in its common name, which is no "
                          "longer trusted.");

    CertificateShape small_key;
    small_key.rsa_bits = 1024;
    QTest::newRow("RSA-1024") << small_key
                              << QStringLiteral("The certificate has an RSA key of only 1024 "
                                                "bits, which is no longer trusted.");

    CertificateShape sha1;
    sha1.sha1_signed = true;
    QTest::newRow("signed with SHA-1")
        << sha1
        << QStringLiteral("The certificate is signed with SHA-1, which is no longer trusted.");

    CertificateShape sha1_intermediate;
    sha1_intermediate.sha1_intermediate = true;
    QTest::newRow("intermediate signed with SHA-1")
        << sha1_intermediate
        << QStringLiteral("An intermediate certificate is signed with SHA-1, which is no longer "
                          "trusted.");

    CertificateShape constrained;
    constrained.intermediate_name_constraints =
        "critical,excluded;DNS:localhost,excluded;IP:127.0.0.1/255.255.255.255";
    QTest::newRow("authority constrained to other names")
        << constrained
        << QStringLiteral("The certificate's authority may not issue certificates for "
                          "127.0.0.1.");

    // Qt's schannel backend reports a server without a shared version as an internal error,
    // with nothing to tell it from other failures by; OpenSSL names it.
#ifndef Q_OS_WIN
    for (const auto& [served, version] : {std::pair{ServedTls::only_tls_1_0, "TLS 1.0"},
                                          std::pair{ServedTls::only_tls_1_1, "TLS 1.1"}}) {
        CertificateShape old_protocol;
        old_protocol.served_tls = served;
        QTest::newRow(qPrintable(QStringLiteral("only %1").arg(QLatin1String(version))))
            << old_protocol
            << QStringLiteral("The server offers only a TLS version older than 1.2, which is no "
                              "longer trusted.");
    }
#endif
}

} // namespace refused_certificates
