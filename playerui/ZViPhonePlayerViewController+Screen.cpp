// The player as the screen the other subsystems open through their seam.
#include "playerui/ZViPhonePlayerViewController.h"
#include "screens/ZVScreens.h"

namespace {

// Adapts the player to ZVPlayerScreen, so that callers can open it without knowing its class.
// Calls are forwarded to the one controller held in screen_. An entry has to be called before
// controller() is presented, since viewDidLoad prepares the engine that the entry made.
class PlayerScreen final : public ZVPlayerScreen {
public:
    // ui::create gives the controller a shared owner, which enter() relies on when it calls
    // self().
    PlayerScreen() : screen_(ui::create<ZViPhonePlayerViewController>()) {}
    std::shared_ptr<ui::ViewController> controller() override { return screen_; }
    void setiPhonePlayerWithLiveInfoWithCurEpg(const ZVLiveInfoWithCurrentEpgPtr& live, double playInitTimeBetNow,
                                               const std::shared_ptr<ui::ViewController>& presenting) override {
        screen_->setiPhonePlayerWithLiveInfoWithCurEpg(live, playInitTimeBetNow, presenting);
    }
    void setiPhonePlayerWithPlaybackChannelAndPlaybackEpg(
        const ZVLiveInfoPtr& channel, const ZVEpgPtr& epg, std::optional<double> dateStartPlay,
        const std::shared_ptr<ui::ViewController>& presenting) override {
        screen_->setiPhonePlayerWithPlaybackChannelAndPlaybackEpg(channel, epg, dateStartPlay, presenting);
    }
    void setiPhonePlayerWithProgramItemsAndPlayOffsetAndBeginPlayTime(
        const std::vector<std::shared_ptr<ZVVodItem>>& items, long long offset, double beginPlayTime,
        const ZVVodInfoPtr& programInfo, const std::shared_ptr<ui::ViewController>& presenting) override {
        screen_->setiPhonePlayerWithProgramItemsAndPlayOffsetAndBeginPlayTime(items, offset, beginPlayTime, programInfo,
                                                                              presenting);
    }
    void hitTimeMoveButtonInEpgPannel(const ZVEpgPtr& epg) override { screen_->hitTimeMoveButtonInEpgPannel(epg); }

private:
    std::shared_ptr<ZViPhonePlayerViewController> screen_;
};

}  // namespace

// Makes a new adapter with a new controller on each call, because a controller that already has an
// engine ignores further entries.
std::shared_ptr<ZVPlayerScreen> ZViPhonePlayerViewController::makePlayerScreen() {
    return std::make_shared<PlayerScreen>();
}
