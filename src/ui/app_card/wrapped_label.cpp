#include "ui/app_card/wrapped_label.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>

WrappedLabel::WrappedLabel(const QString& text, int wrap_length, QWidget* parent)
    : QLabel(parent)
    , wrap_length(wrap_length)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QTextOption WrappedLabel::_wrap_option() const
{
    // Between words, and inside a word only where the word alone is wider than a line.
    QTextOption option(alignment());
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

// The room the lines take at `width`, laid out as QPainter lays out the text it draws: whole
// pixels between lines, the font's leading between them.
QRect WrappedLabel::_bounds(int width) const
{
    if (text().isEmpty())
        return QRect(0, 0, 0, fontMetrics().height());
    QString shown = text();
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(shown, font());
    layout.setTextOption(_wrap_option());
    const qreal leading = fontMetrics().leading();
    qreal height = -leading;
    qreal widest = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        height = qCeil(height + leading);
        line.setPosition(QPointF(0, height));
        height += line.height();
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    return QRectF(0, 0, widest, height).toAlignedRect();
}

QSize WrappedLabel::sizeHint() const
{
    if (measured_lines.isEmpty() || measured_text != text() || measured_font != font()) {
        const QFontMetrics metrics = fontMetrics();
        const QRect lines = _bounds(wrap_length);
        // A line fits only if the overhang of its last glyph (a negative right bearing) fits
        // too, which the bounds leave out: painted within just the bounds' width, a line could
        // break one word earlier and the last line fall below the label. Windows' fonts
        // overhang where Linux's often do not. The wrap length breaks the lines as measured.
        const int overhang = std::max(0, -metrics.minRightBearing()) + 1; // + 1: it is rounded
        int width = std::max(lines.width(), std::min(wrap_length, lines.width() + overhang));
        if (_bounds(width).height() != lines.height())
            width = std::max(wrap_length, lines.width());
        measured_lines = QSize(width, lines.height());
        measured_text = text();
        measured_font = font();
    }
    const QMargins margins = contentsMargins();
    const int extra = 2 * margin();
    return QSize(measured_lines.width() + margins.left() + margins.right() + extra,
                 measured_lines.height() + margins.top() + margins.bottom() + extra);
}

QSize WrappedLabel::minimumSizeHint() const
{
    return sizeHint();
}

void WrappedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Normal : QPalette::Disabled, foregroundRole()));
    QRectF area = contentsRect();
    area.adjust(margin(), margin(), -margin(), -margin());
    painter.drawText(area, text(), _wrap_option());
}
