#pragma once

#include "catalogue/app_info.h"
#include "catalogue/catalogue_rules.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// The decoded catalogue document: the usable entries in document order, and one log line for
// each element that was skipped or that names an invalid folder or program. Lines name an
// element by its index in the document's array, counted from 0.
struct Catalogue {
    std::vector<AppInfo> entries;
    QStringList notes;
};

// Decodes the body of the catalogue response. Throws LauncherError when the body is not one
// JSON document (undecodable charset, syntax error, empty body, nesting deeper than the rules
// allow) or is a non-empty value other than an array. An empty array, null, false, 0, "" or {}
// gives no entries. Only the first `max_entries` elements are read; titles and descriptions
// are cut to their display lengths. Each entry's `icon` becomes its full address:
// `base_icon_url` followed by the catalogue's text, as it stands (no separator added or
// removed, no escaping).
Catalogue decode_catalogue(const QByteArray& body, const QByteArray& content_type,
                           const CatalogueRules& rules = {}, const QString& base_icon_url = {});
