#pragma once
// The tile of one similar programme under the play bar: a poster on the
// left, the name, type and length beside it. A control, so its user adds
// the tap action; the poster follows the image loader.
#include <memory>
#include <string>

#include "foundation/ZVImageUtilDownloadDelegate.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "vod/ZVVodInfo.h"

class ZVPlayerVodInfoView : public ui::Control, public ZVImageUtilDownloadDelegate {
public:
    static constexpr double kPadWidth = 250, kPadHeight = 160;
    static constexpr double kPhoneWidth = 135, kPhoneHeight = 88;
    static constexpr const char* kDefaultPoster = "common_default_vod_poster.png";

    // The tile takes its own size whatever frame it is given.
    explicit ZVPlayerVodInfoView(ui::Rect frame = {}) : ui::Control(frame) {}
    ~ZVPlayerVodInfoView() override;
    void init() override;
    std::string className() const override { return "ZVPlayerVodInfoView"; }

    void setImageWithProgramImageUrl(const std::string& url);
    void didDownLoadImage(const std::string& url, const std::shared_ptr<ui::Image>& image) override;

    std::shared_ptr<ui::Label> labVodName, labVodType, labVodLength;
    // Neither layout makes the actors line; whatever is set here shows nowhere.
    std::shared_ptr<ui::Label> labVodPlayer;
    ZVVodInfoPtr curProgramInfo;
    std::shared_ptr<ui::ImageView> imavProgramImage;
    std::string curImageUrl;

private:
    bool registered_ = false;
};
