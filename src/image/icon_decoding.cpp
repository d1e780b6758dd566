#include "image/icon_decoding.h"

#include "image/decoding_budget.h"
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

// 16 bits for each of four channels: the widest pixels the readers of the icon formats make.
constexpr qint64 MAX_BYTES_PER_PIXEL = 8;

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

// Smooth scaling works on premultiplied pixels and first makes a full-size copy of an image in
// any other format. Converting beforehand is done in place where the pixels do not grow, which
// takes a 16-bit image down to 8 bits; the reader makes 16-bit images at full depth whatever it
// is asked (PNG's, even for a scaled size), so this is the first point where it can be done.
void convert_for_scaling(QImage& image)
{
    const QImage::Format format =
        image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (image.format() != format)
        image.convertTo(format);
}

} // namespace

qint64 decoding_cost(const QSize& size, const IconRules& rules)
{
    const qint64 most = qint64(rules.max_allocation_mib) * 1024 * 1024;
    if (!size.isValid())
        return most;
    return std::min(qint64(size.width()) * size.height() * MAX_BYTES_PER_PIXEL, most);
}

DecodedIcon decode(QByteArray body, qreal pixel_ratio, const IconRules& rules,
                   DecodingBudget* budget)
{
    const ScreenedIcon screened = icon_screening::screen(body, rules.max_jpeg_scans);
    body = QByteArray(); // only the screened bytes are read from here on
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
    std::optional<DecodingBudget::Share> share;
    if (budget)
        share.emplace(budget->reserve(decoding_cost(announced, rules)));
    QImage image = reader.read();
    if (image.isNull()) {
        if (reader.error() == QImageReader::UnsupportedFormatError)
            return {std::nullopt, icon_screening::unknown_format_refusal()};
        return {std::nullopt,
                QStringLiteral("The image cannot be decoded: %1").arg(reader.errorString())};
    }
    convert_for_scaling(image);
    if (image.size() != QSize(pixels, pixels))
        image = image.scaled(pixels, pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image = pixels_only(image);
    image.setDevicePixelRatio(pixel_ratio);
    return {std::move(image), QString()};
}

} // namespace icon_decoding
