#include "platform/certificate_facts.h"

#include <windows.h>

#include <wincrypt.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

struct ContextDeleter {
    void operator()(const CERT_CONTEXT* context) const { CertFreeCertificateContext(context); }
};
struct LocalDeleter {
    void operator()(void* memory) const { LocalFree(memory); }
};

bool is_oid(const char* oid, const char* wanted)
{
    return oid && std::strcmp(oid, wanted) == 0;
}

CertificateFacts::KeyType key_type_of(const char* oid)
{
    if (is_oid(oid, szOID_RSA_RSA) || is_oid(oid, szOID_RSA_SSA_PSS))
        return CertificateFacts::KeyType::rsa;
    if (is_oid(oid, szOID_X957_DSA) || is_oid(oid, szOID_OIWSEC_dsa))
        return CertificateFacts::KeyType::dsa;
    if (is_oid(oid, szOID_ECC_PUBLIC_KEY))
        return CertificateFacts::KeyType::ec;
    return CertificateFacts::KeyType::other;
}

int key_bits_of(const CERT_PUBLIC_KEY_INFO& key, CertificateFacts::KeyType type)
{
    const DWORD bits =
        CertGetPublicKeyLength(X509_ASN_ENCODING, const_cast<CERT_PUBLIC_KEY_INFO*>(&key));
    if (bits > 0)
        return static_cast<int>(bits);
    // Some versions of crypt32 size no EC key; an uncompressed point holds both coordinates.
    const CRYPT_BIT_BLOB& point = key.PublicKey;
    if (type == CertificateFacts::KeyType::ec && point.cbData > 1 && point.pbData[0] == 0x04)
        return static_cast<int>((point.cbData - 1) / 2 * 8);
    return 0;
}

CertificateFacts::SignatureHash signature_hash_of(const char* oid)
{
    for (const char* weak : {szOID_RSA_MD5RSA, szOID_RSA_MD4RSA, szOID_RSA_MD2RSA,
                             szOID_OIWSEC_md5RSA, szOID_OIWSEC_md4RSA, szOID_OIWSEC_md4RSA2})
        if (is_oid(oid, weak))
            return CertificateFacts::SignatureHash::md5;
    for (const char* weak :
         {szOID_RSA_SHA1RSA, szOID_OIWSEC_sha1RSASign, szOID_OIWSEC_shaRSA, szOID_X957_SHA1DSA,
          szOID_OIWSEC_dsaSHA1, szOID_OIWSEC_shaDSA, szOID_ECDSA_SHA1})
        if (is_oid(oid, weak))
            return CertificateFacts::SignatureHash::sha1;
    return CertificateFacts::SignatureHash::other;
}

QByteArray bytes_of(const CRYPT_DATA_BLOB& blob)
{
    return QByteArray(reinterpret_cast<const char*>(blob.pbData),
                      static_cast<qsizetype>(blob.cbData));
}

// The extension `oid` of the certificate decoded by CryptoAPI as `type`, or none when the
// certificate has none or it cannot be decoded.
template <typename Decoded>
std::unique_ptr<Decoded, LocalDeleter> decoded_extension(const CERT_INFO& info, const char* oid,
                                                         LPCSTR type)
{
    const CERT_EXTENSION* extension = CertFindExtension(oid, info.cExtension, info.rgExtension);
    if (!extension)
        return nullptr;
    Decoded* decoded = nullptr;
    DWORD size = 0;
    if (!CryptDecodeObjectEx(X509_ASN_ENCODING, type, extension->Value.pbData,
                             extension->Value.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, &decoded,
                             &size))
        return nullptr;
    return std::unique_ptr<Decoded, LocalDeleter>(decoded);
}

void read_alternative_names(const CERT_INFO& info, CertificateFacts& facts)
{
    if (!CertFindExtension(szOID_SUBJECT_ALT_NAME2, info.cExtension, info.rgExtension))
        return;
    facts.has_alternative_names = true;
    const auto decoded =
        decoded_extension<CERT_ALT_NAME_INFO>(info, szOID_SUBJECT_ALT_NAME2, X509_ALTERNATE_NAME);
    if (!decoded)
        return;
    for (DWORD i = 0; i < decoded->cAltEntry; ++i) {
        const CERT_ALT_NAME_ENTRY& entry = decoded->rgAltEntry[i];
        if (entry.dwAltNameChoice == CERT_ALT_NAME_DNS_NAME)
            facts.dns_names << QString::fromWCharArray(entry.pwszDNSName);
        else if (entry.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS)
            facts.ip_addresses << bytes_of(entry.IPAddress);
    }
}

void read_subtrees(const CERT_GENERAL_SUBTREE* subtrees, DWORD count,
                   CertificateFacts::NameSubtrees& names)
{
    for (DWORD i = 0; i < count; ++i) {
        const CERT_ALT_NAME_ENTRY& base = subtrees[i].Base;
        if (base.dwAltNameChoice == CERT_ALT_NAME_DNS_NAME)
            names.dns_names << QString::fromWCharArray(base.pwszDNSName);
        else if (base.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS)
            names.ip_ranges << bytes_of(base.IPAddress);
    }
}

void read_name_constraints(const CERT_INFO& info, CertificateFacts& facts)
{
    const auto decoded = decoded_extension<CERT_NAME_CONSTRAINTS_INFO>(info, szOID_NAME_CONSTRAINTS,
                                                                       X509_NAME_CONSTRAINTS);
    if (!decoded)
        return;
    read_subtrees(decoded->rgPermittedSubtree, decoded->cPermittedSubtree, facts.permitted_names);
    read_subtrees(decoded->rgExcludedSubtree, decoded->cExcludedSubtree, facts.excluded_names);
}

QString common_name_of(const CERT_CONTEXT* context)
{
    const DWORD length = CertGetNameStringW(context, CERT_NAME_ATTR_TYPE, 0,
                                            const_cast<char*>(szOID_COMMON_NAME), nullptr, 0);
    if (length <= 1)
        return {};
    std::wstring name(length, L'\0');
    CertGetNameStringW(context, CERT_NAME_ATTR_TYPE, 0, const_cast<char*>(szOID_COMMON_NAME),
                       name.data(), length);
    return QString::fromWCharArray(name.c_str());
}

} // namespace

std::optional<CertificateFacts> read_certificate_facts(const QByteArray& der)
{
    const std::unique_ptr<const CERT_CONTEXT, ContextDeleter> context(CertCreateCertificateContext(
        X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.constData()),
        static_cast<DWORD>(der.size())));
    if (!context)
        return std::nullopt;
    const CERT_INFO& info = *context->pCertInfo;
    CertificateFacts facts;
    facts.key_type = key_type_of(info.SubjectPublicKeyInfo.Algorithm.pszObjId);
    facts.key_bits = key_bits_of(info.SubjectPublicKeyInfo, facts.key_type);
    facts.signature_hash = signature_hash_of(info.SignatureAlgorithm.pszObjId);
    facts.self_issued =
        CertCompareCertificateName(X509_ASN_ENCODING, const_cast<CERT_NAME_BLOB*>(&info.Subject),
                                   const_cast<CERT_NAME_BLOB*>(&info.Issuer)) != FALSE;
    facts.common_name = common_name_of(context.get());
    read_alternative_names(info, facts);
    read_name_constraints(info, facts);
    return facts;
}
