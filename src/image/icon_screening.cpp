#include "image/icon_screening.h"

#include "image/lzw_pixel_counter.h"

#include <QtEndian>

#include <algorithm>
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

bool is_jpeg_restart_marker(unsigned char code)
{
    return code >= 0xd0 && code <= 0xd7;
}

// APP0 (JFIF) and APP14 (Adobe, which says how the colours are coded) shape the pixels;
// comments and the other application segments (EXIF, ICC profiles, XMP) do not.
bool drops_jpeg_segment(unsigned char code)
{
    return code == 0xfe || (code >= 0xe1 && code <= 0xef && code != 0xee);
}

// Where the marker after the entropy-coded data from `at` starts. As for the decoder, a run of
// 0xFF bytes followed by zero is one data byte, and restart markers belong to the data.
qsizetype end_of_scan_data(const unsigned char* bytes, qsizetype size, qsizetype at)
{
    while (at < size) {
        if (bytes[at] != 0xff) {
            ++at;
            continue;
        }
        qsizetype code_at = at + 1;
        while (code_at < size && bytes[code_at] == 0xff)
            ++code_at;
        if (code_at >= size)
            return size;
        if (bytes[code_at] != 0x00 && !is_jpeg_restart_marker(bytes[code_at]))
            return at;
        at = code_at + 1;
    }
    return size;
}

ScreenedIcon malformed_jpeg(ScreenedIcon screened)
{
    screened.refusal = QStringLiteral("The JPEG image is malformed.");
    return screened;
}

// The decoder would skip bytes between segments that are not a marker, and so would find
// scans and comments this walk did not see: such data is refused rather than passed on.
ScreenedIcon screen_jpeg(const QByteArray& body, int max_jpeg_scans)
{
    ScreenedIcon screened;
    screened.format = QByteArrayLiteral("jpeg");
    QByteArray& kept = screened.bytes;
    kept.reserve(body.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(body.constData());
    const qsizetype size = body.size();
    kept.append(body.constData(), 2); // start of image
    int scans = 0;
    qsizetype at = 2;
    while (at < size) {
        if (bytes[at] != 0xff)
            return malformed_jpeg(std::move(screened));
        qsizetype code_at = at + 1;
        while (code_at < size && bytes[code_at] == 0xff)
            ++code_at; // fill bytes
        if (code_at >= size)
            return screened;
        const unsigned char code = bytes[code_at];
        if (code == 0x00 || code == 0xd8)
            return malformed_jpeg(std::move(screened));
        qsizetype end = code_at + 1;
        if (!is_jpeg_marker_without_length(code)) {
            if (end + 2 > size)
                return screened; // cut short
            const quint16 length = big_endian_16(body, end);
            if (length < 2)
                return malformed_jpeg(std::move(screened));
            end += length;
            if (end > size) {
                // Cut short: the decoder makes what it can of the scans it has.
                if (!drops_jpeg_segment(code))
                    kept.append(body.constData() + at, size - at);
                return screened;
            }
        }
        if (code == 0xda) {
            if (++scans > max_jpeg_scans) {
                screened.refusal =
                    QStringLiteral("The JPEG image has more than the %1 scans an icon may have.")
                        .arg(max_jpeg_scans);
                return screened;
            }
            end = end_of_scan_data(bytes, size, end);
        }
        if (!drops_jpeg_segment(code))
            kept.append(body.constData() + at, end - at);
        at = end;
        if (code == 0xd9)
            return screened;
    }
    return screened;
}

bool is_ico(const QByteArray& body)
{
    constexpr qsizetype HEADER_SIZE = 6;
    if (body.size() < HEADER_SIZE || little_endian_16(body, 0) != 0)
        return false;
    const quint16 type = little_endian_16(body, 2); // 1: icon, 2: cursor
    return (type == 1 || type == 2) && little_endian_16(body, 4) > 0;
}

// The first image of an ICO or CUR file when it is a PNG; the reader decodes that one.
std::optional<QByteArray> png_inside_ico(const QByteArray& body)
{
    constexpr qsizetype FIRST_ENTRY = 6;
    constexpr qsizetype ENTRY_SIZE = 16;
    if (body.size() < FIRST_ENTRY + ENTRY_SIZE)
        return std::nullopt;
    const quint32 size = little_endian_32(body, FIRST_ENTRY + 8);
    const quint32 offset = little_endian_32(body, FIRST_ENTRY + 12);
    if (offset > quint64(body.size()) || size > quint64(body.size()) - offset)
        return std::nullopt;
    const QByteArray image = body.mid(qsizetype(offset), qsizetype(size));
    if (!image.startsWith(PNG_SIGNATURE))
        return std::nullopt;
    return image;
}

ScreenedIcon unchanged(const QByteArray& body, const char* format)
{
    ScreenedIcon screened;
    screened.bytes = body;
    screened.format = format;
    return screened;
}

constexpr qsizetype GIF_SCREEN_END = 13; // the signature and the logical screen's 7 bytes
constexpr qsizetype GIF_FRAME_DESCRIPTOR_SIZE = 10;
constexpr int GIF_MAX_MIN_CODE_SIZE = 12; // readers refuse larger ones
// Encoders may end a frame's codes within one run past its last pixel.
constexpr qint64 GIF_PIXEL_SLACK = 4096;

qsizetype gif_colour_table_size(quint8 flags)
{
    return (flags & 0x80) ? 3 * (qsizetype(2) << (flags & 7)) : 0;
}

// Where the sub-blocks from `at` end, after their terminator.
qsizetype skip_gif_sub_blocks(const QByteArray& body, qsizetype at)
{
    while (at < body.size()) {
        const qsizetype length = quint8(body[at++]);
        if (length == 0)
            return at;
        at += length;
    }
    return body.size();
}

// Where the first frame's descriptor starts, past the extensions before it.
std::optional<qsizetype> first_gif_frame(const QByteArray& body)
{
    qsizetype at = GIF_SCREEN_END + gif_colour_table_size(quint8(body[10]));
    while (at < body.size()) {
        if (body[at] == ',')
            return at;
        if (body[at] != '!')
            return std::nullopt;
        at = skip_gif_sub_blocks(body, at + 2); // past the introducer and the label
    }
    return std::nullopt;
}

// The pixels that the codes in the sub-blocks from `at` spell out, counted until the end code,
// the terminator or a count past `limit`.
qint64 gif_frame_pixels(const QByteArray& body, qsizetype at, int min_code_size, qint64 limit)
{
    LzwPixelCounter counter(min_code_size);
    while (at < body.size() && !counter.ended() && counter.pixels() <= limit) {
        const qsizetype length = quint8(body[at++]);
        if (length == 0)
            break;
        const qsizetype end = std::min(body.size(), at + length);
        for (; at < end && !counter.ended() && counter.pixels() <= limit; ++at)
            counter.add(quint8(body[at]));
        at = end;
    }
    return counter.pixels();
}

// The reader decodes the first frame onto an image of the logical screen's size (the frame's
// extent where the screen says 0), and takes a step for every pixel that the frame's codes
// spell out, however many that are.
ScreenedIcon screen_gif(const QByteArray& body)
{
    ScreenedIcon screened = unchanged(body, "gif");
    if (body.size() < GIF_SCREEN_END)
        return screened;
    const std::optional<qsizetype> frame = first_gif_frame(body);
    if (!frame || *frame + GIF_FRAME_DESCRIPTOR_SIZE > body.size())
        return screened;
    const qint64 width = little_endian_16(body, *frame + 5);
    const qint64 height = little_endian_16(body, *frame + 7);
    const quint16 screen_width = little_endian_16(body, 6);
    const quint16 screen_height = little_endian_16(body, 8);
    const QSize image(screen_width ? screen_width : int(little_endian_16(body, *frame + 1) + width),
                      screen_height ? screen_height
                                    : int(little_endian_16(body, *frame + 3) + height));
    screened.size = image;
    const qsizetype codes_at =
        *frame + GIF_FRAME_DESCRIPTOR_SIZE + gif_colour_table_size(quint8(body[*frame + 9]));
    if (codes_at >= body.size() || quint8(body[codes_at]) > GIF_MAX_MIN_CODE_SIZE)
        return screened; // cut short, or what the reader refuses
    const qint64 limit =
        std::min(width * height, qint64(image.width()) * image.height()) + GIF_PIXEL_SLACK;
    if (gif_frame_pixels(body, codes_at + 1, quint8(body[codes_at]), limit) > limit)
        screened.refusal =
            QStringLiteral("The GIF image's codes spell out more pixels than its frame has.");
    return screened;
}

} // namespace

ScreenedIcon screen(const QByteArray& body, int max_jpeg_scans)
{
    if (body.startsWith(PNG_SIGNATURE))
        return screen_png(body);
    if (body.startsWith(QByteArrayLiteral("\xff\xd8")))
        return screen_jpeg(body, max_jpeg_scans);
    if (is_ico(body)) {
        if (const std::optional<QByteArray> png = png_inside_ico(body))
            return screen_png(*png);
        return unchanged(body, "ico"); // bitmaps, which the reader takes up to 256 x 256
    }
    if (body.startsWith("BM"))
        return unchanged(body, "bmp");
    if (body.startsWith("GIF87a") || body.startsWith("GIF89a"))
        return screen_gif(body);
    ScreenedIcon refused;
    refused.refusal = unknown_format_refusal();
    return refused;
}

QString unknown_format_refusal()
{
    return QStringLiteral("The response is not an image in a format the launcher reads.");
}

} // namespace icon_screening
