#include "ui/app_card/wrapped_label.h"

#include <QFontMetrics>

#include <algorithm>
#include <climits>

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

QSize WrappedLabel::sizeHint() const
{
    if (measured_lines.isEmpty() || measured_text != text() || measured_font != font()) {
        const QFontMetrics metrics = fontMetrics();
        const auto bounds = [&](int width) {
            return metrics.boundingRect(QRect(0, 0, width, INT_MAX / 4),
                                        Qt::TextWordWrap | alignment(), text());
        };
        const QRect lines = bounds(wrap_length);
        // A line fits only if the overhang of its last glyph (a negative right bearing) fits
        // too, which the bounds leave out: painted within just the bounds' width, a line could
        // break one word earlier and the last line fall below the label. Windows' fonts
        // overhang where Linux's often do not. The wrap length breaks the lines as measured.
        const int overhang = std::max(0, -metrics.minRightBearing()) + 1; // + 1: it is rounded
        int width = std::max(lines.width(), std::min(wrap_length, lines.width() + overhang));
        if (bounds(width).height() != lines.height())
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
