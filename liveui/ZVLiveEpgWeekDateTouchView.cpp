/*
 * Builds two centred labels once in init and stacks them in equal halves of the tile;
 * layoutSubviews works out both frames from the current bounds.
 */
#include "liveui/ZVLiveEpgWeekDateTouchView.h"

void ZVLiveEpgWeekDateTouchView::init() {
    ui::Control::init();
    setBackgroundColor(ui::Color::clear());
    labDate = ui::create<ui::Label>();
    labDate->setFont(ui::Font::systemFont(14));
    labDate->setMinimumFontSize(13);
    labDate->setAdjustsFontSizeToFitWidth(true);
    labDate->setTextAlignment(ui::TextAlignment::Center);
    addSubview(labDate);
    labWeek = ui::create<ui::Label>();
    labWeek->setFont(ui::Font::systemFont(14));
    labWeek->setTextAlignment(ui::TextAlignment::Center);
    addSubview(labWeek);
    layoutSubviews();
}

// Both labels must exist by now, which is why init creates them before calling this. A tile 40
// high gives the date 0 to 20 and the weekday 20 to 40.
void ZVLiveEpgWeekDateTouchView::layoutSubviews() {
    ui::Size s = bounds().size;
    labDate->setFrame(ui::Rect(0, 0, s.width, s.height / 2));
    labWeek->setFrame(ui::Rect(0, s.height / 2, s.width, s.height / 2));
}
