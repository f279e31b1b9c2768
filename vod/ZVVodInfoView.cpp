/*
 * Builds the poster tile and keeps its picture in step with the last address asked for. init
 * creates the view tree, which the other methods need. A load records the address, registers with
 * the shared loader and shows the cached picture or a placeholder; didDownLoadImage later replaces
 * the placeholder if the address still matches. The "new" mark belongs to a single load, so every
 * load first removes it.
 */
#include "vod/ZVVodInfoView.h"

#include "foundation/ZVImageUtil.h"
#include "platform/core/Dispatch.h"
#include "platform/ui/Font.h"
#include "shell/UIColor+ZVThemeManager.h"
#include "shell/UIImage+ZVThemeManager.h"

namespace {
ui::Color themeColor(const std::string& n) { return UIColor_ZVThemeManager::colorwithZVDefine(n); }
ui::ImagePtr themeImage(const std::string& n) { return UIImage_ZVThemeManager::ZVimageNamed(n); }
}  // namespace

void ZVVodInfoView::init() {
    ui::Control::init();
    const double startHeight = 184;
    // The height comes to 134, which leaves 130 for the poster between two 2-point lines.
    viewWhiteBack = ui::create<ui::ImageView>(ui::Rect(0, whiteViewBetTop, kWidth, startHeight - 50));
    viewWhiteBack->setBackgroundColor(ui::Color::whiteColor());
    viewWhiteBack->setUserInteractionEnabled(false);
    addSubview(viewWhiteBack);
    imavProgramImage = ui::create<ui::ImageView>(ui::Rect(whiteLineWidth, whiteLineWidth, 88, 130));
    viewWhiteBack->addSubview(imavProgramImage);
    imgvOverPoster = ui::create<ui::ImageView>(ui::Rect(0, 75, 88, 55));
    imgvOverPoster->setImage(themeImage("commen_bg_overposter.png"));
    imavProgramImage->addSubview(imgvOverPoster);
    labProgramName = ui::create<ui::Label>(ui::Rect(0, 110, 88, labHeight));
    labProgramName->setBackgroundColor(ui::Color::rgba(0, 0, 0, 0.6));
    labProgramName->setTextColor(themeColor("color_bg_txt_3"));
    labProgramName->setTextAlignment(ui::TextAlignment::Center);
    labProgramName->setFont(ui::Font::systemFont(15));
    labProgramName->setAdjustsFontSizeToFitWidth(true);
    labProgramName->setMinimumFontSize(11);
    labProgramName->setHidden(true);
    imavProgramImage->addSubview(labProgramName);
    btEpisodeName = ui::create<ui::Button>(ui::Rect(0, 85, 88, labHeight));
    btEpisodeName->setBackgroundImage(themeImage("pc_colorbar.png"));
    btEpisodeName->setUserInteractionEnabled(false);
    btEpisodeName->titleLabel()->setFont(ui::Font::systemFont(14));
    btEpisodeName->setHidden(true);
    imavProgramImage->addSubview(btEpisodeName);
    labPlayer = ui::create<ui::Label>(ui::Rect(0, whiteViewBetTop + 134 + 2, kWidth, 40));
    labPlayer->setTextAlignment(ui::TextAlignment::Center);
    labPlayer->setTextColor(themeColor("textcolor_1"));
    labPlayer->setFont(ui::Font::systemFont(14));
    labPlayer->setNumberOfLines(0);
    labPlayer->setLineBreakMode(ui::LineBreakMode::WordWrap);
    addSubview(labPlayer);
    labDescription = ui::create<ui::Label>(ui::Rect(0, 168, kWidth, labHeight));
    labDescription->setTextAlignment(ui::TextAlignment::Center);
    labDescription->setTextColor(themeColor("color_bg_txt_3"));
    labDescription->setHidden(true);
    addSubview(labDescription);
    setBackgroundColor(ui::Color::clear());
    // Replaces whatever frame the tile was created with, so a caller has to position it after
    // creation.
    setFrame(ui::Rect(0, 0, kWidth, kHeight));
}

void ZVVodInfoView::setImageWithProgramImageUrl(const std::string& url) {
    if (imgvNewMark) {
        imgvNewMark->removeFromSuperview();
        imgvNewMark.reset();
    }
    curImageUrl = url;
    auto loader = ZVImageUtil::sharedSingleton();
    // Shares ownership with the tile while pointing at its delegate base, so no second owner is
    // created for the same object.
    auto self = std::shared_ptr<ZVImageUtilDownloadDelegate>(shared(), static_cast<ZVImageUtilDownloadDelegate*>(this));
    // Removing before adding keeps a reused tile from being registered twice. Registration comes
    // before the lookup so that the tile is already listening when a download ends.
    loader->removeDelegate(this);
    loader->addDelegate(self, core::dispatch::main());
    if (auto image = loader->getImageByUrl(url, true)) {
        imavProgramImage->setImage(image);
        // The picture is already shown, so there is no download left to listen for.
        loader->removeDelegate(this);
        return;
    }
    imavProgramImage->setImage(themeImage("common_default_vod_poster.png"));
}

void ZVVodInfoView::setImageWithProgramImageUrlAndTheLatest(const std::string& url) {
    // Must come first: it removes the mark of the previous load, and would remove the new one if
    // called after it was added.
    setImageWithProgramImageUrl(url);
    auto mark = themeImage("label_new.png");
    // Without a theme picture the mark is an empty view of size 0 at the poster's right edge.
    ui::Size s = mark ? mark->size() : ui::Size(0, 0);
    imgvNewMark =
        ui::create<ui::ImageView>(ui::Rect(imavProgramImage->bounds().size.width - s.width, 0, s.width, s.height));
    imgvNewMark->setImage(mark);
    imavProgramImage->addSubview(imgvNewMark);
}

void ZVVodInfoView::setEpisodeNameShow(const std::string& text) {
    // Measured at 16 points while the band's title is set at 14, so the result is a little
    // generous.
    double w = ui::measureText(text, ui::Font::systemFont(16), ui::Size(1000, 200)).width;
    ui::Rect f = btEpisodeName->frame();
    double posterWidth = imavProgramImage->bounds().size.width;
    // Grows leftwards from the poster's right edge with 20 points to spare: a text 40 wide gives x
    // 88 - 40 - 20 = 28 and width 60.
    btEpisodeName->setFrame(ui::Rect(posterWidth - w - 20, f.origin.y, w + 20, f.size.height));
    btEpisodeName->setTitle(text);
    btEpisodeName->setHidden(false);
}

void ZVVodInfoView::didDownLoadImage(const std::string& url, const std::shared_ptr<ui::Image>& image) {
    // A tile reused for another programme can still receive the earlier address; comparing with
    // curImageUrl drops that picture. A null image leaves the placeholder in place.
    if (image && !url.empty() && url == curImageUrl) imavProgramImage->setImage(image);
}
