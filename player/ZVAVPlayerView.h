#pragma once
// The view that shows a live player (also the video adverts'). Setting the
// player keeps its current item.
#include <memory>
#include <string>

#include "platform/media/LivePlayer.h"

class ZVAVPlayerView : public media::PlayerLayerView {
public:
    std::string className() const override { return "ZVAVPlayerView"; }
    void setPlayer(std::shared_ptr<media::LivePlayer> p) {
        avplayerItem = p ? p->currentItem() : nullptr;
        media::PlayerLayerView::setPlayer(std::move(p));
    }
    // "AVLayerVideoGravityResizeAspect" or "AVLayerVideoGravityResizeAspectFill".
    void setVideoFillMode(const std::string& gravity) { setVideoGravity(gravity); }

    std::shared_ptr<media::PlayerItem> avplayerItem;
};
