/*
 * Builds X.509 authorities and server certificates in memory with OpenSSL and hands them out as Qt
 * certificates and keys. An authority's key and certificate are filled in first, either by making
 * a self-signed pair or, for a trusted authority under Wine, by sharing one process-wide pair.
 * Issuing then runs one way: pick the signer (the authority or a new intermediate), build the
 * leaf, add its extensions, sign it, and convert it to Qt through PEM. A step that fails throws
 * from check, so a caller gets a complete identity or none.
 */
#include "support_servers/test_certificate_authority.h"

#include "support_servers/wine_root_store.h"

#include <QHostAddress>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>
#include <string>

namespace {

// EVP_PKEY_free drops one reference, so two owners can hold the same key once its count has been
// raised for the second.
struct PkeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct X509Deleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyDeleter>;
using X509Ptr = std::unique_ptr<X509, X509Deleter>;
using BioPtr = std::unique_ptr<BIO, BioDeleter>;

// Qt Test reports an escaping exception without its text, so the reason is logged too.
void check(bool ok, const char* what)
{
    // The throw unwinds the caller, so a raw OpenSSL object must be freed before its result is
    // checked; those in smart pointers free themselves.
    if (!ok) {
        qCritical("test certificate authority: %s", what);
        throw std::runtime_error(std::string("test certificate authority: ") + what);
    }
}

// Under Wine, schannel's server side takes only an RSA key (Wine imports a certificate's key
// through its RSA provider), so the Windows build makes RSA keys; elsewhere P-256 is quicker.
#ifdef Q_OS_WIN
constexpr QSsl::KeyAlgorithm KEY_ALGORITHM = QSsl::Rsa;
#else
constexpr QSsl::KeyAlgorithm KEY_ALGORITHM = QSsl::Ec;
#endif

// The usual key, or an RSA key of `rsa_bits`.
PkeyPtr make_key(int rsa_bits = 0)
{
    // A positive rsa_bits wins on every platform; the default 0 falls through to KEY_ALGORITHM,
    // giving 2048-bit RSA or P-256.
    PkeyPtr key(rsa_bits > 0                 ? EVP_RSA_gen(static_cast<unsigned>(rsa_bits))
                : KEY_ALGORITHM == QSsl::Rsa ? EVP_RSA_gen(2048)
                                             : EVP_EC_gen("P-256"));
    check(key != nullptr, "cannot generate a key");
    return key;
}

void set_random_serial(X509* certificate)
{
    unsigned char bytes[16];
    check(RAND_bytes(bytes, sizeof bytes) == 1, "no random serial");
    // BN_bin2bn reads the bytes most significant first, so clearing the top bit of byte 0 leaves a
    // serial of at most 127 bits.
    bytes[0] &= 0x7f; // keep it positive
    BIGNUM* number = BN_bin2bn(bytes, sizeof bytes, nullptr);
    check(number != nullptr, "no serial number");
    const bool ok = BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate)) != nullptr;
    BN_free(number);
    check(ok, "cannot set the serial number");
}

// Appends to the name instead of replacing what is there, so it is called once per certificate.
// The organisation is the same throughout; only the common name tells the subjects apart.
void set_common_name(X509_NAME* name, const QByteArray& common_name)
{
    check(X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                                     reinterpret_cast<const unsigned char*>("Brixtane Tests"), -1,
                                     -1, 0) == 1,
          "cannot set the organisation");
    check(X509_NAME_add_entry_by_txt(
              name, "CN", MBSTRING_UTF8,
              reinterpret_cast<const unsigned char*>(common_name.constData()), -1, -1, 0) == 1,
          "cannot set the common name");
}

void add_extension(X509* certificate, X509V3_CTX* context, int nid, const QByteArray& value)
{
    // The value is in OpenSSL's configuration syntax. "hash" and "keyid:always" are worked out
    // from the certificates in the context, so those must already hold their keys and identifiers.
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, context, nid, value.constData());
    check(extension != nullptr, "bad certificate extension");
    // X509_add_ext stores a copy, so the extension is freed here whether or not it was added.
    const bool ok = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    check(ok, "cannot add a certificate extension");
}

// Gives back an unsigned certificate with no issuer and no extensions; the caller adds these and
// signs last. The dates go in as given, so a range in the past makes an expired certificate.
X509Ptr make_certificate(EVP_PKEY* subject_key, const QByteArray& common_name,
                         const QDateTime& not_before, const QDateTime& not_after)
{
    X509Ptr certificate(X509_new());
    check(certificate != nullptr, "out of memory");
    check(X509_set_version(certificate.get(), X509_VERSION_3) == 1, "cannot set the version");
    set_random_serial(certificate.get());
    check(ASN1_TIME_set(X509_getm_notBefore(certificate.get()),
                        static_cast<time_t>(not_before.toSecsSinceEpoch())) != nullptr,
          "cannot set the start of validity");
    check(ASN1_TIME_set(X509_getm_notAfter(certificate.get()),
                        static_cast<time_t>(not_after.toSecsSinceEpoch())) != nullptr,
          "cannot set the end of validity");
    set_common_name(X509_get_subject_name(certificate.get()), common_name);
    check(X509_set_pubkey(certificate.get(), subject_key) == 1, "cannot set the public key");
    return certificate;
}

QByteArray bio_contents(BIO* bio)
{
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // The data still belongs to the BIO, so it is copied out before the BIO is freed.
    return QByteArray(data, static_cast<qsizetype>(size));
}

QSslCertificate to_qt_certificate(X509* certificate)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    check(bio && PEM_write_bio_X509(bio.get(), certificate) == 1, "cannot write PEM");
    QSslCertificate result(bio_contents(bio.get()), QSsl::Pem);
    check(!result.isNull(), "Qt cannot read the certificate");
    return result;
}

QSslKey to_qt_key(EVP_PKEY* key)
{
    // Read from the key itself and not from KEY_ALGORITHM, because a shape with rsa_bits gets an
    // RSA key even where P-256 is usual.
    const QSsl::KeyAlgorithm algorithm =
        EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA ? QSsl::Rsa : QSsl::Ec;
    BioPtr bio(BIO_new(BIO_s_mem()));
    check(bio &&
              PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
          "cannot write PEM");
    QSslKey result(bio_contents(bio.get()), algorithm, QSsl::Pem, QSsl::PrivateKey);
    check(!result.isNull(), "Qt cannot read the key");
    return result;
}

void add_authority_extensions(X509* certificate, X509V3_CTX* context)
{
    add_extension(certificate, context, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(certificate, context, NID_key_usage, "critical,keyCertSign,cRLSign");
    add_extension(certificate, context, NID_subject_key_identifier, "hash");
}

QByteArray alternative_names_of(const CertificateShape& shape)
{
    QStringList names;
    for (const QString& name : shape.dns_names)
        names << QStringLiteral("DNS:") + name;
    for (const QString& address : shape.ip_addresses) {
        check(!QHostAddress(address).isNull(), "not an IP address");
        names << QStringLiteral("IP:") + address;
    }
    return names.join(QLatin1Char(',')).toUtf8();
}

// A certificate authority between this one and a server.
struct Intermediate {
    PkeyPtr key;
    X509Ptr certificate;
};

} // namespace

// The OpenSSL pair does the signing, and qt_certificate is the same certificate in Qt's form. All
// three must be set, by make or by sharing, before anything is issued.
struct TestCertificateAuthority::Impl {
    PkeyPtr key;
    X509Ptr certificate;
    QSslCertificate qt_certificate;

    Intermediate issue_intermediate(const EVP_MD* digest,
                                    const QByteArray& name_constraints = {}) const
    {
        Intermediate made{make_key(), nullptr};
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Two days back to 365 ahead encloses the default server validity of one day back to 30
        // ahead, so the issuer is valid whenever such a server certificate is.
        made.certificate = make_certificate(made.key.get(), "Brixtane Test Intermediate",
                                            now.addDays(-2), now.addDays(365));
        X509* issued = made.certificate.get();
        check(X509_set_issuer_name(issued, X509_get_subject_name(certificate.get())) == 1,
              "cannot set the issuer");
        X509V3_CTX context;
        // X509V3_set_ctx does not set the configuration database, so it is cleared here; extension
        // values must therefore be complete in themselves.
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, certificate.get(), issued, nullptr, nullptr, 0);
        add_authority_extensions(issued, &context);
        // Copies the issuer's subject key identifier and fails if it has none; make gave the
        // authority one.
        add_extension(issued, &context, NID_authority_key_identifier, "keyid:always");
        if (!name_constraints.isEmpty())
            add_extension(issued, &context, NID_name_constraints, name_constraints);
        // The signature covers everything set above, so a later change would invalidate it.
        check(X509_sign(issued, key.get(), digest) > 0, "cannot sign");
        return made;
    }

    void make()
    {
        key = make_key();
        const QDateTime now = QDateTime::currentDateTimeUtc();
        certificate = make_certificate(key.get(), "Brixtane Test Authority", now.addDays(-2),
                                       now.addDays(365));
        X509* self = certificate.get();
        check(X509_set_issuer_name(self, X509_get_subject_name(self)) == 1,
              "cannot set the issuer");

        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        // Issuer and subject are the same certificate, as it signs itself.
        X509V3_set_ctx(&context, self, self, nullptr, nullptr, 0);
        add_authority_extensions(self, &context);
        check(X509_sign(self, key.get(), EVP_sha256()) > 0, "cannot sign");
        qt_certificate = to_qt_certificate(self);
    }

    // The one trusted authority of a process under Wine, trusted as it is made; it lives as
    // long as the process.
    static const Impl& trusted_under_wine()
    {
        // The static's initialiser runs once, even with several threads; if make throws, the next
        // call tries again.
        static const Impl* const authority = [] {
            auto* made = new Impl;
            made->make();
            // A refusal only warns: the authority is still shared and can still issue.
            if (!wine_root_store::trust(made->qt_certificate))
                qWarning("test certificate authority: not trusted, this Wine prefix was not "
                         "made for the tests (scripts/windows makes one)");
            return made;
        }();
        return *authority;
    }

    ServerIdentity issue(const CertificateShape& shape, const QDateTime& not_before,
                         const QDateTime& not_after) const
    {
        ServerIdentity identity;
        // Declared out here because issuer_key and issuer may point into it until the leaf is
        // signed.
        Intermediate intermediate;
        EVP_PKEY* issuer_key = key.get();
        X509* issuer = certificate.get();
        // One intermediate serves both wishes, so a shape asking for SHA-1 and constraints still
        // gets a chain of one.
        if (shape.sha1_intermediate || !shape.intermediate_name_constraints.isEmpty()) {
            intermediate = issue_intermediate(shape.sha1_intermediate ? EVP_sha1() : EVP_sha256(),
                                              shape.intermediate_name_constraints);
            issuer_key = intermediate.key.get();
            issuer = intermediate.certificate.get();
            identity.intermediates << to_qt_certificate(issuer);
        }

        PkeyPtr leaf_key = make_key(shape.rsa_bits);
        QByteArray common_name = shape.common_name;
        // Falls back to the first DNS name, then the first IP address, then "server".
        if (common_name.isEmpty())
            common_name =
                (shape.dns_names.isEmpty() ? shape.ip_addresses.value(0, QStringLiteral("server"))
                                           : shape.dns_names.front())
                    .toUtf8();
        X509Ptr leaf = make_certificate(leaf_key.get(), common_name, not_before, not_after);
        check(X509_set_issuer_name(leaf.get(), X509_get_subject_name(issuer)) == 1,
              "cannot set the issuer");

        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, issuer, leaf.get(), nullptr, nullptr, 0);
        add_extension(leaf.get(), &context, NID_basic_constraints, "critical,CA:FALSE");
        add_extension(leaf.get(), &context, NID_key_usage, "critical,digitalSignature");
        add_extension(leaf.get(), &context, NID_ext_key_usage, "serverAuth");
        add_extension(leaf.get(), &context, NID_subject_key_identifier, "hash");
        add_extension(leaf.get(), &context, NID_authority_key_identifier, "keyid:always");
        // Worked out even when alternative_names is false, so a malformed IP address throws either
        // way.
        const QByteArray alternative_names = alternative_names_of(shape);
        if (shape.alternative_names && !alternative_names.isEmpty())
            add_extension(leaf.get(), &context, NID_subject_alt_name, alternative_names);

        check(X509_sign(leaf.get(), issuer_key, shape.sha1_signed ? EVP_sha1() : EVP_sha256()) > 0,
              "cannot sign");
        identity.certificate = to_qt_certificate(leaf.get());
        identity.private_key = to_qt_key(leaf_key.get());
        // An RSA key of 1024 bits counts as weak and one of 2048 does not; 0 means the usual key
        // and is never weak by size.
        identity.weak = (shape.rsa_bits > 0 && shape.rsa_bits < 2048) || shape.sha1_signed ||
                        shape.sha1_intermediate;
        identity.served_tls = shape.served_tls;
        return identity;
    }
};

TestCertificateAuthority::TestCertificateAuthority(Trust trust)
    : impl(std::make_unique<Impl>())
{
    // Elsewhere a trusted authority is made just like a stranger, and trusting it is left to the
    // client.
    if (trust == Trust::trusted && wine_root_store::under_wine()) {
        const Impl& shared = Impl::trusted_under_wine();
        // Both this object and the shared authority will free the pair, so each needs its own
        // reference; without this, destroying one test's authority would free the key under the
        // others.
        EVP_PKEY_up_ref(shared.key.get());
        X509_up_ref(shared.certificate.get());
        impl->key.reset(shared.key.get());
        impl->certificate.reset(shared.certificate.get());
        impl->qt_certificate = shared.qt_certificate;
        return;
    }
    impl->make();
}

// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares it.
TestCertificateAuthority::~TestCertificateAuthority() = default;

QSslCertificate TestCertificateAuthority::certificate() const
{
    return impl->qt_certificate;
}

ServerIdentity TestCertificateAuthority::issue_server_identity(const QStringList& dns_names,
                                                               const QStringList& ip_addresses,
                                                               const QDateTime& not_before,
                                                               const QDateTime& not_after) const
{
    // The other fields keep their defaults, so this overload issues directly from the authority
    // with SHA-256.
    CertificateShape shape;
    shape.dns_names = dns_names;
    shape.ip_addresses = ip_addresses;
    return impl->issue(shape, not_before, not_after);
}

ServerIdentity TestCertificateAuthority::issue_server_identity(const CertificateShape& shape) const
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return impl->issue(shape, now.addDays(-1), now.addDays(30));
}
