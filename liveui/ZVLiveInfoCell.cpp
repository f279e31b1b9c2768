/*
 * Builds the channel row's views once for a fixed height and leaves the filling to the controller
 * that hands the row out. A logo request goes out through a liveui helper and comes back through
 * didDownLoadImage, and both directions work with the same curImageUrl. A tap on the button passes
 * on whatever item was last stored in curLiveInfoWithCurEpg, so a refill has to replace that item
 * along with the texts.
 */
#include "liveui/ZVLiveInfoCell.h"

#include "foundation/ZVImageUtil.h"
#include "liveui/LiveUiTheme.h"

void ZVLiveInfoCell::init() {
    ui::TableViewCell::init();
    const double h = cellHeight;
    const double w = kWidth;
    setFrame(ui::Rect(0, 0, w, h));
    selectionStyle = SelectionStyle::None;
    auto selected = ui::create<ui::View>();
    selected->setBackgroundColor(liveui::color("bgcolor_2"));
    setSelectedBackgroundView(selected);
    auto content = contentView();
    content->setBackgroundColor(liveui::color("bgcolor_1"));

    viewLogoFrame = ui::create<ui::View>(ui::Rect(12, 12, h - 24, h - 24));
    // The image view is a child of this frame, so the clipping here is what rounds the logo's
    // corners.
    viewLogoFrame->setCornerRadius(9);
    viewLogoFrame->setClipsToBounds(true);
    viewLogoFrame->setBackgroundColor(ui::Color::clear());
    content->addSubview(viewLogoFrame);
    imgvLogo = ui::create<ui::ImageView>(ui::Rect(0, 0, h - 24, h - 24));
    viewLogoFrame->addSubview(imgvLogo);

    const double x = textX(h);
    auto label = [&](ui::Rect frame, const char* colour, double size) {
        auto l = ui::create<ui::Label>(frame);
        l->setTextColor(liveui::color(colour));
        l->setFont(ui::Font::systemFont(size));
        content->addSubview(l);
        return l;
    };
    // The text lines are placed from the row's middle. With h = 81 they start at x = 96, at y =
    // 10, 35 and 57, with heights 14, 11 and 11.
    labLiveName = label(ui::Rect(x, 10, 180, h / 2 - 26.5), "textcolor_1", 16);
    labPlayingProgram = label(ui::Rect(x, h / 2 - 5.5, 180, 11), "textcolor_8", 12);
    labNextProgram = label(ui::Rect(x, h / 2 + 16.5, 180, 11), "textcolor_4", 12);

    btEpgInfo = ui::create<ui::Button>(ui::Rect(w - 53, h / 2 - 23.5, 53, 47));
    btEpgInfo->setImage(liveui::image("live_button_epg.png"));
    btEpgInfo->setImage(liveui::image("live_button_epg2.png"), ui::StateHighlighted);
    btEpgInfo->addTarget(
        this, [this](ui::Control&) { onHitEpgInfoButton(); }, ui::TouchUpInside);
    content->addSubview(btEpgInfo);

    imgvBottomLine = ui::create<ui::ImageView>(ui::Rect(0, h - 1, w, 1));
    imgvBottomLine->setImage(liveui::image("common_split_line_deep_horizontal.png"));
    content->addSubview(imgvBottomLine);
}

void ZVLiveInfoCell::setImageWithLiveImageUrl(const std::string& url) {
    // The pointer shares ownership of the row but points at its delegate base; it is built only
    // when the helper calls this function.
    auto listener = [this] {
        return std::shared_ptr<ZVImageUtilDownloadDelegate>(shared(), static_cast<ZVImageUtilDownloadDelegate*>(this));
    };
    liveui::loadChannelLogo(listener, *imgvLogo, url, curImageUrl);
}

void ZVLiveInfoCell::didDownLoadImage(const std::string& url, const std::shared_ptr<ui::Image>& image) {
    liveui::showDownloadedLogo(*imgvLogo, url, image, curImageUrl);
}

// The delegate is held weakly, so a tap does nothing once it is gone. The item is null until a row
// has been filled, so a receiver has to check it.
void ZVLiveInfoCell::onHitEpgInfoButton() {
    if (auto d = delegateLiveInfoCell.lock()) d->onHitCurLiveInfoCellEpgButton(curLiveInfoWithCurEpg);
}
