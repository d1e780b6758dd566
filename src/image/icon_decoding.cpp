#include "image/icon_decoding.h"

#include "image/icon_screening.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cstring>

namespace icon_decoding {

void limit_allocations(const IconRules& rules)
{
    QImageReader::setAllocationLimit(rules.max_allocation_mib);
}

namespace {

// A copy of the pixels alone: an image from a reader may also hold the file's texts, which
// copies and scaled versions of it would carry along.
QImage pixels_only(const QImage& image)
{
    QImage copy(image.size(), image.format());
    copy.setColorTable(image.colorTable());
    const qsizetype row_size = std::min(image.bytesPerLine(), copy.bytesPerLine());
    for (int row = 0; row < image.height(); ++row)
        std::memcpy(copy.scanLine(row), image.constScanLine(row), size_t(row_size));
    return copy;
}

} // namespace

DecodedIcon decode(const QByteArray& body, qreal pixel_ratio, const IconRules& rules)
{
    const ScreenedIcon screened = icon_screening::screen(body, rules.max_jpeg_scans);
    if (!screened.refusal.isEmpty())
        return {std::nullopt, screened.refusal};
    const int pixels = qRound(ICON_SIZE * pixel_ratio);
    QBuffer buffer;
    buffer.setData(screened.bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, screened.format);
    // Only the screened format's own reader, never one that guesses from the content.
    reader.setAutoDetectImageFormat(false);
    const QSize announced = screened.size.value_or(reader.size());
    if (announced.isValid() &&
        qint64(announced.width()) * qint64(announced.height()) > rules.max_pixels)
        return {std::nullopt,
                QStringLiteral("The image is %1 x %2 pixels, more than the %3 an icon may have.")
                    .arg(announced.width())
                    .arg(announced.height())
                    .arg(rules.max_pixels)};
    // JPEG's reader decodes straight to a smaller size. The others honour a scaled size by
    // scaling row by row as they decode, which takes PNG's reader three times as long as
    // decoding whole and scaling once.
    if (screened.format == "jpeg")
        reader.setScaledSize(QSize(pixels, pixels));
    QImage image = reader.read();
    if (image.isNull()) {
        if (reader.error() == QImageReader::UnsupportedFormatError)
            return {std::nullopt, icon_screening::unknown_format_refusal()};
        return {std::nullopt,
                QStringLiteral("The image cannot be decoded: %1").arg(reader.errorString())};
    }
    if (image.size() != QSize(pixels, pixels))
        image = image.scaled(pixels, pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image = pixels_only(image);
    image.setDevicePixelRatio(pixel_ratio);
    return {std::move(image), QString()};
}

} // namespace icon_decoding
