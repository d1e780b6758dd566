/*
 * Shortens catalogue texts to the lengths set in the rules, through one shared cutting function.
 */
#include "catalogue/catalogue_rules.h"

#include <algorithm>

QString CatalogueRules::shown_title(const QString& text) const
{
    return cut_for_display(text, max_title_length);
}

QString CatalogueRules::shown_description(const QString& text) const
{
    return cut_for_display(text, max_description_length);
}

QString CatalogueRules::shown_version(const QString& text) const
{
    return cut_for_display(text, max_version_length);
}

QString cut_for_display(const QString& text, int limit)
{
    if (text.size() <= limit)
        return text;
    // One unit is reserved for the ellipsis: "abcdefg" with limit 5 becomes "abcd…". A limit of 0
    // still yields the ellipsis for non-empty text.
    qsizetype kept = std::max(0, limit - 1);
    if (kept > 0 && text.at(kept - 1).isHighSurrogate() && text.at(kept).isLowSurrogate())
        --kept;
    return text.left(kept) + QChar(0x2026);
}
