/*
 * Draws one tile, with a centred icon, a name line and a hidden badge, and swaps its background
 * while it is touched. init builds the subviews from the frame, so the frame has to be set before
 * it runs. The picture then arrives in two steps: setImageWithVodCategoryImageUrl starts the
 * request through image_, and didDownLoadImage hands the result back to the same object.
 */
#include "vodui/ZVVodCategorySquareView.h"

#include "platform/ui/Font.h"
#include "vodui/VodUiTheme.h"

void ZVVodCategorySquareView::init() {
    ui::Control::init();
    const double w = frame().size.width, h = frame().size.height;
    // On a tile of 105 by 107 the icon sits at x 32.5, y 21.5, and the name line starts 50 below
    // that, at 71.5. The icon takes no touches itself, so they reach the tile.
    imgvVodCategory = ui::create<ui::ImageView>(ui::Rect(w / 2 - 20, h / 2 - 32, 40, 40));
    imgvVodCategory->setUserInteractionEnabled(false);
    addSubview(imgvVodCategory);
    labVodCategoryName = ui::create<ui::Label>(ui::Rect(0, imgvVodCategory->frame().origin.y + 50, w, 14));
    labVodCategoryName->setTextAlignment(ui::TextAlignment::Center);
    labVodCategoryName->setTextColor(vodui::color("color_bg_txt_2"));
    labVodCategoryName->setBackgroundColor(ui::Color::clear());
    addSubview(labVodCategoryName);
    labNumNewShow = ui::create<ui::Label>(ui::Rect(w - 29, 5, 24, 17));
    labNumNewShow->setBackgroundColor(ui::Color::rgb255(0xC0, 0x28, 0x28));
    labNumNewShow->setTextColor(vodui::color("color_pic_txt_2"));
    labNumNewShow->setFont(ui::Font::systemFont(13));
    labNumNewShow->setTextAlignment(ui::TextAlignment::Center);
    labNumNewShow->setHidden(true);
    addSubview(labNumNewShow);
    setBackgroundColor(ui::Color::clear());
}

void ZVVodCategorySquareView::setImageWithVodCategoryImageUrl(const std::string& url) {
    // The tile passes itself as the download delegate, which needs it to be owned by a shared_ptr
    // already. The default logo goes along as the picture for a tile without its own.
    image_.show(std::dynamic_pointer_cast<ZVImageUtilDownloadDelegate>(shared_from_this()), *imgvVodCategory, url,
                vodui::image("common_default_channel_logo.png"));
}

void ZVVodCategorySquareView::didDownLoadImage(const std::string& url, const std::shared_ptr<ui::Image>& image) {
    image_.deliver(url, image, *imgvVodCategory);
}

void ZVVodCategorySquareView::setBgColorNormal() { setBackgroundColor(ui::Color::clear()); }

void ZVVodCategorySquareView::setBgColorSelect() {
    setBackgroundColor(ui::Color::patternImage(vodui::image("vod_bg_iconfocus.png")));
}

void ZVVodCategorySquareView::touchesBegan(const ui::TouchSet& t, const ui::Event& e) {
    setBgColorSelect();
    ui::Control::touchesBegan(t, e);
}

void ZVVodCategorySquareView::touchesMoved(const ui::TouchSet& t, const ui::Event& e) {
    // Any movement drops the focus, even inside the tile, and only a new touch brings it back. The
    // base handler still runs, so Control keeps following the touch.
    setBgColorNormal();
    ui::Control::touchesMoved(t, e);
}

void ZVVodCategorySquareView::touchesEnded(const ui::TouchSet& t, const ui::Event& e) {
    setBgColorNormal();
    ui::Control::touchesEnded(t, e);
}

void ZVVodCategorySquareView::touchesCancelled(const ui::TouchSet& t, const ui::Event& e) {
    setBgColorNormal();
    ui::Control::touchesCancelled(t, e);
}
