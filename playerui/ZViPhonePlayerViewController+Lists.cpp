// The key of what plays, which the lists and the gateway session check their
// answers against, and the handlers of the action panels.
#include "foundation/ZVHudNotify.h"
#include "foundation/ZVTimeUtil.h"
#include "live/ZVLiveUtil.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Preferences.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Theme.h"
#include "playerui/ZVPlayActionPannelRight.h"
#include "playerui/ZVPlayerActionPannel.h"
#include "playerui/ZVPlayerUiSupport.h"
#include "playerui/ZViPhonePlayerViewController.h"
#include "shell/UIColor+ZVThemeManager.h"
#include "vod/ZVVodUtil.h"

// Builds the key from the media type number, then "/" and the ids of the item that plays. Keep the
// key from the time of a request and compare it with a fresh one to see whether the answer still
// fits. Without an engine the key is empty; with an engine but no current item it is the bare type
// number.
std::string ZViPhonePlayerViewController::mediaKey() const {
    if (!_videoPlayer) return {};
    std::string key = std::to_string(mediaTypeValue(_videoPlayer->typeMediaPlay()));
    switch (_videoPlayer->typeMediaPlay()) {
    case ZVMediaType::live:
        // liveInfo is followed without a test, so a current live entry has to carry one. A
        // channelID of "12" appends "/12"; an unset one appends a lone "/".
        if (auto live = _videoPlayer->playerLiveController; live && live->curLiveInfoWithCurEpg)
            key += "/" + live->curLiveInfoWithCurEpg->liveInfo->channelID.value_or("");
        break;
    case ZVMediaType::vod:
        // An unset field leaves its slash in place, so the fields keep their positions: with just
        // the title "A" set, the key ends in "///A".
        if (auto vod = _videoPlayer->playerVodController; vod && vod->curVodItem)
            key += "/" + vod->curVodItem->programID.value_or("") + "/" + vod->curVodItem->programItemID.value_or("") +
                   "/" + vod->curVodItem->titleName.value_or("");
        break;
    case ZVMediaType::catchUp:
        // Channel and programme are added separately, so the key changes once the programme is
        // known. With channel "5", programme "9" and start time "100" it ends in "/5/9/100"; the
        // start time tells apart two showings that share a programID.
        if (auto pb = _videoPlayer->playerPlaybackController) {
            if (pb->curPlaybackChannel) key += "/" + pb->curPlaybackChannel->channelID.value_or("");
            if (pb->curPlaybackEpg)
                key +=
                    "/" + pb->curPlaybackEpg->programID.value_or("") + "/" + pb->curPlaybackEpg->startTime.value_or("");
        }
        break;
    default: break;
    }
    return key;
}

ZVPlayerLists& ZViPhonePlayerViewController::lists() const {
    if (!lists_) lists_ = std::make_shared<ZVPlayerLists>(const_cast<ZViPhonePlayerViewController*>(this)->self());
    return *lists_;
}

// ---- handlers of the action panels (no control reaches them at present) -----------------------------------

void ZViPhonePlayerViewController::onHitEpisodeButton(ui::Control*) {
    if (!_videoPlayer || _videoPlayer->typeMediaPlay() != ZVMediaType::vod || !_actionPannelRight) return;
    auto panel = _actionPannelRight;
    auto list = panel->episodeScrollView;
    auto button = panel->btSelectEpisodes;
    if (!list || !button) return;
    double w = list->frame().size.width;
    // A selected button means the list is out. With a list 200 wide and the panel at x 500, the
    // first tap (sign -1) moves the panel to 300 and the next (sign 1) back to 500. The sign is
    // read before the flag flips at the end.
    double sign = button->isSelected() ? 1 : -1;
    ui::View::animate(kActionFade, [panel, w, sign] {
        auto f = panel->frame();
        f.origin.x += sign * w;
        panel->setFrame(f);
    });
    ui::View::animate(kActionFade, [list, sign] {
        auto f = list->frame();
        f.origin.x += sign * f.size.width;
        list->setFrame(f);
    });
    button->setSelected(!button->isSelected());
}

void ZViPhonePlayerViewController::onHitEpisode(ui::Control* sender) {
    if (!sender || sender->isSelected() || !_videoPlayer || !_videoPlayer->playerVodController || !_actionPannelRight)
        return;
    auto vod = _videoPlayer->playerVodController;
    auto list = _actionPannelRight->episodeScrollView;
    // The old highlight goes before the engine is reset, while curVodItem still names the episode
    // that played. If that item is not in the list, or its button is not found, nothing is
    // cleared.
    auto it = std::find(vod->arrProgramItems.begin(), vod->arrProgramItems.end(), vod->curVodItem);
    if (list && it != vod->arrProgramItems.end()) {
        // Episode buttons carry 200 plus their index as tag: index 3 has tag 203, and
        // sender->tag() - 200 below turns 203 back into 3.
        int tag = 200 + static_cast<int>(it - vod->arrProgramItems.begin());
        if (auto playing = std::dynamic_pointer_cast<ui::Button>(list->viewWithTag(tag))) {
            playing->setSelected(false);
            playing->setBackgroundColor(ui::Color::clear());
        }
    }
    // Local copies, so the reset works from a list that stays the same even if the engine replaces
    // its own meanwhile.
    auto items = vod->arrProgramItems;
    auto info = vod->curVodInfo;
    _videoPlayer->resetPlayerWithProgramPullScreenInfo(items, sender->tag() - 200, 0, info);
    sender->setSelected(true);
    sender->setBackgroundColor(UIColor_ZVThemeManager::colorwithZVDefine("bgcolor_4"));
}

void ZViPhonePlayerViewController::onHitHelpButton(ui::Control*) {
    // One timer: each tap gives the picture its full time.
    if (_helpTimer) _helpTimer->invalidate();
    std::weak_ptr<ZViPhonePlayerViewController> weak = self();
    _helpTimer = core::RunLoop::main().schedule(kHelpPictureSeconds, false, [weak](core::Timer&) {
        if (auto s = weak.lock()) s->timerFireMethod();
    });
    // The picture toggles, so a second tap hides it early. The timer then fires on a hidden
    // picture, which timerFireMethod leaves alone.
    if (_actionPannelRight && _actionPannelRight->imgvPlayHelpRight) {
        auto& help = *_actionPannelRight->imgvPlayHelpRight;
        help.setHidden(!help.isHidden());
    }
}

void ZViPhonePlayerViewController::timerFireMethod() {
    if (_actionPannelRight && _actionPannelRight->imgvPlayHelpRight &&
        !_actionPannelRight->imgvPlayHelpRight->isHidden())
        _actionPannelRight->imgvPlayHelpRight->setHidden(true);
}

void ZViPhonePlayerViewController::onTouchPlayHelpImage(ui::Control*) { timerFireMethod(); }

namespace {
// Push and pull use the same dialog; the tag is what separates them when the delegate is told
// which button was hit.
void askForBoxAddress(const std::shared_ptr<ui::AlertViewDelegate>& delegate, int tag) {
    auto alert = ui::create<ui::AlertView>(ui::localized("请输入机顶盒IP以及端口"),
                                           ui::localized("例如：") + "192.168.1.100:6666", delegate,
                                           ui::localized("取消"), std::vector<std::string>{ui::localized("确定")});
    alert->setAlertViewStyle(ui::AlertView::Style::PlainTextInput);
    alert->setTag(tag);
    alert->show();
}
}  // namespace

void ZViPhonePlayerViewController::onHitPushScreenButton(ui::Control*) {
    stopTimerAutoHide();
    if (!_videoPlayer) return;
    // With this preference on, the address is typed by hand. The return skips setTimerAutoHide, so
    // the auto-hide timer is not running when the dialog comes up.
    if (core::Preferences::shared().boolForKey("KeyUdpBackDoorSwitch"))
        return askForBoxAddress(self(), kPushAddressAlertTag);
    core::NotificationCenter::defaultCenter().post(kNoticeShowSwitchDeviceList, {},
                                                   {{"commandType", std::string("push")}});
    setTimerAutoHide();
}

void ZViPhonePlayerViewController::onHitPullScreenButton(ui::Control*) {
    stopTimerAutoHide();
    if (!_videoPlayer) return;
    if (core::Preferences::shared().boolForKey("KeyUdpBackDoorSwitch"))
        return askForBoxAddress(self(), kPullAddressAlertTag);
    core::NotificationCenter::defaultCenter().post(kNoticeShowSwitchDeviceList, {},
                                                   {{"commandType", std::string("pull")}});
    setTimerAutoHide();
}
