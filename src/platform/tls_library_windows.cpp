#include "platform/tls_library.h"

#include <initializer_list>
#include <utility>

namespace tls_library {

void set_up(CURL* handle, Session& session)
{
    // Schannel checks revocation; where no list or responder can be reached (an offline
    // machine, an authority without either), the check is given up rather than the server.
    curl_easy_setopt(handle, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
    // The system's store holds the authorities; extra ones come from the caller on top of it.
    (void)session;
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
             std::pair{"SEC_E_ALGORITHM_MISMATCH", Refusal::old_protocol},
             std::pair{"SEC_E_UNSUPPORTED_FUNCTION", Refusal::old_protocol},
         }) {
        if (message.contains(name))
            return reason;
    }
    return Refusal::other;
}

} // namespace tls_library
