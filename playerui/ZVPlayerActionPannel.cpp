#include "playerui/ZVPlayerActionPannel.h"

std::shared_ptr<ZVPlayerActionPannel> ZVPlayerActionPannel::createWithLiveRecord(ui::Rect frame) {
    return ui::create<ZVPlayerActionPannel>(frame, true);
}
void ZVPlayerActionPannel::init() { ui::View::init(); }
void ZVPlayerActionPannel::setButtonsFrameWithActionPannelFrame(const ui::Rect&, bool) {}
void ZVPlayerActionPannel::setButtonsFrameWithActionPannelFrameWithoutHelpButton(const ui::Rect&, bool) {}
void ZVPlayerActionPannel::resetFrameWithFullscreen(bool, bool, ui::Point) {}
void ZVPlayerActionPannel::resetFrameWithFrame(const ui::Rect&, bool, bool) {}
void ZVPlayerActionPannel::buildPhone() {}
void ZVPlayerActionPannel::buildPad() {}
void ZVPlayerActionPannel::resetPadBackground(const ui::Rect&) {}
