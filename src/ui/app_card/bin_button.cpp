#include "ui/app_card/bin_button.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

// How much of the bin shows while the button is disabled.
constexpr qreal DISABLED_OPACITY = 0.35;
// A symbol fills about this much of its font's pixel size.
constexpr qreal SYMBOL_SCALE = 0.85;
constexpr int FALLBACK_PIXEL_SIZE = 20;

const QColor BIN_COLOR(0xB3, 0xB3, 0xB3);       // gray70
const QColor BIN_SHADE_COLOR(0x59, 0x59, 0x59); // gray35

// The bin in a unit square: the lid with its handle, and the body narrowing to the bottom.
QPainterPath lid_path()
{
    QPainterPath lid;
    lid.addRoundedRect(QRectF(0.06, 0.15, 0.88, 0.11), 0.04, 0.04);
    lid.addRoundedRect(QRectF(0.36, 0.03, 0.28, 0.14), 0.05, 0.05);
    lid.setFillRule(Qt::WindingFill);
    return lid;
}

QPainterPath body_path()
{
    QPainterPath body;
    body.moveTo(0.14, 0.31);
    body.lineTo(0.86, 0.31);
    body.lineTo(0.79, 0.91);
    body.quadTo(0.785, 0.97, 0.72, 0.97);
    body.lineTo(0.28, 0.97);
    body.quadTo(0.215, 0.97, 0.21, 0.91);
    body.closeSubpath();
    return body;
}

} // namespace

BinButton::BinButton(const QString& text, QWidget* parent)
    : ThemedButton(text, parent)
{
    // As high as the row: the text buttons beside it set the row's height.
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
}

qreal BinButton::symbol_side() const
{
    const int pixel_size = font().pixelSize();
    return SYMBOL_SCALE * (pixel_size > 0 ? pixel_size : FALLBACK_PIXEL_SIZE);
}

QSize BinButton::sizeHint() const
{
    // The bin and a pixel of room on each side, inside the border.
    const int side = qCeil(symbol_side()) + 2 + 2;
    return QSize(side, side);
}

QSize BinButton::minimumSizeHint() const
{
    return sizeHint();
}

void BinButton::draw_label(QPainter& painter, const QRect& area)
{
    if (!isEnabled())
        painter.setOpacity(DISABLED_OPACITY);
    const qreal side = symbol_side();
    const QPointF centre = QRectF(area).center();
    painter.translate(centre.x() - side / 2, centre.y() - side / 2);
    painter.scale(side, side);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(BIN_COLOR);
    // The same shapes for every button and every paint.
    static const QPainterPath lid = lid_path();
    static const QPainterPath body = body_path();
    painter.drawPath(lid);
    painter.drawPath(body);
    // Three slats down the body.
    painter.setPen(QPen(BIN_SHADE_COLOR, 0.07, Qt::SolidLine, Qt::RoundCap));
    for (const qreal x : {0.36, 0.5, 0.64})
        painter.drawLine(QPointF(x, 0.43), QPointF(x + (0.5 - x) * 0.12, 0.85));
}
