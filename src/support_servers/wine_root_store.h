#pragma once

#include <QSslCertificate>

// Under Wine, Qt's schannel backend drops a request's own CA list without a word (Wine refuses
// the key-less PKCS#12 blob that carries it), so there a test authority is trusted through the
// current user's Root store instead. Only a Wine prefix made for the test run is touched: one
// whose folder holds the file THROWAWAY_PREFIX_MARKER. Elsewhere, real Windows included, the
// request's own CA list does the work and nothing here changes anything.
namespace wine_root_store {

inline constexpr const char* THROWAWAY_PREFIX_MARKER = "brixtane-throwaway-prefix";

// True when this process runs under Wine.
bool under_wine();

// Adds `certificate` to the Root store of a throwaway Wine prefix; false when this process is
// not in one (or the store refuses it).
bool trust(const QSslCertificate& certificate);

} // namespace wine_root_store
