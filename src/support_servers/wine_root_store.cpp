/*
 * Detects Wine by a function that its ntdll exports and Windows' own lacks, and adds a certificate
 * to the current user's Root store there. trust() checks for the marker file before it opens the
 * store, so other prefixes stay unchanged. In builds for other systems both functions just return
 * false.
 */
#include "support_servers/wine_root_store.h"

#ifdef Q_OS_WIN
#include <QFileInfo>

#include <windows.h>

#include <wincrypt.h>
#endif

namespace wine_root_store {

#ifdef Q_OS_WIN

bool under_wine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

namespace {

// Wine hands its Unix environment through, so WINEPREFIX names the prefix's Unix folder,
// which Wine shows on drive Z:.
bool in_throwaway_prefix()
{
    const QString prefix = qEnvironmentVariable("WINEPREFIX");
    if (!under_wine() || !prefix.startsWith(QLatin1Char('/')))
        return false;
    // With WINEPREFIX set to /tmp/p this looks for the marker in Z:/tmp/p.
    return QFileInfo::exists(QStringLiteral("Z:") + prefix + QLatin1Char('/') +
                             QString::fromLatin1(THROWAWAY_PREFIX_MARKER));
}

} // namespace

bool trust(const QSslCertificate& certificate)
{
    if (certificate.isNull() || !in_throwaway_prefix())
        return false;
    HCERTSTORE store =
        CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"ROOT");
    if (store == nullptr)
        return false;
    const QByteArray der = certificate.toDer();
    // Replacing an existing entry lets the same certificate be added again without a failure or a
    // duplicate.
    const bool added =
        CertAddEncodedCertificateToStore(
            store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.constData()),
            static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING, nullptr) != FALSE;
    CertCloseStore(store, 0);
    return added;
}

#else

bool under_wine()
{
    return false;
}

bool trust(const QSslCertificate&)
{
    return false;
}

#endif

} // namespace wine_root_store
