/*
 * Fills the widget's whole rectangle with one colour; the pixels outside the rounded corners stay
 * unpainted, so what lies behind shows there.
 */
#include "ui/common/rounded_panel.h"

#include <QPainter>

RoundedPanel::RoundedPanel(const QColor& color, qreal radius, QWidget* parent)
    : QWidget(parent)
    , color(color)
    , radius(radius)
{
}

void RoundedPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
}
