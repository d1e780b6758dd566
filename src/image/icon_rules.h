#pragma once

#include <QtGlobal>

// Icons are shown at 48 x 48; a header announcing more than 2048 x 2048 pixels is refused.
inline constexpr qint64 MAX_ICON_PIXELS = qint64(2048) * 2048;
// What the image reader may allocate for one icon: 2048 x 2048 at 8 bytes a pixel.
inline constexpr int MAX_ICON_ALLOCATION_MIB = 32;
// Each scan of a progressive JPEG is a pass over the whole image; common encoders write ten or
// so.
inline constexpr int MAX_ICON_JPEG_SCANS = 48;
// What the decoders of one load hold between them while they decode: four icons of the largest
// kind at once, whatever the number of decoders and however the answers arrive.
inline constexpr int MAX_ICON_DECODING_MIB = 4 * MAX_ICON_ALLOCATION_MIB;

// The limits that keep hostile icons from costing unbounded memory or time.
struct IconRules {
    qint64 max_pixels = MAX_ICON_PIXELS;
    int max_allocation_mib = MAX_ICON_ALLOCATION_MIB;
    int max_jpeg_scans = MAX_ICON_JPEG_SCANS;
    int max_decoding_mib = MAX_ICON_DECODING_MIB;
};
