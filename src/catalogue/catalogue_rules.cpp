#include "catalogue/catalogue_rules.h"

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
