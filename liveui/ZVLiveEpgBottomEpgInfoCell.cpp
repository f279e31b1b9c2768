/*
 * Lays out a programme row once and can put it back to a neutral look. Both buttons cover the same
 * place at the right and start hidden; the panel that fills the row resets it first and then shows
 * at most one of them.
 */
#include "liveui/ZVLiveEpgBottomEpgInfoCell.h"

#include "liveui/LiveUiTheme.h"
#include "platform/ui/Theme.h"

void ZVLiveEpgBottomEpgInfoCell::init() {
    ui::TableViewCell::init();
    setFrame(ui::Rect(0, 0, kWidth, kHeight));
    selectionStyle = SelectionStyle::None;
    auto content = contentView();
    imgvBottomLine = ui::create<ui::ImageView>(ui::Rect(0, kHeight - 1, kWidth, 1));
    content->addSubview(imgvBottomLine);
    // Centred at y = 9.5 and ending at x = 92, where the name begins.
    labEpgBeginTime = ui::create<ui::Label>(ui::Rect(17, (kHeight - 26) / 2, 75, 26));
    labEpgBeginTime->setFont(ui::Font::systemFont(14));
    content->addSubview(labEpgBeginTime);
    labEpgName = ui::create<ui::Label>(ui::Rect(92, 0, 135, kHeight));
    labEpgName->setFont(ui::Font::systemFont(13));
    labEpgName->setLineBreakMode(ui::LineBreakMode::WordWrap);
    labEpgName->setNumberOfLines(2);
    content->addSubview(labEpgName);
    btPlayBackAndPlaying = ui::create<ui::Button>(ui::Rect(kButtonX, 0, kButtonWidth, kHeight));
    btPlayBackAndPlaying->titleLabel()->setFont(ui::Font::systemFont(13));
    content->addSubview(btPlayBackAndPlaying);
    btOrder = ui::create<ui::Button>(ui::Rect(kButtonX, 0, kButtonWidth, kHeight));
    btOrder->titleLabel()->setFont(ui::Font::systemFont(13));
    content->addSubview(btOrder);
    // Comes last because it touches the subviews created above; a new row and a reused one thus
    // start out alike.
    resetLook();
}

// Must undo whatever a programme's state changes on the row. Anything set while filling it but not
// restored here would carry over to the next programme shown in the reused cell.
void ZVLiveEpgBottomEpgInfoCell::resetLook() {
    contentView()->setBackgroundColor(liveui::color("bgcolor_1"));
    imgvBottomLine->setImage(liveui::image("common_split_line_deep_horizontal.png"));
    labEpgBeginTime->setTextColor(liveui::color("textcolor_1"));
    labEpgBeginTime->setText("");
    labEpgName->setTextColor(liveui::color("textcolor_1"));
    labEpgName->setText("");
    btPlayBackAndPlaying->setTitle(ui::localized("回看"));
    btPlayBackAndPlaying->setTitleColor(liveui::color("color_button_txt_1"));
    btPlayBackAndPlaying->titleLabel()->setFont(ui::Font::systemFont(13));
    btPlayBackAndPlaying->setHidden(true);
    btPlayBackAndPlaying->setTag(0);
    btOrder->setTitle(ui::localized("预订"));
    btOrder->setTitleColor(liveui::color("color_button_txt_1"));
    btOrder->setTitle(ui::localized("取消预订"), ui::StateSelected);
    btOrder->setTitleColor(liveui::color("color_button_txt_2"), ui::StateSelected);
    btOrder->setSelected(false);
    btOrder->setHidden(true);
    btOrder->setTag(0);
}
