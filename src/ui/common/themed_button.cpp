#include "ui/common/themed_button.h"

#include "ui/common/theme.h"

#include <QHash>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace {

// Past this many different texts and fonts the kept sizes are dropped and measured again.
constexpr int MAX_KEPT_SIZES = 64;

// The size of `text` in `metrics`' font. Every card measures the same few texts in the same
// fonts, so the sizes are kept.
QSize text_size(const QFontMetrics& metrics, const QFont& font, const QString& text)
{
    static QHash<QString, QSize> sizes;
    const QString key = font.key() + QChar(u'\n') + text;
    if (const auto kept = sizes.constFind(key); kept != sizes.constEnd())
        return *kept;
    if (sizes.size() >= MAX_KEPT_SIZES)
        sizes.clear();
    const QSize size = metrics.size(Qt::TextShowMnemonic, text);
    sizes.insert(key, size);
    return size;
}

} // namespace

ThemedButton::ThemedButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
    , fill(theme::button_color())
    , hover(theme::button_hover_color())
{
    // Repainted as the pointer comes and goes, for the hover colour.
    setAttribute(Qt::WA_Hover);
}

void ThemedButton::set_colors(const QColor& new_fill, const QColor& new_hover,
                              const QColor& new_border)
{
    if (fill == new_fill && hover == new_hover && border == new_border)
        return;
    const bool resized = border_width() != (new_border.isValid() ? 1 : 0);
    fill = new_fill;
    hover = new_hover;
    border = new_border;
    if (resized)
        updateGeometry();
    update();
}

void ThemedButton::set_padding(const QMargins& new_padding)
{
    padding = new_padding;
    updateGeometry();
    update();
}

QSize ThemedButton::sizeHint() const
{
    ensurePolished();
    // Measured as QPushButton measures its text, a button without one as if it read "XXXX".
    const QString shown = text().isEmpty() ? QStringLiteral("XXXX") : text();
    const QSize label = text_size(fontMetrics(), font(), shown);
    const int frame = 2 * border_width();
    return QSize(label.width() + padding.left() + padding.right() + frame,
                 std::max(label.height(), MIN_TEXT_HEIGHT) + padding.top() + padding.bottom() +
                     frame);
}

QSize ThemedButton::minimumSizeHint() const
{
    return sizeHint();
}

void ThemedButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor background = isEnabled() && underMouse() ? hover : fill;
    // A disabled button shows its fill halfway to the card's colour, so that its text can
    // stay readable and still look disabled.
    if (!isEnabled() && background.alpha() == 255) {
        const QColor card = theme::card_color();
        background =
            QColor((background.red() + card.red()) / 2, (background.green() + card.green()) / 2,
                   (background.blue() + card.blue()) / 2);
    }
    QRectF frame = QRectF(rect());
    if (border.isValid()) {
        // A one-pixel line centred on the outermost pixels covers them exactly.
        painter.setPen(QPen(border, 1));
        frame.adjust(0.5, 0.5, -0.5, -0.5);
    } else {
        painter.setPen(Qt::NoPen);
    }
    painter.setBrush(background.alpha() == 0 ? QBrush(Qt::NoBrush) : QBrush(background));
    painter.drawRoundedRect(frame, RADIUS, RADIUS);
    const int edge = border_width();
    const QRect inside = rect().marginsRemoved(padding + QMargins(edge, edge, edge, edge));
    painter.save();
    draw_label(painter, inside);
    painter.restore();
    // The style's own mark of keyboard focus, inside the outline that the accessibility
    // helpers draw around the button; the style tints it with the palette's highlight.
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = inside;
        focus.palette.setColor(QPalette::Highlight, theme::focus_mark_color());
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

void ThemedButton::draw_label(QPainter& painter, const QRect& area)
{
    painter.setPen(isEnabled() ? theme::text_color() : theme::disabled_button_text_color());
    painter.drawText(area, Qt::AlignCenter | Qt::TextShowMnemonic, text());
}
