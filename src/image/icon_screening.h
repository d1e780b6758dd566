#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

#include <optional>

// An icon's bytes as they may go to the image reader: the pixels only, with their true size
// where the format tells it, or why they must not be decoded at all.
struct ScreenedIcon {
    QByteArray bytes;
    // The reader's format for `bytes`: "png", "jpeg", "ico", "bmp" or "gif".
    QByteArray format;
    // The size of the image that decoding `bytes` yields, where screening reads it.
    std::optional<QSize> size;
    QString refusal; // not empty: the bytes must not be decoded
};

// Image readers unpack text and other ancillary data along with the pixels and keep it with
// the image; a small file can carry gigabytes of compressed text. Screening drops that data
// before anything is decoded, and lets through only formats whose decoding cost is bounded by
// their pixels:
// - PNG keeps only its critical chunks and tRNS;
// - JPEG loses its comments and application segments other than JFIF (APP0) and Adobe
//   (APP14), and is refused past `max_jpeg_scans` scans, since every progressive scan costs a
//   pass over the whole image, or when its segments do not follow one another;
// - an ICO whose first image (the one the reader decodes) is a PNG becomes that PNG, screened,
//   so that the PNG's own size counts and not what the icon directory says;
// - GIF is refused when the codes of its first frame (the one the reader decodes) spell out
//   more pixels than the frame has, since the reader takes a step for each of them; its size is
//   that of the image the reader decodes to;
// - BMP and ICO of bitmaps pass unchanged;
// - anything else is refused.
// Data cut short is passed on for the reader to make what it can of it.
namespace icon_screening {

ScreenedIcon screen(const QByteArray& body, int max_jpeg_scans);

// Why bytes in no format the launcher decodes are refused.
QString unknown_format_refusal();

} // namespace icon_screening
