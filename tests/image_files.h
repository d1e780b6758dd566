#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QSize>
#include <QtEndian>

#include <vector>

// Image files made byte by byte: ordinary ones, and the kinds a hostile server sends.
namespace image_files {

inline const QByteArray PNG_SIGNATURE = QByteArray::fromHex("89504e470d0a1a0a");
// Where the chunk after IHDR starts: the signature and IHDR's 25 bytes.
inline constexpr qsizetype PNG_AFTER_HEADER = 33;

inline quint32 png_crc(const QByteArray& bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline QByteArray png_chunk(const QByteArray& type, const QByteArray& data)
{
    QByteArray chunk;
    QDataStream stream(&chunk, QIODevice::WriteOnly);
    stream << quint32(data.size());
    chunk += type + data;
    QByteArray crc;
    QDataStream(&crc, QIODevice::WriteOnly) << png_crc(type + data);
    return chunk + crc;
}

// zlib data as PNG's compressed chunks hold it.
inline QByteArray zlib_stream(const QByteArray& data)
{
    return qCompress(data).mid(4); // without qCompress's length prefix
}

// A small PNG file whose header announces `width` x `height` RGBA pixels: what a decoder
// would allocate before it finds that the compressed data runs out.
inline QByteArray png_announcing(quint32 width, quint32 height)
{
    QByteArray header;
    QDataStream(&header, QIODevice::WriteOnly) << width << height;
    header += QByteArray::fromHex("0806000000"); // 8 bits, RGBA, no interlace
    return PNG_SIGNATURE + png_chunk("IHDR", header) +
           png_chunk("IDAT", zlib_stream(QByteArray(4096, '\0'))) + png_chunk("IEND", {});
}

// A 16-bit RGBA PNG of `side` x `side` whose file is about `file_size` bytes long: rows of
// noise, which do not compress, up to that size, then transparent rows. Decoded, it is as large
// as an icon may be at the most bytes a pixel.
inline QByteArray deep_png(quint32 side, qsizetype file_size)
{
    QByteArray header;
    QDataStream(&header, QIODevice::WriteOnly) << side << side;
    header += QByteArray::fromHex("1006000000");        // 16 bits, RGBA, no interlace
    const qsizetype row_size = 1 + qsizetype(side) * 8; // the filter byte, then the pixels
    QByteArray rows(row_size * qsizetype(side), '\0');
    QRandomGenerator noise(1);
    for (qsizetype row = 0; row < qsizetype(side) && (row + 1) * row_size < file_size; ++row)
        for (qsizetype at = row * row_size + 1; at < (row + 1) * row_size; ++at)
            rows[at] = char(noise.bounded(256));
    return PNG_SIGNATURE + png_chunk("IHDR", header) + png_chunk("IDAT", zlib_stream(rows)) +
           png_chunk("IEND", {});
}

inline QByteArray image_file(const QSize& size, const char* format, bool progressive = false)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

// `png` with `count` text chunks of each kind after its header: tEXt, and zTXt and iTXt that
// each unpack to `unpacked` bytes.
inline QByteArray png_with_text(const QByteArray& png, int count, int unpacked)
{
    const QByteArray packed = zlib_stream(QByteArray(unpacked, 'x'));
    QByteArray chunks;
    for (int index = 0; index < count; ++index) {
        const QByteArray key = "Comment" + QByteArray::number(index);
        chunks += png_chunk("tEXt", key + '\0' + "plain words");
        chunks += png_chunk("zTXt", key + '\0' + '\0' + packed);
        chunks += png_chunk("iTXt", key + '\0' + '\1' + '\0' + '\0' + '\0' + packed);
    }
    return QByteArray(png).insert(PNG_AFTER_HEADER, chunks);
}

// `jpeg` (a progressive one) with its last scan repeated until it has `extra` more.
inline QByteArray jpeg_with_extra_scans(const QByteArray& jpeg, int extra)
{
    const qsizetype last_scan = jpeg.lastIndexOf(QByteArray::fromHex("ffda"));
    const qsizetype end = jpeg.lastIndexOf(QByteArray::fromHex("ffd9"));
    const QByteArray scan = jpeg.mid(last_scan, end - last_scan);
    return jpeg.left(end) + scan.repeated(extra) + jpeg.mid(end);
}

// An ICO file whose one directory entry says 16 x 16 around `image`.
inline QByteArray ico_around(const QByteArray& image)
{
    QByteArray ico = QByteArray::fromHex("000001000100"); // reserved, icon, one entry
    ico += QByteArray::fromHex("10100000"
                               "0100"
                               "2000"); // 16 x 16, one plane, 32 bits
    char numbers[8];
    qToLittleEndian<quint32>(quint32(image.size()), numbers);
    qToLittleEndian<quint32>(quint32(6 + 16), numbers + 4);
    return ico + QByteArray(numbers, 8) + image;
}

// A GIF of `size` in dark cyan whose one frame's codes spell out `pixels` pixels: as a hostile
// file's do, each code after the first spells one pixel more than the one before it until the
// code table is full, and the longest run then repeats; the last codes spell what is left.
inline QByteArray gif_spelling(const QSize& size, qint64 pixels)
{
    constexpr int CLEAR = 4; // codes of a 4-colour table
    constexpr int MAX_CODES = 4096;
    QByteArray codes;
    quint32 bits = 0;
    int bit_count = 0;
    int code_size = 3;
    const auto put = [&](int code) {
        bits |= quint32(code) << bit_count;
        for (bit_count += code_size; bit_count >= 8; bit_count -= 8, bits >>= 8)
            codes += char(bits & 0xff);
    };
    std::vector<qint64> runs(MAX_CODES, 1);
    int next = CLEAR + 2;
    int grow_at = 2 * CLEAR;
    int longest = 0;
    put(CLEAR);
    put(0);
    int previous = 0;
    for (qint64 left = pixels - 1; left > 0;) {
        int code = 0;
        if (next < MAX_CODES && runs[size_t(previous)] + 1 <= left) {
            code = next; // the previous run and one more pixel, as a table entry to come
        } else if (runs[size_t(longest)] <= left) {
            code = longest;
        } else {
            for (int candidate = 0; candidate < next; ++candidate)
                if (runs[size_t(candidate)] <= left && runs[size_t(candidate)] > runs[size_t(code)])
                    code = candidate;
        }
        put(code);
        if (next < MAX_CODES) {
            runs[size_t(next)] = runs[size_t(previous)] + 1;
            if (runs[size_t(next)] > runs[size_t(longest)])
                longest = next;
            if (++next >= grow_at && grow_at < MAX_CODES) {
                grow_at *= 2;
                ++code_size;
            }
        }
        left -= runs[size_t(code)];
        previous = code;
    }
    put(CLEAR + 1);
    if (bit_count > 0)
        codes += char(bits & 0xff);

    const auto little_endian_16 = [](int value) {
        char bytes[2];
        qToLittleEndian<quint16>(quint16(value), bytes);
        return QByteArray(bytes, 2);
    };
    const QByteArray dimensions = little_endian_16(size.width()) + little_endian_16(size.height());
    QByteArray gif = "GIF89a" + dimensions + QByteArray::fromHex("810000"); // 4 colours
    gif += QByteArray::fromHex("008080000000000000000000");                 // dark cyan first
    gif += ',' + little_endian_16(0) + little_endian_16(0) + dimensions + '\0' + '\2';
    for (qsizetype at = 0; at < codes.size(); at += 255) {
        const QByteArray block = codes.mid(at, 255);
        gif += char(block.size()) + block;
    }
    return gif + '\0' + ';';
}

} // namespace image_files
