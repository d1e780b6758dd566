#pragma once

#include "image/icon_rules.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

class DecodingBudget;

// A card's icon as it is kept: the image as shown, or why there is none.
struct DecodedIcon {
    std::optional<QImage> image; // ICON_SIZE x ICON_SIZE at the ratio it was decoded for
    QString failure;
};

namespace icon_decoding {

// The side of an icon in device-independent pixels.
constexpr int ICON_SIZE = 48;

// Sets the image reader's allocation limit to the icon budget. The limit is one for the whole
// process; icons are the largest images the launcher reads, so the icon budget serves all of
// them.
void limit_allocations(const IconRules& rules);

// What decoding an image of `size` may hold at once, at most: the reader's image at the most
// bytes a pixel it uses, which the steps after it reuse. An image of unknown size may take what
// the reader may allocate.
qint64 decoding_cost(const QSize& size, const IconRules& rules);

// The icon in `body`, decoded straight to its shown size at `pixel_ratio` where the format can,
// so only the small image outlives this call. A header that announces more pixels than the
// rules allow is refused before anything is decoded. With a `budget`, the decode waits for its
// cost to be free in it and holds that while it runs.
DecodedIcon decode(QByteArray body, qreal pixel_ratio, const IconRules& rules = {},
                   DecodingBudget* budget = nullptr);

} // namespace icon_decoding
