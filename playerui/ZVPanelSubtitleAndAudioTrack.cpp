#include "playerui/ZVPanelSubtitleAndAudioTrack.h"

void ZVPanelSubtitleAndAudioTrack::init() { ui::View::init(); }
void ZVPanelSubtitleAndAudioTrack::setFrame(const ui::Rect& frame) { ui::View::setFrame(frame); }
void ZVPanelSubtitleAndAudioTrack::setupWithFrame(const ui::Rect&) {}
void ZVPanelSubtitleAndAudioTrack::setupScrvWithBitrateButtonList(
    const std::optional<std::vector<std::shared_ptr<ui::Button>>>&) {}
void ZVPanelSubtitleAndAudioTrack::setupScrvWithAudioTrackNameList(const std::optional<std::vector<std::string>>&) {}
void ZVPanelSubtitleAndAudioTrack::setupScrvWithSubtitleNameList(const std::optional<std::vector<std::string>>&) {}
double ZVPanelSubtitleAndAudioTrack::getBtnWithBtnTitle(const std::string&, const ui::Font&) const { return 0; }
void ZVPanelSubtitleAndAudioTrack::setAudioStrackSelectWithIndex(long) {}
void ZVPanelSubtitleAndAudioTrack::setSubtitleSelectWithIndex(long) {}
void ZVPanelSubtitleAndAudioTrack::setBtnInScrvSelect(ui::ScrollView&, long) {}
void ZVPanelSubtitleAndAudioTrack::onHitAudioTrackSelectButton(ui::Button&) {}
void ZVPanelSubtitleAndAudioTrack::onHitSubtitleSelectButton(ui::Button&) {}
void ZVPanelSubtitleAndAudioTrack::fillNameRow(ui::ScrollView&, const std::optional<std::vector<std::string>>&, bool) {}
void ZVPanelSubtitleAndAudioTrack::showNone(ui::ScrollView&) {}
