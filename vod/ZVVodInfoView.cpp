#include "vod/ZVVodInfoView.h"

#include "platform/ui/Font.h"
#include "shell/UIImage+ZVThemeManager.h"
#include "vod/ZVTileParts.h"

namespace {
constexpr double kStartHeight = 184;
constexpr double kFinalHeight = 186;
constexpr double kPosterWidth = ZVVodInfoView::widthViewVodInfo - 2 * ZVVodInfoView::whiteLineWidth;  // 88
}  // namespace

void ZVVodInfoView::init() {
    ui::Control::init();
    const double frameHeight = kStartHeight - 50;  // 134
    viewWhiteBack_ = ui::create<ui::ImageView>(ui::Rect(0, whiteViewBetTop, widthViewVodInfo, frameHeight));
    viewWhiteBack_->setBackgroundColor(ui::Color::whiteColor());
    addSubview(viewWhiteBack_);

    imavProgramImage_ = ui::create<ui::ImageView>(
        ui::Rect(whiteLineWidth, whiteLineWidth, kPosterWidth, frameHeight - 2 * whiteLineWidth));
    viewWhiteBack_->addSubview(imavProgramImage_);

    auto shade = ui::create<ui::ImageView>(ui::Rect(0, 75, kPosterWidth, 55));
    if (auto image = UIImage_ZVThemeManager::ZVimageNamed("commen_bg_overposter.png"))
        shade->setImage(image->resizable(ui::EdgeInsets{0, 1, 0, 1}));
    imavProgramImage_->addSubview(shade);

    labProgramName_ = zvtile::nameBand(ui::Rect(0, 110, kPosterWidth, labHeight));
    imavProgramImage_->addSubview(labProgramName_);

    btEpisodeName_ = ui::create<ui::Button>(ui::Rect(0, 110 - 5 - labHeight, kPosterWidth, labHeight));
    if (auto image = UIImage_ZVThemeManager::ZVimageNamed("pc_colorbar.png"))
        btEpisodeName_->setBackgroundImage(image->resizable(ui::EdgeInsets{0, 31, 0, 0}));
    btEpisodeName_->setUserInteractionEnabled(false);
    btEpisodeName_->titleLabel()->setFont(ui::Font::systemFont(14));
    btEpisodeName_->setHidden(true);
    imavProgramImage_->addSubview(btEpisodeName_);

    labPlayer_ = zvtile::caption(
        ui::Rect(0, whiteViewBetTop + frameHeight + whiteLineWidth, widthViewVodInfo, 2 * labHeight));
    addSubview(labPlayer_);

    labDescription_ = zvtile::description(ui::Rect(0, 168, widthViewVodInfo, labHeight));
    addSubview(labDescription_);

    setBackgroundColor(ui::Color::clear());
    setFrame(ui::Rect(0, 0, widthViewVodInfo, kFinalHeight));
}

void ZVVodInfoView::setImageWithProgramImageUrl(const std::string& url) {
    removeNewMark();
    poster_.show(std::dynamic_pointer_cast<ZVImageUtilDownloadDelegate>(shared_from_this()), *imavProgramImage_, url,
                 UIImage_ZVThemeManager::ZVimageNamed("common_default_vod_poster.png"));
}

void ZVVodInfoView::setImageWithProgramImageUrlAndTheLatest(const std::string& url) {
    setImageWithProgramImageUrl(url);
    auto mark = UIImage_ZVThemeManager::ZVimageNamed("label_new.png");
    const ui::Size size = mark ? mark->size() : ui::Size{0, 0};
    newMark_ = ui::create<ui::ImageView>(
        ui::Rect(imavProgramImage_->frame().size.width - size.width, 0, size.width, size.height));
    newMark_->setImage(mark);
    imavProgramImage_->addSubview(newMark_);
}

void ZVVodInfoView::didDownLoadImage(const std::string& url, const std::shared_ptr<ui::Image>& image) {
    poster_.deliver(url, image, *imavProgramImage_);
}

void ZVVodInfoView::setEpisodeNameShow(const std::string& text) {
    const double textWidth = ui::measureText(text, ui::Font::systemFont(16), ui::Size{1000, 200}).width;
    ui::Rect frame = btEpisodeName_->frame();
    frame.size.width = textWidth + 20;
    frame.origin.x = imavProgramImage_->frame().size.width - textWidth - 20;
    btEpisodeName_->setFrame(frame);
    btEpisodeName_->setTitle(text);
    btEpisodeName_->setHidden(false);
}

void ZVVodInfoView::removeNewMark() {
    if (!newMark_) return;
    newMark_->removeFromSuperview();
    newMark_.reset();
}
