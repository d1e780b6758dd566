/*
 * Draws an application's icon in memory and returns it as PNG bytes. shape_path() gives the
 * outline within a box, and render_demo_icon() fills it with a gradient, strokes its edge and
 * centres the letter on top. Measures derive from the size, so the icon keeps its proportions.
 */
#include "demo/demo_icon.h"

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QtMath>

namespace {

QPainterPath shape_path(DemoIconShape shape, const QRectF& box)
{
    QPainterPath path;
    const QPointF center = box.center();
    const qreal radius = box.width() / 2;
    switch (shape) {
    case DemoIconShape::circle:
        path.addEllipse(box);
        break;
    case DemoIconShape::rounded_square:
        path.addRoundedRect(box, box.width() / 5, box.width() / 5);
        break;
    case DemoIconShape::diamond:
        path.addPolygon(
            QPolygonF({QPointF(center.x(), box.top()), QPointF(box.right(), center.y()),
                       QPointF(center.x(), box.bottom()), QPointF(box.left(), center.y())}));
        path.closeSubpath();
        break;
    case DemoIconShape::hexagon: {
        QPolygonF corners;
        for (int i = 0; i < 6; ++i) {
            // Corners lie at 30, 90, 150 degrees and so on, which puts one at the bottom and one
            // at the top and leaves the left and right sides upright.
            const qreal angle = qDegreesToRadians(60.0 * i + 30.0);
            corners << center + QPointF(radius * qCos(angle), radius * qSin(angle));
        }
        path.addPolygon(corners);
        path.closeSubpath();
        break;
    }
    }
    return path;
}

} // namespace

QByteArray render_demo_icon(const DemoApp& app, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The painter lives in a block of its own so that it has finished with the image before
        // the image is saved.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);

        // At size 96 the margin is 3.84 pixels, enough for the outer half of the 2-pixel outline,
        // which would otherwise be cut off at the edge.
        const QRectF box(size * 0.04, size * 0.04, size * 0.92, size * 0.92);
        QLinearGradient fill(box.topLeft(), box.bottomRight());
        fill.setColorAt(0, app.icon_color.lighter(135));
        fill.setColorAt(1, app.icon_color.darker(120));
        painter.setPen(QPen(app.icon_color.darker(160), size / 48.0));
        painter.setBrush(fill);
        painter.drawPath(shape_path(app.icon_shape, box));

        QFont font;
        font.setPixelSize(size / 2);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(box, Qt::AlignCenter, QString(app.icon_letter));
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}
