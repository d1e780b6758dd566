#pragma once

#include "app_manager/launcher_settings.h"
#include "net/http_client.h"
#include "ui/app_card/icon_decoding.h"

#include <QUrl>

#include <vector>

namespace icon_loading {

// The cards' icons, fetched all together at start-up; each is decoded on a worker thread as
// its answer arrives, so that decoding never holds up the transfers and only the small images
// are kept. Icons not decoded within `settings.icon_budget` are given up: they come back
// without an image, and `given_up` counts them.
struct LoadedIcons {
    std::vector<DecodedIcon> icons; // in the order of the addresses
    size_t given_up = 0;
};

LoadedIcons load(const HttpClient& client, const std::vector<QUrl>& urls, qreal pixel_ratio,
                 const LauncherSettings& settings);

} // namespace icon_loading
