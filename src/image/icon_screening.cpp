#include "image/icon_screening.h"

#include <QtEndian>

#include <climits>

namespace icon_screening {

namespace {

const QByteArray PNG_SIGNATURE = QByteArrayLiteral("\x89PNG\r\n\x1a\n");
constexpr qsizetype PNG_CHUNK_OVERHEAD = 12; // length, type and CRC

quint32 big_endian_32(const QByteArray& data, qsizetype at)
{
    return qFromBigEndian<quint32>(data.constData() + at);
}

quint16 big_endian_16(const QByteArray& data, qsizetype at)
{
    return qFromBigEndian<quint16>(data.constData() + at);
}

quint32 little_endian_32(const QByteArray& data, qsizetype at)
{
    return qFromLittleEndian<quint32>(data.constData() + at);
}

quint16 little_endian_16(const QByteArray& data, qsizetype at)
{
    return qFromLittleEndian<quint16>(data.constData() + at);
}

// Critical chunks have an upper-case first letter; tRNS carries the transparency of
// palette and grey images, which is part of the pixels.
bool keeps_png_chunk(const char* type)
{
    return (type[0] >= 'A' && type[0] <= 'Z') || QByteArray(type, 4) == "tRNS";
}

ScreenedIcon screen_png(const QByteArray& body)
{
    ScreenedIcon screened;
    screened.format = QByteArrayLiteral("png");
    QByteArray& kept = screened.bytes;
    kept.reserve(body.size());
    kept.append(PNG_SIGNATURE);
    qsizetype at = PNG_SIGNATURE.size();
    while (at + PNG_CHUNK_OVERHEAD <= body.size()) {
        const quint32 length = big_endian_32(body, at);
        const char* type = body.constData() + at + 4;
        if (length > quint32(body.size() - at - PNG_CHUNK_OVERHEAD))
            break; // a truncated chunk
        const qsizetype chunk_size = PNG_CHUNK_OVERHEAD + qsizetype(length);
        if (at == PNG_SIGNATURE.size() && QByteArray(type, 4) == "IHDR" && length >= 8)
            screened.size = QSize(int(qMin<quint32>(big_endian_32(body, at + 8), INT_MAX)),
                                  int(qMin<quint32>(big_endian_32(body, at + 12), INT_MAX)));
        if (keeps_png_chunk(type))
            kept.append(body.constData() + at, chunk_size);
        at += chunk_size;
        if (QByteArray(type, 4) == "IEND")
            return screened;
    }
    // What is left is cut short: it goes to the reader, which decides what to make of it, if
    // it starts a chunk that would be kept.
    if (at + 8 <= body.size() && keeps_png_chunk(body.constData() + at + 4))
        kept.append(body.constData() + at, body.size() - at);
    return screened;
}

bool is_jpeg_marker_without_length(unsigned char code)
{
    return code == 0x01 || (code >= 0xd0 && code <= 0xd9);
}

// APP0 (JFIF) and APP14 (Adobe, which says how the colours are coded) shape the pixels;
// comments and the other application segments (EXIF, ICC profiles, XMP) do not.
bool drops_jpeg_segment(unsigned char code)
{
    return code == 0xfe || (code >= 0xe1 && code <= 0xef && code != 0xee);
}

// The end of the entropy-coded data that starts at `at`: the next marker other than a
// restart marker or a stuffed zero byte.
qsizetype end_of_scan_data(const QByteArray& body, qsizetype at)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(body.constData());
    while (at + 1 < body.size()) {
        if (bytes[at] == 0xff && bytes[at + 1] != 0x00 &&
            !(bytes[at + 1] >= 0xd0 && bytes[at + 1] <= 0xd7))
            return at;
        ++at;
    }
    return body.size();
}

ScreenedIcon screen_jpeg(const QByteArray& body, int max_jpeg_scans)
{
    ScreenedIcon screened;
    screened.format = QByteArrayLiteral("jpeg");
    QByteArray& kept = screened.bytes;
    kept.reserve(body.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(body.constData());
    int scans = 0;
    qsizetype at = 0;
    while (at + 1 < body.size()) {
        if (bytes[at] != 0xff) {
            ++at; // stray bytes between segments, which the decoder skips too
            continue;
        }
        qsizetype code_at = at + 1;
        while (code_at < body.size() && bytes[code_at] == 0xff)
            ++code_at; // fill bytes
        if (code_at >= body.size())
            break;
        const unsigned char code = bytes[code_at];
        qsizetype end = code_at + 1;
        if (!is_jpeg_marker_without_length(code)) {
            if (end + 2 > body.size())
                break;
            end += big_endian_16(body, end);
            if (end > body.size())
                break;
        }
        if (code == 0xda) {
            if (++scans > max_jpeg_scans) {
                screened.refusal =
                    QStringLiteral("The JPEG image has more than the %1 scans an icon may have.")
                        .arg(max_jpeg_scans);
                return screened;
            }
            end = end_of_scan_data(body, end);
        }
        if (!drops_jpeg_segment(code))
            kept.append(body.constData() + at, end - at);
        at = end;
        if (code == 0xd9)
            return screened;
    }
    // A segment cut short goes to the decoder, which makes what it can of the scans it has,
    // unless it is one that is dropped.
    qsizetype code_at = at + 1;
    while (code_at < body.size() && bytes[code_at] == 0xff)
        ++code_at;
    if (code_at >= body.size() || !drops_jpeg_segment(bytes[code_at]))
        kept.append(body.constData() + at, body.size() - at);
    return screened;
}

// The first image of an ICO or CUR file when it is a PNG; the reader decodes that one.
std::optional<QByteArray> png_inside_ico(const QByteArray& body)
{
    constexpr qsizetype HEADER_SIZE = 6;
    constexpr qsizetype ENTRY_SIZE = 16;
    if (body.size() < HEADER_SIZE + ENTRY_SIZE || little_endian_16(body, 0) != 0)
        return std::nullopt;
    const quint16 type = little_endian_16(body, 2);
    if ((type != 1 && type != 2) || little_endian_16(body, 4) == 0)
        return std::nullopt;
    const quint32 size = little_endian_32(body, HEADER_SIZE + 8);
    const quint32 offset = little_endian_32(body, HEADER_SIZE + 12);
    if (offset > quint64(body.size()) || size > quint64(body.size()) - offset)
        return std::nullopt;
    const QByteArray image = body.mid(qsizetype(offset), qsizetype(size));
    if (!image.startsWith(PNG_SIGNATURE))
        return std::nullopt;
    return image;
}

} // namespace

ScreenedIcon screen(const QByteArray& body, int max_jpeg_scans)
{
    if (body.startsWith(PNG_SIGNATURE))
        return screen_png(body);
    if (body.startsWith(QByteArrayLiteral("\xff\xd8\xff")))
        return screen_jpeg(body, max_jpeg_scans);
    if (const std::optional<QByteArray> png = png_inside_ico(body))
        return screen_png(*png);
    ScreenedIcon unchanged;
    unchanged.bytes = body;
    return unchanged;
}

} // namespace icon_screening
