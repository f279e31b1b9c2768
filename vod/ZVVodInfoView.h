#pragma once
// The poster tile of one programme: the poster in a white frame, its name
// under it, an optional "new" mark and an optional episode band. Users
// position it after creation and add their own touch target.
#include <memory>
#include <string>

#include "foundation/ZVAwaitedImage.h"
#include "foundation/ZVImageUtilDownloadDelegate.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "vod/ZVVodInfo.h"

class ZVVodInfoView : public ui::Control, public ZVImageUtilDownloadDelegate {
public:
    static constexpr double labHeight = 20;
    static constexpr double whiteLineWidth = 2;
    static constexpr double widthViewVodInfo = 92;
    static constexpr double whiteViewBetTop = 10;

    using ui::Control::Control;
    std::string className() const override { return "ZVVodInfoView"; }
    void init() override;

    void setImageWithProgramImageUrl(const std::string& url);
    // The poster plus the "new" mark in its top right corner.
    void setImageWithProgramImageUrlAndTheLatest(const std::string& url);
    void didDownLoadImage(const std::string& url, const std::shared_ptr<ui::Image>& image) override;
    void setEpisodeNameShow(const std::string& text);

    std::shared_ptr<ui::Label> labProgramName() const { return labProgramName_; }
    std::shared_ptr<ui::ImageView> imavProgramImage() const { return imavProgramImage_; }
    std::shared_ptr<ui::Label> labDescription() const { return labDescription_; }
    std::shared_ptr<ui::Label> labPlayer() const { return labPlayer_; }
    std::shared_ptr<ui::ImageView> viewWhiteBack() const { return viewWhiteBack_; }
    std::shared_ptr<ui::Button> btEpisodeName() const { return btEpisodeName_; }
    // The "new" mark, or nullptr while none is shown.
    std::shared_ptr<ui::ImageView> newMark() const { return newMark_; }
    const std::string& curImageUrl() const { return poster_.url(); }
    const ZVVodInfoPtr& curProgram() const { return curProgram_; }
    void setCurProgram(ZVVodInfoPtr program) { curProgram_ = std::move(program); }
    const std::string& curProgramId() const { return curProgramId_; }
    void setCurProgramId(std::string id) { curProgramId_ = std::move(id); }

private:
    void removeNewMark();

    std::shared_ptr<ui::ImageView> viewWhiteBack_, imavProgramImage_, newMark_;
    std::shared_ptr<ui::Label> labProgramName_, labDescription_, labPlayer_;
    std::shared_ptr<ui::Button> btEpisodeName_;
    ZVAwaitedImage poster_;
    ZVVodInfoPtr curProgram_;
    std::string curProgramId_;
};
