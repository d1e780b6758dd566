#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <optional>

// What the launcher weighs in one X.509 certificate, read from its DER form by the system's own
// certificate library.
struct CertificateFacts {
    enum class KeyType { rsa, dsa, ec, other };
    // Names of one kind of an authority's nameConstraints extension, as written there.
    struct NameSubtrees {
        QStringList dns_names;
        QList<QByteArray> ip_ranges; // an address and its mask, 8 or 32 bytes each
    };
    enum class SignatureHash { md5, sha1, other };

    KeyType key_type = KeyType::other;
    int key_bits = 0;
    SignatureHash signature_hash = SignatureHash::other;
    bool self_issued = false; // the subject is its own issuer
    QString common_name;      // the subject's last one, empty without one
    bool has_alternative_names = false;
    QStringList dns_names;          // from the subjectAltName extension, as written there
    QList<QByteArray> ip_addresses; // from the same, 4 or 16 bytes each
    NameSubtrees permitted_names;
    NameSubtrees excluded_names;
};

// Empty when the bytes are no certificate the system can read.
std::optional<CertificateFacts> read_certificate_facts(const QByteArray& der);
