// File-identifier extraction from sharing links: an identifier found is never empty and holds
// only the characters Drive uses, so it cannot change the download request's shape.
#include "drive/drive_rules.h"

#include <QString>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Accepts ASCII letters, digits, hyphen and underscore, so a character such as & or / fails. Empty
// text passes too, which is why the caller tests the id for emptiness separately while the
// resource key may be empty.
bool is_identifier_text(const QString& text)
{
    for (const QChar c : text) {
        const bool allowed = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                             (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                             (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                             c == QLatin1Char('-') || c == QLatin1Char('_');
        if (!allowed)
            return false;
    }
    return true;
}

} // namespace

// Aborts, which the fuzzer reports as a crash, when a reading breaks its contract: a file needs
// well-formed identifiers and a download address on the base's host, and a reading without a file
// needs an error text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString address =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const drive_rules::LinkReading reading = drive_rules::read_sharing_link(address);
    if (reading.file) {
        if (reading.file->id.isEmpty() || !is_identifier_text(reading.file->id) ||
            !is_identifier_text(reading.file->resource_key))
            std::abort();
        static const QUrl base(QStringLiteral("https://drive.usercontent.google.com/download"));
        if (drive_rules::download_url(base, *reading.file).host() != base.host())
            std::abort();
    } else if (reading.error.isEmpty()) {
        std::abort();
    }
    return 0;
}
