/*
 * Declares a passive panel whose public labels and buttons are filled and wired by its owner; only
 * the logo is handled inside, as the view is its own download listener.
 */
#pragma once
// The top of the channel guide: the logo, the channel name, the programme on
// air and the play button.
#include <memory>
#include <string>

#include "foundation/ZVImageUtilDownloadDelegate.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

class ZVLiveEpgTopView : public ui::View, public ZVImageUtilDownloadDelegate {
public:
    static constexpr double kWidth = 320;
    // The guide screen also places its bottom panel at this height, so a change here moves and
    // resizes that panel.
    static constexpr double kHeight = 87;

    using View::View;
    void init() override;
    std::string className() const override { return "ZVLiveEpgTopView"; }

    void setImageWithChannelImageUrl(const std::string& url);
    void didDownLoadImage(const std::string& url, const std::shared_ptr<ui::Image>& image) override;

    std::shared_ptr<ui::View> viewLogoFrame;
    std::shared_ptr<ui::ImageView> imgvLogo;
    std::shared_ptr<ui::Button> btPlay;
    std::shared_ptr<ui::Label> labLiveName;
    std::shared_ptr<ui::Label> labLivingEpgStartTime;
    std::shared_ptr<ui::Label> labLivingEpgName;
    std::shared_ptr<ui::Label> labLivePlaying;
    std::shared_ptr<ui::Button> btFavorite, btDiscuss, btShare, btUp, btDown;
    // The address wanted last; it links a logo request to its later answer.
    std::string curImageUrl;
};
