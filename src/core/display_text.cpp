#include "core/display_text.h"

#include <QChar>

#include <algorithm>

QString cut_for_display(const QString& text, int limit)
{
    if (text.size() <= limit)
        return text;
    qsizetype kept = std::max(0, limit - 1);
    if (kept > 0 && text.at(kept - 1).isHighSurrogate() && text.at(kept).isLowSurrogate())
        --kept;
    return text.left(kept) + QChar(0x2026);
}

bool is_bidi_control(char16_t c)
{
    return (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) || c == 0x200e ||
           c == 0x200f || c == 0x061c;
}

QString quoted_detail(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (is_bidi_control(c.unicode()))
            escaped += QStringLiteral("\\u%1").arg(unsigned(c.unicode()), 4, 16, QLatin1Char('0'));
        else
            escaped += c;
    }
    return cut_for_display(escaped, MAX_QUOTED_DETAIL_LENGTH);
}
