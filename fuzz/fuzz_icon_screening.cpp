// Screening of icon bytes before they are decoded.
#include "image/icon_screening.h"

#include <QByteArray>
#include <QtEndian>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// A screened PNG holds no text chunk, whatever the input.
void check_png(const QByteArray& png)
{
    qsizetype at = 8;
    while (at + 12 <= png.size()) {
        const QByteArray type = png.mid(at + 4, 4);
        if (type == "tEXt" || type == "zTXt" || type == "iTXt")
            std::abort();
        at += 12 + qsizetype(qFromBigEndian<quint32>(png.constData() + at));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const ScreenedIcon screened = icon_screening::screen(bytes, 48);
    if (screened.bytes.size() > bytes.size())
        std::abort();
    if (screened.refusal.isEmpty() && screened.format == "png")
        check_png(screened.bytes);
    return 0;
}
