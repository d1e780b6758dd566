/*
 * Shows a title on one line while it fits the width limit, and otherwise breaks it between words.
 * Measuring and painting both take their lines from lines(), so the size given to the layout
 * matches what is drawn. While the title fits, both are left to QLabel.
 */
#include "ui/app_card/title_label.h"

#include "ui/common/accessibility.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRegularExpression>
#include <QStyle>

TitleLabel::TitleLabel(const QString& text, QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setText(text);
}

void TitleLabel::set_wrap_width(int width)
{
    if (width == limit)
        return;
    limit = width;
    const QStringList shown = lines();
    // Joining the lines gives back the title with its whitespace collapsed, unless a word was
    // elided; only then does the tooltip carry the full text.
    const bool cut = _wraps() && shown.join(QLatin1Char(' ')) != text().simplified();
    accessibility::set_plain_tooltip(this, cut ? text() : QString());
    updateGeometry();
    update();
}

int TitleLabel::natural_width() const
{
    // Names QLabel's version because the override asks _wraps(), which calls back here: a plain
    // sizeHint() would recurse without end.
    return QLabel::sizeHint().width();
}

bool TitleLabel::_wraps() const
{
    return limit != NO_LIMIT && natural_width() > limit;
}

QStringList TitleLabel::lines() const
{
    if (!_wraps())
        return {text()};
    const QFontMetrics metrics = fontMetrics();
    const int width = limit - contentsMargins().left() - contentsMargins().right();
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QStringList result;
    QString line;
    // Fills each line greedily. With a width of 100, a space of 4 and words of 40, 50 and 30, the
    // first two make 94 and share a line; the third would make 128 and starts the next.
    for (const QString& word : text().split(spaces, Qt::SkipEmptyParts)) {
        const QString shown = metrics.horizontalAdvance(word) > width
                                  ? metrics.elidedText(word, Qt::ElideRight, width)
                                  : word;
        const QString longer = line.isEmpty() ? shown : line + QLatin1Char(' ') + shown;
        if (line.isEmpty() || metrics.horizontalAdvance(longer) <= width) {
            line = longer;
        } else {
            result << line;
            line = shown;
        }
    }
    // The last line is still pending here; a title without words gives one empty line.
    result << line;
    return result;
}

QSize TitleLabel::sizeHint() const
{
    if (!_wraps())
        return QLabel::sizeHint();
    const QFontMetrics metrics = fontMetrics();
    int width = 0;
    const QStringList shown = lines();
    for (const QString& line : shown)
        width = std::max(width, metrics.horizontalAdvance(line));
    const QMargins margins = contentsMargins();
    return QSize(width + margins.left() + margins.right(),
                 static_cast<int>(shown.size()) * metrics.lineSpacing() + margins.top() +
                     margins.bottom());
}

QSize TitleLabel::minimumSizeHint() const
{
    return sizeHint();
}

void TitleLabel::paintEvent(QPaintEvent* event)
{
    if (!_wraps()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const QFontMetrics metrics = fontMetrics();
    QRect line_rect = contentsRect();
    line_rect.setHeight(metrics.lineSpacing());
    for (const QString& line : lines()) {
        style()->drawItemText(&painter, line_rect, Qt::AlignLeft | Qt::AlignVCenter, palette(),
                              isEnabled(), line, foregroundRole());
        line_rect.translate(0, metrics.lineSpacing());
    }
}
