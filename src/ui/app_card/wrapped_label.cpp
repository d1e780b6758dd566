#include "ui/app_card/wrapped_label.h"

#include <QFontMetrics>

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
    // The bounds are rounded outwards, so the lines break at the same words when painted
    // within the label's own width.
    if (measured_lines.isEmpty() || measured_text != text() || measured_font != font()) {
        measured_lines = fontMetrics()
                             .boundingRect(QRect(0, 0, wrap_length, INT_MAX / 4),
                                           Qt::TextWordWrap | alignment(), text())
                             .size();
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
