#pragma once

#include "core/display_text.h"

#include <QString>

// How much of a catalogue the launcher takes in, and how much of its texts it shows.
inline constexpr int MAX_CATALOGUE_NESTING = 64; // a real catalogue nests 4 levels
inline constexpr int MAX_CATALOGUE_ENTRIES = 10000;
inline constexpr int MAX_TITLE_LENGTH = 200;
inline constexpr int MAX_DESCRIPTION_LENGTH = 4000;
inline constexpr int MAX_VERSION_LENGTH = 100;

// The limits that keep a hostile catalogue from costing unbounded memory or time. Texts are
// cut only where they are shown or logged; comparisons and file names use the full texts.
struct CatalogueRules {
    // Deeper arrays and objects make the document unusable, like a syntax error.
    int max_nesting = MAX_CATALOGUE_NESTING;
    // Array elements after these are left out, with one log line saying how many.
    int max_entries = MAX_CATALOGUE_ENTRIES;
    int max_title_length = MAX_TITLE_LENGTH;
    int max_description_length = MAX_DESCRIPTION_LENGTH;
    int max_version_length = MAX_VERSION_LENGTH;

    QString shown_title(const QString& text) const;
    QString shown_description(const QString& text) const;
    QString shown_version(const QString& text) const;
};
