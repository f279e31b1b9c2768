/*
 * Sets up the row by running the base init, hiding btEpgInfo and adding a 57 by 24 button, centred
 * vertically and 12 from the right edge, with separate normal and selected titles.
 */
#include "liveui/ZVBookingCell.h"

#include "liveui/LiveUiTheme.h"
#include "platform/ui/Theme.h"

void ZVBookingCell::init() {
    ZVLiveInfoCell::init();
    btEpgInfo->setHidden(true);
    btBooking = ui::create<ui::Button>(ui::Rect(kWidth - 12 - 57, (cellHeight - 24) / 2, 57, 24));
    btBooking->setTitleColor(liveui::color("color_button_txt_1"));
    btBooking->setTitleColor(liveui::color("color_button_txt_2"), ui::StateSelected);
    btBooking->setTitle(ui::localized("预订"));
    btBooking->setTitle(ui::localized("取消预订"), ui::StateSelected);
    btBooking->titleLabel()->setFont(ui::Font::systemFont(13));
    contentView()->addSubview(btBooking);
}
