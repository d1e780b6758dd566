#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>
#include <QImage>
#include <QImageWriter>
#include <QSize>
#include <QtEndian>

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

} // namespace image_files
