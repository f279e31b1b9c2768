#pragma once
// The detail page's top panel: the poster, the programme's name, the actors,
// category and year lines, play and favourite. The other buttons are slots a
// user may fill; the panel builds none of them.
#include <memory>
#include <string>

#include "foundation/ZVImageUtilDownloadDelegate.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

class ZVVodDetailTopView : public ui::View, public ZVImageUtilDownloadDelegate {
public:
    using View::View;
    std::string className() const override { return "ZVVodDetailTopView"; }
    void init() override;

    void setImageWithProgramImageUrl(const std::string& url);
    void didDownLoadImage(const std::string& url, const std::shared_ptr<ui::Image>& image) override;

    std::shared_ptr<ui::ImageView> imavProgramImage;
    std::string curImageUrl;
    std::shared_ptr<ui::Button> btPlay, btDiscuss, btDown, btFavorite, btShare, btUp, btPushScreen;
    std::shared_ptr<ui::Label> labVodLength, labVodName, labVodPlayer, labVodType;
    std::shared_ptr<ui::ImageView> imgvSeparator;
};
