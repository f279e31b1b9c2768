/*
 * Lays out the guide's top panel by fixed arithmetic and loads the channel logo. The panel fills
 * in no channel data itself: its owner sets the label texts and the play handler. The logo is
 * asked for by address, and the answer returns through didDownLoadImage, with curImageUrl shared
 * by both steps.
 */
#include "liveui/ZVLiveEpgTopView.h"

#include "foundation/ZVImageUtil.h"
#include "liveui/LiveUiTheme.h"
#include "platform/ui/Theme.h"

void ZVLiveEpgTopView::init() {
    ui::View::init();
    setFrame(ui::Rect(0, 0, kWidth, kHeight));
    setBackgroundColor(liveui::color("bgcolor_2"));

    viewLogoFrame = ui::create<ui::View>(ui::Rect(14, 15, 62, 62));
    viewLogoFrame->setBackgroundColor(ui::Color::clear());
    addSubview(viewLogoFrame);
    imgvLogo = ui::create<ui::ImageView>(ui::Rect(1, 1, 60, 60));
    imgvLogo->setCornerRadius(9);
    imgvLogo->setClipsToBounds(true);
    viewLogoFrame->addSubview(imgvLogo);

    btPlay = ui::create<ui::Button>(ui::Rect(0, 0, 72, 41));
    // Centred at x = 320 - 14 - 36 = 270 and y = 43.5, which puts the button's corner at (234,
    // 23).
    btPlay->setCenter(ui::Point(kWidth - 14 - 72 / 2.0, kHeight / 2));
    btPlay->setBackgroundImage(liveui::image("commen_button_play_wordless.png"));
    btPlay->setTitle(ui::localized("播放"));
    btPlay->setTitleColor(liveui::color("textcolor_7"));
    addSubview(btPlay);

    double x = 14 + 62 + 25;
    // The text column gets what the logo and the play button leave: 320 - 101 - 8 - 72 - 14 = 125.
    double nameWidth = kWidth - x - 8 - 72 - 14;
    auto label = [&](ui::Rect frame, const char* colour, double size) {
        auto l = ui::create<ui::Label>(frame);
        l->setTextColor(liveui::color(colour));
        l->setFont(ui::Font::systemFont(size));
        addSubview(l);
        return l;
    };
    labLiveName = label(ui::Rect(x, 5, nameWidth, 41), "textcolor_1", 16);
    labLiveName->setLineBreakMode(ui::LineBreakMode::WordWrap);
    // Zero means no limit on lines, so a long channel name wraps within the label's height.
    labLiveName->setNumberOfLines(0);
    labLivingEpgStartTime = label(ui::Rect(x, 47, nameWidth, 13), "textcolor_4", 14);
    labLivingEpgName = label(ui::Rect(x, 64, nameWidth, 13), "textcolor_4", 14);
    labLivePlaying = label(ui::Rect(x + nameWidth, 64, 125, 13), "color_bg_txt_5", 14);
    labLivePlaying->setText(ui::localized("正在播放"));
    labLivePlaying->setHidden(true);

    auto small = [&](ui::Rect frame, const char* normal, const char* highlighted) {
        auto b = ui::create<ui::Button>(frame);
        b->setBackgroundImage(liveui::image("按钮.png"));
        b->setImage(liveui::image(normal));
        b->setImage(liveui::image(highlighted), ui::StateHighlighted);
        // These buttons start hidden, which lets them overlap the labels and the play button in
        // this layout.
        b->setHidden(true);
        addSubview(b);
        return b;
    };
    btFavorite = small(ui::Rect(x, 53, 57, 24), "收藏1.png", "收藏2.png");
    btDiscuss = small(ui::Rect(x + 67, 53, 57, 24), "评论1.png", "评论2.png");
    btShare = small(ui::Rect(x + 134, 53, 57, 24), "分享1.png", "分享2.png");
    // The up and down buttons share the share button's column: the centre is 101 + 134 + 28.5 =
    // 263.5, so their left edge is 235. In their y values, 12 is half the button height.
    double shareCentreX = x + 134 + 57 / 2.0;
    btUp = small(ui::Rect(shareCentreX - 57 / 2.0, 0.5 - 12, 57, 24), "顶1.png", "顶2.png");
    btDown = small(ui::Rect(shareCentreX - 57 / 2.0, 54.5 - 12, 57, 24), "踩1.png", "踩2.png");
}

void ZVLiveEpgTopView::setImageWithChannelImageUrl(const std::string& url) {
    // The owning pointer is made only when the loader calls this, and it shares the view's own
    // ownership count.
    auto listener = [this] {
        return std::shared_ptr<ZVImageUtilDownloadDelegate>(shared(), static_cast<ZVImageUtilDownloadDelegate*>(this));
    };
    liveui::loadChannelLogo(listener, *imgvLogo, url, curImageUrl);
}

void ZVLiveEpgTopView::didDownLoadImage(const std::string& url, const std::shared_ptr<ui::Image>& image) {
    // Passing both the answered address and the wanted one lets the helper tell a late logo of an
    // earlier channel from the current one.
    liveui::showDownloadedLogo(*imgvLogo, url, image, curImageUrl);
}
