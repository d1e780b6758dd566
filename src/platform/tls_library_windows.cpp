#include "platform/tls_library.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <wincrypt.h>

#include <initializer_list>
#include <memory>
#include <utility>

namespace tls_library {

namespace {

struct StoreCloser {
    void operator()(void* store) const { CertCloseStore(static_cast<HCERTSTORE>(store), 0); }
};
struct ContextFreer {
    void operator()(const CERT_CONTEXT* context) const { CertFreeCertificateContext(context); }
};
struct ChainFreer {
    void operator()(const CERT_CHAIN_CONTEXT* chain) const { CertFreeCertificateChain(chain); }
};
using Store = std::unique_ptr<void, StoreCloser>;
using Certificate = std::unique_ptr<const CERT_CONTEXT, ContextFreer>;
using Chain = std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainFreer>;

void add_to(HCERTSTORE store, const QByteArray& der)
{
    CertAddEncodedCertificateToStore(
        store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.constData()),
        static_cast<DWORD>(der.size()), CERT_STORE_ADD_ALWAYS, nullptr);
}

QByteArray der_of(const CERT_CONTEXT* certificate)
{
    return QByteArray(reinterpret_cast<const char*>(certificate->pbCertEncoded),
                      static_cast<qsizetype>(certificate->cbCertEncoded));
}

// The chain the system builds for the server's certificate, for servers, with the server's
// other certificates and the extra authorities to build it from.
Chain build_chain(const QList<QByteArray>& sent, const Session& session)
{
    const Store others(
        CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, CERT_STORE_CREATE_NEW_FLAG, nullptr));
    if (!others)
        return nullptr;
    for (qsizetype index = 1; index < sent.size(); ++index)
        add_to(others.get(), sent[index]);
    for (const QByteArray& authority : session.extra_authorities)
        add_to(others.get(), authority);
    const Certificate leaf(CertCreateCertificateContext(
        X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(sent.front().constData()),
        static_cast<DWORD>(sent.front().size())));
    if (!leaf)
        return nullptr;
    char server_use[] = szOID_PKIX_KP_SERVER_AUTH;
    LPSTR uses[] = {server_use};
    CERT_CHAIN_PARA parameters{};
    parameters.cbSize = sizeof(parameters);
    parameters.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    parameters.RequestedUsage.Usage.cUsageIdentifier = 1;
    parameters.RequestedUsage.Usage.rgpszUsageIdentifier = uses;
    // Where schannel has weighed the chain, it fetched what was missing and checked revocation;
    // here nothing is fetched again, on the thread that runs the transfers. Where it has not,
    // revocation is checked here.
    const DWORD flags = session.extra_authorities.isEmpty()
                            ? DWORD(CERT_CHAIN_CACHE_ONLY_URL_RETRIEVAL)
                            : DWORD(CERT_CHAIN_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT);
    const CERT_CHAIN_CONTEXT* built = nullptr;
    if (!CertGetCertificateChain(nullptr, leaf.get(), nullptr, others.get(), &parameters, flags,
                                 nullptr, &built))
        return nullptr;
    return Chain(built);
}

// A root the system does not know is trusted when the caller gave it.
bool root_given(const CERT_CHAIN_CONTEXT* chain, const Session& session)
{
    if (chain->cChain == 0 || chain->rgpChain[0]->cElement == 0)
        return false;
    const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
    const CERT_CONTEXT* root = simple->rgpElement[simple->cElement - 1]->pCertContext;
    return session.extra_authorities.contains(der_of(root));
}

Refusal time_refusal(const CERT_CHAIN_CONTEXT* chain)
{
    const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
    for (DWORD index = 0; index < simple->cElement; ++index) {
        const LONG validity =
            CertVerifyTimeValidity(nullptr, simple->rgpElement[index]->pCertContext->pCertInfo);
        if (validity < 0)
            return Refusal::not_yet_valid;
        if (validity > 0)
            return Refusal::expired;
    }
    return Refusal::expired;
}

} // namespace

void set_up(CURL* handle, Session& session)
{
    // Schannel checks revocation; where no list or responder can be reached (an offline
    // machine, an authority without either), the check is given up rather than the server.
    curl_easy_setopt(handle, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
    // Schannel weighs a chain against the system's store alone, so it would refuse a server of
    // an authority given to the launcher; with such authorities the chain is weighed by
    // verify() alone, before anything is sent, and the host name by the launcher's own check.
    if (!session.extra_authorities.isEmpty())
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 0L);
}

// Schannel leaves the verdict on the chain to the system, which some systems do not give (Wine
// gives none), so the chain is weighed here again, with the system's own chain engine; with
// authorities given to the launcher, this is the only verdict (see set_up).
Refusal verify(const QList<QByteArray>& chain, const Session& session)
{
    if (chain.isEmpty())
        return Refusal::none; // the launcher's own check refuses it, by name
    const Chain built = build_chain(chain, session);
    if (!built || built->cChain == 0)
        return Refusal::untrusted_issuer;
    DWORD status = built->TrustStatus.dwErrorStatus;
    if ((status & CERT_TRUST_IS_UNTRUSTED_ROOT) && root_given(built.get(), session))
        status &= ~DWORD(CERT_TRUST_IS_UNTRUSTED_ROOT);
    // Revocation is checked at best effort: a list or responder that cannot be reached does
    // not refuse the server.
    status &= ~DWORD(CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION);
    if (status == CERT_TRUST_NO_ERROR)
        return Refusal::none;
    if (status & CERT_TRUST_IS_NOT_TIME_VALID)
        return time_refusal(built.get());
    if (status & CERT_TRUST_IS_REVOKED)
        return Refusal::revoked;
    if (status & (CERT_TRUST_IS_NOT_VALID_FOR_USAGE | CERT_TRUST_CTL_IS_NOT_VALID_FOR_USAGE))
        return Refusal::wrong_purpose;
    const CERT_SIMPLE_CHAIN* simple = built->rgpChain[0];
    if ((status & CERT_TRUST_IS_UNTRUSTED_ROOT) && simple->cElement == 1)
        return Refusal::self_signed;
    return Refusal::untrusted_issuer;
}

Refusal refusal(CURL*, CURLcode code, const QByteArray& message)
{
    if (code != CURLE_PEER_FAILED_VERIFICATION && code != CURLE_SSL_CONNECT_ERROR)
        return Refusal::none;
    // Schannel's reasons reach libcurl's message as the names of the system's error codes.
    for (const auto& [name, reason] : {
             std::pair{"SEC_E_UNTRUSTED_ROOT", Refusal::untrusted_issuer},
             std::pair{"CERT_E_UNTRUSTEDROOT", Refusal::untrusted_issuer},
             std::pair{"CERT_E_CHAINING", Refusal::untrusted_issuer},
             std::pair{"SEC_E_CERT_EXPIRED", Refusal::expired},
             std::pair{"CERT_E_EXPIRED", Refusal::expired},
             std::pair{"SEC_E_WRONG_PRINCIPAL", Refusal::host_mismatch},
             std::pair{"CERT_E_CN_NO_MATCH", Refusal::host_mismatch},
             std::pair{"CERT_E_WRONG_USAGE", Refusal::wrong_purpose},
             std::pair{"CRYPT_E_REVOKED", Refusal::revoked},
             std::pair{"SEC_E_ALGORITHM_MISMATCH", Refusal::old_protocol},
             std::pair{"SEC_E_UNSUPPORTED_FUNCTION", Refusal::old_protocol},
         }) {
        if (message.contains(name))
            return reason;
    }
    return Refusal::other;
}

} // namespace tls_library
