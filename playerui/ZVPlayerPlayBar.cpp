#include "playerui/ZVPlayerPlayBar.h"

#include "playerui/ZVPlayerEpgView.h"
#include "playerui/ZVPlayerVodInfoView.h"

void ZVPlayerPlayBar::init() { ui::View::init(); }
void ZVPlayerPlayBar::setDelegatePlayerBar(const std::shared_ptr<ZVPlayerPlayBarDelegate>& d) { delegate_ = d; }
void ZVPlayerPlayBar::initChangeUrlSizeButtonListView(const core::Json&) {}
void ZVPlayerPlayBar::setChangeSizeButtonSelect(const std::shared_ptr<ui::Button>&) {}
void ZVPlayerPlayBar::onHitChangeSizeButton(ui::Button&) {}
long ZVPlayerPlayBar::getBitrateInUseInAutoButtonSelected() const { return 0; }
void ZVPlayerPlayBar::touchesMoved(const ui::TouchSet& t, const ui::Event& e) { ui::View::touchesMoved(t, e); }
void ZVPlayerPlayBar::touchesEnded(const ui::TouchSet& t, const ui::Event& e) { ui::View::touchesEnded(t, e); }
void ZVPlayerPlayBar::onTouchPlayBarControlPannel() {}
void ZVPlayerPlayBar::resetLayout4iPhone(bool) {}
void ZVPlayerPlayBar::addVolumeView(const std::shared_ptr<ui::View>&) {}
void ZVPlayerPlayBar::resizePlayerBarWithFrame(const ui::Rect& f) { setFrame(f); }
void ZVPlayerPlayBar::refreshEpgPannelWithEpgList(const std::vector<ZVEpgPtr>&, double) {}
void ZVPlayerPlayBar::refreshEpgPannelWithEpgList(const std::vector<ZVEpgPtr>&, double, bool) {}
void ZVPlayerPlayBar::setCurPlayEpgSelectWithTimemoveValue(float, double) {}
void ZVPlayerPlayBar::setEpgViewCurPlayColor(const std::shared_ptr<ZVPlayerEpgView>&) {}
void ZVPlayerPlayBar::refreshEpgPannelWithSimilarVodInfoList(const std::vector<ZVVodInfoPtr>&) {}
void ZVPlayerPlayBar::setEpgBookingButtonSelected(const ZVEpgPtr&) {}
void ZVPlayerPlayBar::onHitPlaybackButtonInEpgView(ui::Button&) {}
void ZVPlayerPlayBar::onHitTimeMovekButtonInEpgView(ui::Button&) {}
void ZVPlayerPlayBar::onHitPlayLivingButtonInEpgView(ui::Button&) {}
void ZVPlayerPlayBar::onHitEpgBookingButton(ui::Button&) {}
void ZVPlayerPlayBar::onHitSimilarVodView(ZVPlayerVodInfoView&) {}
std::vector<std::shared_ptr<ZVPlayerEpgView>> ZVPlayerPlayBar::epgRows() const { return {}; }
void ZVPlayerPlayBar::buildPad(const ui::Rect&) {}
void ZVPlayerPlayBar::buildPhone() {}
void ZVPlayerPlayBar::styleSlider(ui::Slider&, double) const {}
std::shared_ptr<ZVPlayerEpgView> ZVPlayerPlayBar::rowOfPlayButton(const ui::Button&) const { return nullptr; }
void ZVPlayerPlayBar::scrollStripTo(double, double) {}
void ZVPlayerPlayBar::drawEpgStrip(const std::vector<ZVEpgPtr>&, double, bool) {}
