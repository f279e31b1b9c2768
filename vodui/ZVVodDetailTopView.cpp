/*
 * Lays out a fixed 320 by 170 panel, each part placed from the poster's edges, and fills the
 * poster from an image loader. A poster is shown at once when the loader has it; otherwise a
 * default picture stands in until the loader calls back with the address last asked for.
 */
#include "vodui/ZVVodDetailTopView.h"

#include "foundation/ZVImageUtil.h"
#include "platform/core/Dispatch.h"
#include "platform/ui/Font.h"
#include "vodui/VodUiTheme.h"

void ZVVodDetailTopView::init() {
    ui::View::init();
    setFrame(ui::Rect(0, 0, 320, 170));
    const double w = 320, h = 170;
    imavProgramImage = ui::create<ui::ImageView>(ui::Rect(24, 13, 71, 106.5));
    addSubview(imavProgramImage);
    const ui::Rect poster = imavProgramImage->frame();
    // The height is what remains under the poster after the 13 above it, the 7 between and 10
    // below: 170 - 136.5 = 33.5.
    btPlay = ui::create<ui::Button>(
        ui::Rect(poster.origin.x, poster.maxY() + 7, 71, h - (poster.size.height + 13 + 7 + 10)));
    btPlay->setBackgroundImage(vodui::image("commen_button_play_wordless.png"));
    btPlay->setTitle(vodui::text("播放"));
    btPlay->setTitleColor(vodui::color("textcolor_7"));
    addSubview(btPlay);
    const double x0 = poster.maxX() + 25;
    labVodName = ui::create<ui::Label>(ui::Rect(x0, 14, w - x0 - 8, 26));
    labVodName->setBackgroundColor(ui::Color::clear());
    labVodName->setTextColor(vodui::color("textcolor_1"));
    labVodName->setFont(ui::Font::systemFont(21));
    labVodName->setAdjustsFontSizeToFitWidth(true);
    addSubview(labVodName);
    auto line = [&](double y) {
        auto l = ui::create<ui::Label>(ui::Rect(x0, y, 175, 13));
        l->setBackgroundColor(ui::Color::clear());
        l->setTextColor(vodui::color("textcolor_4"));
        l->setFont(ui::Font::systemFont(14));
        addSubview(l);
        return l;
    };
    // Each line starts 8 below the 13 point line above it, giving y values of 54, 75 and 96.
    labVodPlayer = line(26 + 14 + 14);
    labVodType = line(54 + 13 + 8);
    labVodLength = line(75 + 13 + 8);
    btFavorite = ui::create<ui::Button>(ui::Rect(x0 - 15, h - 10 - 24, 47, 24));
    btFavorite->setImage(vodui::image("vod_button_collection.png"), ui::StateNormal);
    btFavorite->setImage(vodui::image("vod_button_collection_2.png"), ui::StateSelected);
    addSubview(btFavorite);
    const ui::Rect fav = btFavorite->frame();
    imgvSeparator = ui::create<ui::ImageView>(ui::Rect(fav.maxX(), fav.origin.y, 1, 24));
    imgvSeparator->setImage(vodui::image("vod_line_updown.png"));
    addSubview(imgvSeparator);
    setBackgroundColor(vodui::color("bgcolor_1"));
}

void ZVVodDetailTopView::setImageWithProgramImageUrl(const std::string& url) {
    curImageUrl = url;
    auto loader = ZVImageUtil::sharedSingleton();
    // This pointer shares ownership with the view but points at its delegate base, the type the
    // loader expects.
    auto self = std::shared_ptr<ZVImageUtilDownloadDelegate>(shared(), static_cast<ZVImageUtilDownloadDelegate*>(this));
    // Removing first keeps repeated calls from registering the view twice. Registering before the
    // lookup means a download that ends right after it still reaches the view.
    loader->removeDelegate(this);
    loader->addDelegate(self, core::dispatch::main());
    if (auto cached = loader->getImageByUrl(url, true)) {
        imavProgramImage->setImage(cached);
        loader->removeDelegate(this);
        return;
    }
    imavProgramImage->setImage(vodui::image("common_default_vod_poster.png"));
}

void ZVVodDetailTopView::didDownLoadImage(const std::string& url, const std::shared_ptr<ui::Image>& image) {
    // A late picture for an earlier address is dropped, so it can't replace the poster of the
    // current one.
    if (image && !url.empty() && url == curImageUrl) imavProgramImage->setImage(image);
}
