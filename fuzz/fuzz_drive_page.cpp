// The reader of Google Drive's pages: confirmation form or error kind. A confirmation's
// follow-up must always be an absolute address, and a message must stay one line.
#include "drive/drive_rules.h"

#include <QByteArray>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    static const QUrl page_url(
        QStringLiteral("https://drive.usercontent.google.com/download?id=x"));
    const drive_rules::PageReading page = drive_rules::read_page(body, page_url);
    if (page.kind == drive_rules::PageKind::confirmation && page.follow_up.isRelative())
        std::abort();
    const QString message = drive_rules::messages::for_page(page);
    if (message.contains(QLatin1Char('\n')) || message.contains(QLatin1Char('\r')))
        std::abort();
    return 0;
}
