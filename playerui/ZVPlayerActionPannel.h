#pragma once
// The player's left side panel: push what plays to the box ("切屏"), pull
// what the box plays ("拉屏"), help, the episode list, and a slot for a
// live-record button. Pad and phone layouts; the pad one can be re-laid by
// button slots.
#include <memory>
#include <string>

#include "foundation/ZVHorButton.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"

class ZVPlayerActionPannel : public ui::View {
public:
    explicit ZVPlayerActionPannel(ui::Rect frame = {}, bool withLiveRecord = false)
        : ui::View(frame), showLiveRecordButton(withLiveRecord) {}
    // initWithLiveRecordWithFrame:
    static std::shared_ptr<ZVPlayerActionPannel> createWithLiveRecord(ui::Rect frame);
    void init() override;
    std::string className() const override { return "ZVPlayerActionPannel"; }
    bool isPadLayout() const { return pad_; }

    // Pad relayouts; nothing on the phone.
    void setButtonsFrameWithActionPannelFrame(const ui::Rect& frame, bool isNeedHideSelectEpisodesButton);
    void setButtonsFrameWithActionPannelFrameWithoutHelpButton(const ui::Rect& frame,
                                                               bool isNeedHideSelectEpisodesButton);
    // Layouts by slots, from the top: help, pull, push, record.
    void resetFrameWithFullscreen(bool fullscreen, bool showRecordButton, ui::Point center);
    void resetFrameWithFrame(const ui::Rect& frame, bool showRecordButton, bool showHelpButton);

    unsigned long numberOfButton = 0;
    std::shared_ptr<ui::ImageView> imgvBack;  // phone
    bool showLiveRecordButton = false;
    std::shared_ptr<ui::View> vActionPannel;  // pad
    std::shared_ptr<ui::Button> btPushScreen, btPullScreen, btHelp, btSelectEpisodes;
    // Made by no one here; the layouts place and hide whatever is set.
    std::shared_ptr<ui::Button> liveRecordButton;
    std::shared_ptr<ui::View> vContentPannel;
    std::shared_ptr<ui::Button> btArrow;
    std::shared_ptr<ui::View> vBtn5, vBtn6, vBtn7;
    std::shared_ptr<ui::ImageView> imgvPlayHelp;
    std::shared_ptr<ui::Control> controlPlayHelp;

private:
    void buildPhone();
    void buildPad();
    void resetPadBackground(const ui::Rect& frame);
    bool pad_ = false;
};
