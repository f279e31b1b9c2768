/*
 * A touch control that carries its own channel: the owner creates it with a frame, sets
 * curLiveInfoAndEpg, the label text and the logo URL, and reads the channel back from the tile
 * when a touch action fires.
 */
#pragma once
// One channel tile of the station page: the logo over the channel's name.
#include <memory>

#include "foundation/ZVAwaitedImage.h"
#include "live/ZVLiveInfoWithCurrentEpg.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

class ZVRemoteIconModeAtomView : public ui::Control, public ZVImageUtilDownloadDelegate {
public:
    // The grid step in both directions. The pages that lay out the tiles also write 80 directly
    // for the tile frame, so the two change together.
    static constexpr double kSize = 80;

    using ui::Control::Control;
    void init() override;
    std::string className() const override { return "ZVRemoteIconModeAtomView"; }
    void setFrame(const ui::Rect& frame) override;

    std::shared_ptr<ui::Label> labChannelName() const { return labChannelName_; }
    std::shared_ptr<ui::ImageView> logo() const { return logo_; }
    // Set by the page after creation and handed to its delegate as it is when the tile is hit.
    ZVLiveInfoWithCurrentEpgPtr curLiveInfoAndEpg;

    void setImageWithLiveImageUrl(const std::string& url);
    void didDownLoadImage(const std::string& url, const std::shared_ptr<ui::Image>& image) override;

    void touchesBegan(const ui::TouchSet& t, const ui::Event& e) override;
    void touchesMoved(const ui::TouchSet& t, const ui::Event& e) override;
    void touchesEnded(const ui::TouchSet& t, const ui::Event& e) override;
    void touchesCancelled(const ui::TouchSet& t, const ui::Event& e) override;

private:
    std::shared_ptr<ui::Label> labChannelName_;
    std::shared_ptr<ui::ImageView> logo_;
    ZVAwaitedImage awaited_;
};
