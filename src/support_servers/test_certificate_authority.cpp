/*
 * Makes X.509 certificates with OpenSSL and hands them over as Qt objects, passing through PEM
 * text in memory. A self-signed root comes from Impl::make(), and issue_server_identity() signs
 * server certificates with the root's key; both start from make_certificate(), then add issuer and
 * extensions, and sign last, since a signature covers everything before it. Under Wine the trusted
 * instances share one root, while other instances make their own. A step that fails throws through
 * check(), so callers get a complete result or an exception.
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

PkeyPtr make_key()
{
    PkeyPtr key(KEY_ALGORITHM == QSsl::Rsa ? EVP_RSA_gen(2048) : EVP_EC_gen("P-256"));
    check(key != nullptr, "cannot generate a key");
    return key;
}

// A random serial keeps certificates of one issuer apart without a counter. Clearing the top bit
// turns a first byte of 0xC3 into 0x43 and leaves 127 random bits.
void set_random_serial(X509* certificate)
{
    unsigned char bytes[16];
    check(RAND_bytes(bytes, sizeof bytes) == 1, "no random serial");
    bytes[0] &= 0x7f; // keep it positive
    BIGNUM* number = BN_bin2bn(bytes, sizeof bytes, nullptr);
    check(number != nullptr, "no serial number");
    // The value is written into the serial that the certificate already owns. The number is freed
    // before check(), which may throw past it.
    const bool ok = BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate)) != nullptr;
    BN_free(number);
    check(ok, "cannot set the serial number");
}

// The length -1 lets OpenSSL measure the string, and the next -1 appends the entry at the end.
// OpenSSL limits a common name to 64 characters, so a longer one throws here.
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

// `value` is in OpenSSL's configuration syntax, where a leading "critical," sets the critical
// flag. The certificate takes a copy of the extension, so ours is freed whether or not adding it
// worked.
void add_extension(X509* certificate, X509V3_CTX* context, int nid, const QByteArray& value)
{
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, context, nid, value.constData());
    check(extension != nullptr, "bad certificate extension");
    const bool ok = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    check(ok, "cannot add a certificate extension");
}

// The result has no issuer, extensions or signature yet; the caller adds them in that order. The
// two dates are not compared with each other or with the clock, which lets a test ask for an
// expired certificate.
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

// The pointer leads into the BIO's own memory; QByteArray copies it, so the result outlives the
// BIO.
QByteArray bio_contents(BIO* bio)
{
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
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
    BioPtr bio(BIO_new(BIO_s_mem()));
    check(bio &&
              PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
          "cannot write PEM");
    // Qt must be told the key's type, so this has to be the same constant that make_key() chose
    // by.
    QSslKey result(bio_contents(bio.get()), KEY_ALGORITHM, QSsl::Pem, QSsl::PrivateKey);
    check(!result.isNull(), "Qt cannot read the key");
    return result;
}

} // namespace

struct TestCertificateAuthority::Impl {
    PkeyPtr key;
    X509Ptr certificate;
    QSslCertificate qt_certificate;

    void make()
    {
        key = make_key();
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // The root's validity encloses the default one of a server certificate: it starts two days
        // back against one, and ends after 365 days against 30.
        certificate = make_certificate(key.get(), "Brixtane Test Authority", now.addDays(-2),
                                       now.addDays(365));
        X509* self = certificate.get();
        check(X509_set_issuer_name(self, X509_get_subject_name(self)) == 1,
              "cannot set the issuer");

        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        // The root is both issuer and subject here. The "hash" identifier below is computed from
        // the public key, which make_certificate() has already set.
        X509V3_set_ctx(&context, self, self, nullptr, nullptr, 0);
        add_extension(self, &context, NID_basic_constraints, "critical,CA:TRUE");
        add_extension(self, &context, NID_key_usage, "critical,keyCertSign,cRLSign");
        add_extension(self, &context, NID_subject_key_identifier, "hash");
        check(X509_sign(self, key.get(), EVP_sha256()) > 0, "cannot sign");
        qt_certificate = to_qt_certificate(self);
    }

    // The one trusted authority of a process under Wine, trusted as it is made; it lives as
    // long as the process.
    static const Impl& trusted_under_wine()
    {
        // A static local is initialised once even when several threads arrive together. If the
        // store refuses the root, a warning is logged and the root is still returned, so
        // certificates can be issued but clients will not trust them.
        static const Impl* const authority = [] {
            auto* made = new Impl;
            made->make();
            if (!wine_root_store::trust(made->qt_certificate))
                qWarning("test certificate authority: not trusted, this Wine prefix was not "
                         "made for the tests (scripts/windows makes one)");
            return made;
        }();
        return *authority;
    }
};

TestCertificateAuthority::TestCertificateAuthority(Trust trust)
    : impl(std::make_unique<Impl>())
{
    if (trust == Trust::trusted && wine_root_store::under_wine()) {
        const Impl& shared = Impl::trusted_under_wine();
        // Each instance's smart pointers drop one reference when destroyed, so each must first
        // take one. With two instances alive the shared key counts three references, and it falls
        // back to one when both are gone.
        EVP_PKEY_up_ref(shared.key.get());
        X509_up_ref(shared.certificate.get());
        impl->key.reset(shared.key.get());
        impl->certificate.reset(shared.certificate.get());
        impl->qt_certificate = shared.qt_certificate;
        return;
    }
    impl->make();
}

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
    PkeyPtr key = make_key();
    const QByteArray common_name =
        (dns_names.isEmpty() ? ip_addresses.value(0, QStringLiteral("server")) : dns_names.front())
            .toUtf8();
    X509Ptr leaf = make_certificate(key.get(), common_name, not_before, not_after);
    // Clients find the signer by comparing this name with the authority's subject, so the two must
    // be the same.
    check(X509_set_issuer_name(leaf.get(), X509_get_subject_name(impl->certificate.get())) == 1,
          "cannot set the issuer");

    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The issuer comes first and the subject second: the authority key identifier is taken from
    // the root, which needs the subject key identifier that make() gave it, and "hash" from the
    // new key.
    X509V3_set_ctx(&context, impl->certificate.get(), leaf.get(), nullptr, nullptr, 0);
    add_extension(leaf.get(), &context, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(leaf.get(), &context, NID_key_usage, "critical,digitalSignature");
    add_extension(leaf.get(), &context, NID_ext_key_usage, "serverAuth");
    add_extension(leaf.get(), &context, NID_subject_key_identifier, "hash");
    add_extension(leaf.get(), &context, NID_authority_key_identifier, "keyid:always");

    QStringList alternative_names;
    for (const QString& name : dns_names)
        alternative_names << QStringLiteral("DNS:") + name;
    for (const QString& address : ip_addresses) {
        check(!QHostAddress(address).isNull(), "not an IP address");
        alternative_names << QStringLiteral("IP:") + address;
    }
    if (!alternative_names.isEmpty())
        add_extension(leaf.get(), &context, NID_subject_alt_name,
                      alternative_names.join(QLatin1Char(',')).toUtf8());

    check(X509_sign(leaf.get(), impl->key.get(), EVP_sha256()) > 0, "cannot sign");
    return ServerIdentity{to_qt_certificate(leaf.get()), to_qt_key(key.get())};
}
