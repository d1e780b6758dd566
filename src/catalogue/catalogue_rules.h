#pragma once

#include "core/display_text.h"

#include <QString>

// How much of a catalogue the launcher takes in, and how much of its texts it shows.
inline constexpr int MAX_CATALOGUE_NESTING = 64; // a real catalogue nests 4 levels
inline constexpr int MAX_CATALOGUE_ENTRIES = 10000;
inline constexpr int MAX_TITLE_LENGTH = 200;
inline constexpr int MAX_DESCRIPTION_LENGTH = 4000;
inline constexpr int MAX_VERSION_LENGTH = 100;
// Icons are shown at 48 x 48; a header announcing more than 2048 x 2048 pixels is refused.
inline constexpr qint64 MAX_ICON_PIXELS = qint64(2048) * 2048;
// What the image reader may allocate for one icon: 2048 x 2048 at 8 bytes a pixel.
inline constexpr int MAX_ICON_ALLOCATION_MIB = 32;
// Each scan of a progressive JPEG is a pass over the whole image; common encoders write ten or
// so.
inline constexpr int MAX_ICON_JPEG_SCANS = 48;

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
    qint64 max_icon_pixels = MAX_ICON_PIXELS;
    int max_icon_allocation_mib = MAX_ICON_ALLOCATION_MIB;
    int max_icon_jpeg_scans = MAX_ICON_JPEG_SCANS;

    QString shown_title(const QString& text) const;
    QString shown_description(const QString& text) const;
    QString shown_version(const QString& text) const;
};
