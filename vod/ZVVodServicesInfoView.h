#pragma once
// The tile of one partner video site: its picture in a frame and its name
// under it. Users set the texts, keep the site in `curService`, tag the tile
// and add their own touch target.
#include <string>

#include "vod/ZVIconTile.h"
#include "vod/ZVVodService.h"

class ZVVodServicesInfoView : public ZVIconTile<ZVVodService> {
public:
    using ZVIconTile::ZVIconTile;
    std::string className() const override { return "ZVVodServicesInfoView"; }

protected:
    std::string placeholderName() const override { return "common_default_channel_logo.png"; }
};
