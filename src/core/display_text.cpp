#include "core/display_text.h"

#include "core/log.h"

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

QString quoted_detail(const QString& text)
{
    return cut_for_display(log_escaped(text), MAX_QUOTED_DETAIL_LENGTH);
}
