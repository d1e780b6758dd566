#include "platform/certificate_facts.h"

#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace {

struct X509Deleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct GeneralNamesDeleter {
    void operator()(GENERAL_NAMES* names) const { GENERAL_NAMES_free(names); }
};
struct NameConstraintsDeleter {
    void operator()(NAME_CONSTRAINTS* constraints) const { NAME_CONSTRAINTS_free(constraints); }
};

CertificateFacts::KeyType key_type_of(const EVP_PKEY* key)
{
    switch (EVP_PKEY_get_base_id(key)) {
    case EVP_PKEY_RSA:
    case EVP_PKEY_RSA_PSS:
        return CertificateFacts::KeyType::rsa;
    case EVP_PKEY_DSA:
        return CertificateFacts::KeyType::dsa;
    case EVP_PKEY_EC:
        return CertificateFacts::KeyType::ec;
    default:
        return CertificateFacts::KeyType::other;
    }
}

CertificateFacts::SignatureHash signature_hash_of(const X509* certificate)
{
    int digest = NID_undef;
    int key = NID_undef;
    if (OBJ_find_sigid_algs(X509_get_signature_nid(certificate), &digest, &key) != 1)
        return CertificateFacts::SignatureHash::other;
    switch (digest) {
    case NID_md5:
    case NID_md5_sha1:
    case NID_md4:
    case NID_md2:
        return CertificateFacts::SignatureHash::md5;
    case NID_sha1:
        return CertificateFacts::SignatureHash::sha1;
    default:
        return CertificateFacts::SignatureHash::other;
    }
}

QByteArray bytes_of(const ASN1_STRING* text)
{
    return QByteArray(reinterpret_cast<const char*>(ASN1_STRING_get0_data(text)),
                      ASN1_STRING_length(text));
}

void read_alternative_names(X509* certificate, CertificateFacts& facts)
{
    const std::unique_ptr<GENERAL_NAMES, GeneralNamesDeleter> names(static_cast<GENERAL_NAMES*>(
        X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr)));
    if (!names)
        return;
    facts.has_alternative_names = true;
    for (int i = 0; i < sk_GENERAL_NAME_num(names.get()); ++i) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(names.get(), i);
        if (name->type == GEN_DNS)
            facts.dns_names << QString::fromLatin1(bytes_of(name->d.dNSName));
        else if (name->type == GEN_IPADD)
            facts.ip_addresses << bytes_of(name->d.iPAddress);
    }
}

void read_subtrees(const STACK_OF(GENERAL_SUBTREE) * subtrees,
                   CertificateFacts::NameSubtrees& names)
{
    for (int i = 0; i < sk_GENERAL_SUBTREE_num(subtrees); ++i) {
        const GENERAL_NAME* base = sk_GENERAL_SUBTREE_value(subtrees, i)->base;
        if (base->type == GEN_DNS)
            names.dns_names << QString::fromLatin1(bytes_of(base->d.dNSName));
        else if (base->type == GEN_IPADD)
            names.ip_ranges << bytes_of(base->d.iPAddress);
    }
}

void read_name_constraints(X509* certificate, CertificateFacts& facts)
{
    const std::unique_ptr<NAME_CONSTRAINTS, NameConstraintsDeleter> constraints(
        static_cast<NAME_CONSTRAINTS*>(
            X509_get_ext_d2i(certificate, NID_name_constraints, nullptr, nullptr)));
    if (!constraints)
        return;
    read_subtrees(constraints->permittedSubtrees, facts.permitted_names);
    read_subtrees(constraints->excludedSubtrees, facts.excluded_names);
}

QString common_name_of(const X509* certificate)
{
    const X509_NAME* subject = X509_get_subject_name(certificate);
    int last = -1;
    for (int index = -1; (index = X509_NAME_get_index_by_NID(subject, NID_commonName, index)) >= 0;)
        last = index;
    if (last < 0)
        return {};
    const ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, last));
    unsigned char* text = nullptr;
    const int length = ASN1_STRING_to_UTF8(&text, value);
    if (length < 0)
        return {};
    QString name = QString::fromUtf8(reinterpret_cast<const char*>(text), length);
    OPENSSL_free(text);
    return name;
}

} // namespace

std::optional<CertificateFacts> read_certificate_facts(const QByteArray& der)
{
    const auto* data = reinterpret_cast<const unsigned char*>(der.constData());
    const std::unique_ptr<X509, X509Deleter> certificate(d2i_X509(nullptr, &data, der.size()));
    if (!certificate)
        return std::nullopt;
    CertificateFacts facts;
    if (const EVP_PKEY* key = X509_get0_pubkey(certificate.get())) {
        facts.key_type = key_type_of(key);
        facts.key_bits = EVP_PKEY_get_bits(key);
    }
    facts.signature_hash = signature_hash_of(certificate.get());
    facts.self_issued = X509_NAME_cmp(X509_get_subject_name(certificate.get()),
                                      X509_get_issuer_name(certificate.get())) == 0;
    facts.common_name = common_name_of(certificate.get());
    read_alternative_names(certificate.get(), facts);
    read_name_constraints(certificate.get(), facts);
    return facts;
}
