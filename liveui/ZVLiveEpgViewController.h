#pragma once
// The programme guide of one channel: the top panel with the channel and the
// programme on air, and the week panel below. Every play request becomes one
// entry of the player screen; bookings go to the booking service.
#include <memory>

#include "live/ZVLiveInfoWithCurrentEpg.h"
#include "liveui/ZVLiveEpgBottomSwipeView.h"
#include "liveui/ZVLiveEpgTopView.h"
#include "shell/ZVLogoAndRemoteViewController.h"

class ZVLiveEpgViewController : public ZVLogoAndRemoteViewController, public ZVLiveEpgBottomSwipeViewDelegate {
public:
    // initWithCurrentLiveInfoWithEpg:
    explicit ZVLiveEpgViewController(ZVLiveInfoWithCurrentEpgPtr item);
    ~ZVLiveEpgViewController() override;
    void init() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    std::string className() const { return "ZVLiveEpgViewController"; }

    void setupLiveEpgTopPannel();
    void setupLiveEpgBottomPannel() {}
    void backAction();
    void onHitPlayButton();

    // The bottom panel's requests.
    void onHitWeekDateInEpgBottomView(long long dayOffset) override;
    void onHitPlayLivingButtonInEpgCell() override { onHitPlayButton(); }
    void onHitTimeMoveButtonInEpgCell(const ZVEpgPtr& epg) override;
    void onHitPlaybackButtonInEpgCell(const ZVEpgPtr& epg) override;
    void onHitOrderButtonBookingInEpgCell(const ZVEpgPtr& epg) override;
    void onHitOrderbuttonUnbookingEpgInEpgCell(const ZVEpgPtr& epg) override;

    // The bottom panel's frame: below the top panel, down to the tab bar.
    static ui::Rect bottomPanelFrame(double screenHeight, double foundationVersion);

    ZVLiveInfoWithCurrentEpgPtr curLiveInfoWithEpg;
    std::shared_ptr<ZVLiveEpgTopView> viewLiveEpgTop;
    std::shared_ptr<ZVLiveEpgBottomSwipeView> viewLiveEpgBottom;
    std::shared_ptr<ui::View> topView;

private:
    std::shared_ptr<ZVLiveEpgViewController> self();
};
