/*
 * Builds the labels and buttons of one programme row in a phone or a pad layout of fixed measures.
 * The public members are null until init has run; after it the owner fills in the texts and shows
 * the button that fits. Both buttons lie on nearly the same spot and start hidden, so a fresh row
 * offers no action.
 */
#include "playerui/ZVPlayerEpgView.h"

#include "playerui/ZVPlayerUiSupport.h"

using namespace zvplayerui;

namespace {

std::shared_ptr<ui::Label> centredLabel(const ui::Rect& frame, const std::string& colour, double size) {
    auto l = ui::create<ui::Label>(frame);
    l->setBackgroundColor(ui::Color::clear());
    l->setTextAlignment(ui::TextAlignment::Center);
    l->setTextColor(color(colour));
    l->setFont(ui::Font::systemFont(size));
    return l;
}

}  // namespace

void ZVPlayerEpgView::init() {
    ui::View::init();
    // The idiom is read once, so a row keeps the layout it was built with.
    pad_ = padIdiom();
    if (pad_) {
        setFrame({0, 0, kPadWidth, kPadHeight});
        setBackgroundColor(color("color_bg_1"));
        labEpgBeginTime = centredLabel({5, 10, 150, 20}, "color_txt_2", 15);
        labEpgName = centredLabel({5, 40, 150, 30}, "color_txt_2", 15);
        labEpgName->setNumberOfLines(0);
        labEpgName->setLineBreakMode(ui::LineBreakMode::WordWrap);

        btPlayBackAndPlaying = ui::create<ui::Button>(ui::Rect{40, 70, 80, 30});
        btPlayBackAndPlaying->setCornerRadius(6);
        btPlayBackAndPlaying->setMasksToBounds(true);
        btPlayBackAndPlaying->setTitleColor(color("color_txt_12"), ui::StateNormal);
        btPlayBackAndPlaying->titleLabel()->setFont(ui::Font::systemFont(14));
        btPlayBackAndPlaying->setTitle(ui::localized("回看"), ui::StateNormal);

        // Same place as the play button, so the owner should show one of the two at a time.
        btOrder = ui::create<ui::Button>(btPlayBackAndPlaying->frame());
        btOrder->setCornerRadius(6);
        btOrder->setMasksToBounds(true);
        btOrder->setTitleColor(color("color_txt_12"), ui::StateNormal);
        btOrder->setTitleColor(color("color_txt_8"), ui::StateSelected);
        btOrder->titleLabel()->setFont(ui::Font::systemFont(14));
        btOrder->setTitle(ui::localized("预订"), ui::StateNormal);
        btOrder->setTitle(ui::localized("已预订"), ui::StateSelected);
    } else {
        setFrame({0, 0, kPhoneWidth, kPhoneHeight});
        setBackgroundColor(color("bgcolor_2"));
        // The line is the row's own last column, x = 78, so rows can be set 79 apart without a gap
        // for it.
        auto split = ui::create<ui::ImageView>(ui::Rect{kPhoneWidth - 1, 0, 1, kPhoneHeight});
        split->setImage(image("common_split_line_deep_vertical.png"));
        addSubview(split);

        labEpgBeginTime = centredLabel({0, 0, kPhoneWidth - 22, 13}, "textcolor_1", 14);
        // Moves the label from its provisional origin: 57 wide and 13 high around this centre, its
        // left and top edges both come to 11.
        labEpgBeginTime->setCenter({39.5, 17.5});
        labEpgName = centredLabel({11, 31, kPhoneWidth - 22, 26}, "textcolor_1", 11);
        labEpgName->setNumberOfLines(0);
        labEpgName->setLineBreakMode(ui::LineBreakMode::WordWrap);

        btPlayBackAndPlaying = ui::create<ui::Button>(ui::Rect{(kPhoneWidth - 68) / 2, kPhoneHeight - 7 - 22, 68, 22});
        btPlayBackAndPlaying->setTitleColor(color("textcolor_1"), ui::StateNormal);
        btPlayBackAndPlaying->setTitleColor(color("textcolor_8"), ui::StateSelected);
        btPlayBackAndPlaying->titleLabel()->setFont(ui::Font::systemFont(14));

        // Three higher than the play button but with the same bottom edge, 7 above the row's end.
        // Its top at 56 reaches one point into the name label, which ends at 57.
        btOrder = ui::create<ui::Button>(ui::Rect{(kPhoneWidth - 68) / 2, kPhoneHeight - 7 - 25, 68, 25});
        btOrder->setTitleColor(color("textcolor_1"), ui::StateNormal);
        btOrder->setTitleColor(color("textcolor_8"), ui::StateSelected);
        btOrder->titleLabel()->setFont(ui::Font::systemFont(13));
        btOrder->setTitle(ui::localized("预订"), ui::StateNormal);
        btOrder->setTitle(ui::localized("取消预订"), ui::StateSelected);
    }
    btPlayBackAndPlaying->setHidden(true);
    btOrder->setHidden(true);
    // The buttons go in after the labels and so lie above them.
    addSubview(labEpgBeginTime);
    addSubview(labEpgName);
    addSubview(btPlayBackAndPlaying);
    addSubview(btOrder);
}
