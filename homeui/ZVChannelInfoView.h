/*
 * Combines a control, so that a row can attach a tap handler, with the receiver of its own logo
 * download. A row creates the tile, fills its labels, starts the logo and stores the channel
 * record in it; a tap handler then reads the record back from the tile it is given. The subviews
 * are created in init, so the view accessors return null before that.
 */
#pragma once
// The tile of one channel on the home tab: its logo in a square frame and
// its name under it. The row that holds it handles the tap.
#include <memory>
#include <string>

#include "foundation/ZVAwaitedImage.h"
#include "foundation/ZVImageUtilDownloadDelegate.h"
#include "live/ZVLiveInfo.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

class ZVChannelInfoView : public ui::Control, public ZVImageUtilDownloadDelegate {
public:
    // With these sizes the frame sits (92 - 64) / 2 = 14 from either side and the logo inside it
    // is 64 - 2 * 2 = 60 square.
    static constexpr double widthViewVodInfo = 92;
    static constexpr double labHeight = 20;
    static constexpr double whiteLineWidth = 2;
    static constexpr double whiteViewBetTop = 5;
    static constexpr double viewWhiteBackWidth = 64;

    using ui::Control::Control;
    std::string className() const override { return "ZVChannelInfoView"; }
    void init() override;

    void setImageWithChannelImageUrl(const std::string& url);
    void didDownLoadImage(const std::string& url, const std::shared_ptr<ui::Image>& image) override;

    std::shared_ptr<ui::ImageView> viewWhiteBack() const { return viewWhiteBack_; }
    std::shared_ptr<ui::ImageView> imavChannelImage() const { return imavChannelImage_; }
    std::shared_ptr<ui::Label> labChannelName() const { return labChannelName_; }
    std::shared_ptr<ui::Label> labPlayer() const { return labPlayer_; }
    const std::string& curImageUrl() const { return logo_.url(); }
    const ZVLiveInfoPtr& curChannel() const { return curChannel_; }
    void setCurChannel(ZVLiveInfoPtr channel) { curChannel_ = std::move(channel); }
    const std::string& curChannelId() const { return curChannelId_; }
    void setCurChannelId(std::string id) { curChannelId_ = std::move(id); }

private:
    std::shared_ptr<ui::ImageView> viewWhiteBack_, imavChannelImage_;
    std::shared_ptr<ui::Label> labChannelName_, labPlayer_;
    // Remembers which address is awaited, so a picture for another address does not replace the
    // current one.
    ZVAwaitedImage logo_;
    ZVLiveInfoPtr curChannel_;
    std::string curChannelId_;
};
