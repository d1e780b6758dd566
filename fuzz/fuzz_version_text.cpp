// Decoding of an installed application's "version.txt".
#include "platform/platform.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

// Passes the raw bytes to the decoder; a result without text is accepted, so just crashes and
// escaping exceptions count as findings.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const std::optional<QString> text = platform::decode_local_text(bytes))
        (void)text->trimmed();
    return 0;
}
