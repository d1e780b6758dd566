// Catalogue decoding, validation and the cutting of shown texts: the first byte picks the
// response's content type, the rest is the body.
#include "catalogue/catalogue.h"
#include "core/launcher_error.h"

#include <QByteArray>

#include <array>
#include <cstddef>
#include <cstdint>

// Splits the input into a selector byte and a body, decodes the body as a catalogue, then runs the
// name check and the version cut on each decoded entry. A LauncherError counts as an ordinary
// rejection, while an exception of another type escapes and ends the run as a finding.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::array<QByteArray, 8> content_types = {
        QByteArray(),
        QByteArray("application/json"),
        QByteArray("application/json; charset=utf-8"),
        QByteArray("text/plain"),
        QByteArray("text/html; charset=windows-1252"),
        QByteArray("application/octet-stream"),
        QByteArray("application/json; charset=\"utf-16\""),
        QByteArray("application/json; charset=no-such-charset"),
    };
    if (size == 0)
        return 0;
    // The modulo keeps each byte value inside the list: 9 % 8 = 1 picks plain application/json.
    // Changing the list's length remaps the inputs already collected.
    const QByteArray& content_type = content_types[data[0] % content_types.size()];
    const QByteArray body(reinterpret_cast<const char*>(data + 1),
                          static_cast<qsizetype>(size - 1));
    try {
        const CatalogueRules rules;
        const Catalogue catalogue = decode_catalogue(body, content_type, rules);
        for (const AppInfo& entry : catalogue.entries) {
            (void)entry.has_valid_names();
            (void)rules.shown_version(entry.latest_version.value_or(QString()));
        }
    } catch (const LauncherError&) {
    }
    return 0;
}
