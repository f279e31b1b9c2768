#pragma once
// The poster tile of one VOD programme: the poster in a white frame, the name
// under it, an optional "new" mark and an optional episode band. The base of
// the favourite and history tiles.
#include <memory>
#include <string>

#include "foundation/ZVImageUtilDownloadDelegate.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "vod/ZVVodInfo.h"

class ZVVodInfoView : public ui::Control, public ZVImageUtilDownloadDelegate {
public:
    static constexpr double kWidth = 92;
    static constexpr double kHeight = 186;
    static constexpr double labHeight = 20;
    static constexpr double whiteLineWidth = 2;
    static constexpr double whiteViewBetTop = 10;

    using Control::Control;
    void init() override;
    std::string className() const override { return "ZVVodInfoView"; }

    void setImageWithProgramImageUrl(const std::string& url);
    void setImageWithProgramImageUrlAndTheLatest(const std::string& url);
    void setEpisodeNameShow(const std::string& text);
    void didDownLoadImage(const std::string& url, const std::shared_ptr<ui::Image>& image) override;

    std::shared_ptr<ui::ImageView> viewWhiteBack;
    std::shared_ptr<ui::ImageView> imavProgramImage;
    std::shared_ptr<ui::ImageView> imgvOverPoster;
    std::shared_ptr<ui::ImageView> imgvNewMark;
    std::shared_ptr<ui::Button> btEpisodeName;
    std::shared_ptr<ui::Label> labProgramName, labPlayer, labDescription;
    std::string curImageUrl;
    ZVVodInfoPtr curProgram;
    std::string curProgramId;
};
