/*
 * Lets a libcurl transfer over OpenSSL trust extra authorities and tells afterwards why a server
 * was refused. set_up only registers prepare_context; libcurl calls that with the SSL_CTX it has
 * built, and there the session's authorities enter the store and keep_refused_chain becomes the
 * verify callback. During the handshake the callback finds the session through the context's ex
 * data and fills its refused_chain. After the transfer, refusal combines the curl code, the verify
 * result and the message into one reason.
 */
#include "platform/tls_library.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

namespace tls_library {

namespace {

int session_index()
{
    // OpenSSL hands out a new slot on each call; the static keeps one, so that keep_refused_chain
    // looks where prepare_context stored the session.
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

QByteArray der_of(X509* certificate)
{
    const int length = i2d_X509(certificate, nullptr);
    if (length <= 0)
        return {};
    QByteArray der(length, Qt::Uninitialized);
    // i2d_X509 moves the pointer it is given past the bytes it wrote, so it gets a separate one.
    auto* out = reinterpret_cast<unsigned char*>(der.data());
    i2d_X509(certificate, &out);
    return der;
}

// Keeps OpenSSL's verdict, and the chain the server sent when that verdict is a refusal.
int keep_refused_chain(int verified, X509_STORE_CTX* store)
{
    if (verified)
        return verified;
    auto* ssl =
        static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* session =
        ssl ? static_cast<Session*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), session_index()))
            : nullptr;
    STACK_OF(X509)* sent = X509_STORE_CTX_get0_untrusted(store);
    // OpenSSL may call back several times for one chain; a list already filled is left alone, so
    // no certificate is added twice.
    if (!session || !session->refused_chain.isEmpty() || !sent)
        return verified;
    for (int index = 0; index < sk_X509_num(sent); ++index)
        session->refused_chain << der_of(sk_X509_value(sent, index));
    return verified;
}

CURLcode prepare_context(CURL*, void* context, void* data)
{
    auto* ssl_context = static_cast<SSL_CTX*>(context);
    auto* session = static_cast<Session*>(data);
    X509_STORE* store = SSL_CTX_get_cert_store(ssl_context);
    for (const QByteArray& der : session->extra_authorities) {
        const auto* in = reinterpret_cast<const unsigned char*>(der.constData());
        X509* authority = d2i_X509(nullptr, &in, der.size());
        if (!authority)
            continue;
        // The store takes a reference of its own, so this one is released right after.
        X509_STORE_add_cert(store, authority);
        X509_free(authority);
    }
    SSL_CTX_set_ex_data(ssl_context, session_index(), session);
    // The verify mode is read back and passed on unchanged: only the callback is replaced, and
    // libcurl's choice of whether to verify stays.
    SSL_CTX_set_verify(ssl_context, SSL_CTX_get_verify_mode(ssl_context), keep_refused_chain);
    return CURLE_OK;
}

Refusal refusal_of(long verify_result)
{
    switch (verify_result) {
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED:
    case X509_V_ERR_INVALID_CA:
    case X509_V_ERR_INVALID_PURPOSE:
        return Refusal::untrusted_issuer;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        return Refusal::self_signed;
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return Refusal::expired;
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return Refusal::not_yet_valid;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return Refusal::host_mismatch;
    case X509_V_ERR_EE_KEY_TOO_SMALL:
    case X509_V_ERR_CA_KEY_TOO_SMALL:
    case X509_V_ERR_CA_MD_TOO_WEAK:
        return Refusal::weak;
    default:
        return Refusal::other;
    }
}

} // namespace

void set_up(CURL* handle, Session& session)
{
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, prepare_context);
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, &session);
}

Refusal verify(const QList<QByteArray>&, const Session&)
{
    // OpenSSL verified the chain against the same authorities during the handshake.
    return Refusal::none;
}

Refusal refusal(CURL* handle, CURLcode code, const QByteArray& message)
{
    if (code != CURLE_PEER_FAILED_VERIFICATION && code != CURLE_SSL_CONNECT_ERROR &&
        code != CURLE_SSL_CACERT_BADFILE)
        return Refusal::none;
    // libcurl matches the host name itself, once OpenSSL has taken the chain.
    if (message.contains("target host name"))
        return Refusal::host_mismatch;
    // Starts as X509_V_OK so that, when libcurl gives no result, the message decides below.
    long verify_result = X509_V_OK;
    curl_easy_getinfo(handle, CURLINFO_SSL_VERIFYRESULT, &verify_result);
    // libcurl holds X509_V_ERR_UNSPECIFIED until OpenSSL has weighed the chain.
    if (verify_result != X509_V_OK && verify_result != X509_V_ERR_UNSPECIFIED)
        return refusal_of(verify_result);
    // A handshake that fails over the version ends before a chain is weighed, so only the words
    // tell it.
    if (message.contains("unsupported protocol") || message.contains("protocol version"))
        return Refusal::old_protocol;
    return Refusal::other;
}

} // namespace tls_library
