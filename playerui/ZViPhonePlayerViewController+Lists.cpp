// The lists of the EPG panel: today's guide, the catch-up day, similar VOD, the
// channel ring, and the refresh chain at programme ends. Every fetch runs on
// a global queue and is applied on the main queue, and only while the media
// it was asked for still plays.
#include "foundation/ZVHudNotify.h"
#include "foundation/ZVTimeUtil.h"
#include "live/ZVLiveUtil.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Preferences.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Theme.h"
#include "playerui/ZViPhonePlayerViewController.h"
#include "playerui/ZVPlayActionPannelRight.h"
#include "playerui/ZVPlayerActionPannel.h"
#include "playerui/ZVPlayerUiSupport.h"
#include "shell/UIColor+ZVThemeManager.h"
#include "vod/ZVVodUtil.h"

namespace {
bool isGateway(const ZVLiveInfoPtr& channel) { return channel && channel->from && *channel->from == "2"; }

std::vector<std::any> asAny(const std::optional<std::vector<ZVVodInfoPtr>>& list) {
    std::vector<std::any> out;
    if (list)
        for (auto& v : *list) out.emplace_back(v);
    return out;
}
}  // namespace

std::string ZViPhonePlayerViewController::mediaKey() const {
    if (!_videoPlayer) return {};
    std::string key = std::to_string(mediaTypeValue(_videoPlayer->typeMediaPlay()));
    switch (_videoPlayer->typeMediaPlay()) {
        case ZVMediaType::live:
            if (auto live = _videoPlayer->playerLiveController; live && live->curLiveInfoWithCurEpg)
                key += "/" + live->curLiveInfoWithCurEpg->liveInfo->channelID.value_or("");
            break;
        case ZVMediaType::vod:
            if (auto vod = _videoPlayer->playerVodController; vod && vod->curVodItem)
                key += "/" + vod->curVodItem->programID.value_or("") + "/" +
                       vod->curVodItem->programItemID.value_or("") + "/" + vod->curVodItem->titleName.value_or("");
            break;
        case ZVMediaType::catchUp:
            if (auto pb = _videoPlayer->playerPlaybackController) {
                if (pb->curPlaybackChannel) key += "/" + pb->curPlaybackChannel->channelID.value_or("");
                if (pb->curPlaybackEpg)
                    key += "/" + pb->curPlaybackEpg->programID.value_or("") + "/" +
                           pb->curPlaybackEpg->startTime.value_or("");
            }
            break;
        default:
            break;
    }
    return key;
}

void ZViPhonePlayerViewController::getLiveInfoList() {
    std::weak_ptr<ZViPhonePlayerViewController> weak = self();
    core::dispatch::global().async([weak] {
        auto list = ZVLiveUtil::sharedSingleton().getAllChannelInfoListCokeWithCache();
        core::dispatch::main().async([weak, list] {
            auto s = weak.lock();
            if (!s) return;
            s->arrmLiveWithCurepgList.clear();
            if (!list) return;
            for (auto& channel : *list) {
                auto entry = std::make_shared<ZVLiveInfoWithCurrentEpg>();
                entry->liveInfo = channel;
                s->arrmLiveWithCurepgList.push_back(entry);
            }
        });
    });
}

template <class Fetch, class Apply>
void ZViPhonePlayerViewController::fetchForThisMedia(Fetch fetch, Apply apply) {
    std::weak_ptr<ZViPhonePlayerViewController> weak = self();
    core::dispatch::global().async([weak, key = mediaKey(), fetch = std::move(fetch), apply = std::move(apply)] {
        auto result = fetch();
        core::dispatch::main().async([weak, key, result = std::move(result), apply] {
            auto s = weak.lock();
            if (!s) return;
            if (!s->_videoPlayer || s->mediaKey() != key) {
                s->isLoadingEpgOrProgramList = false;
                return;
            }
            apply(*s, result);
        });
    });
}

void ZViPhonePlayerViewController::getLiveTodayEpgList() {
    if (!_videoPlayer || _videoPlayer->typeMediaPlay() != ZVMediaType::live) return;
    auto live = _videoPlayer->playerLiveController;
    if (!live || !live->curLiveInfoWithCurEpg || !live->curLiveInfoWithCurEpg->liveInfo->channelID) return;
    auto channel = live->curLiveInfoWithCurEpg->liveInfo;
    isLoadingEpgOrProgramList = true;
    if (isGateway(channel)) return gatewayTodayEpgList();
    auto id = channel->channelID;
    fetchForThisMedia(
        [id] {
            return ZVLiveUtil::sharedSingleton().getEPGInfoList(id, ZVTimeUtil::getBeginOfToday(),
                                                                ZVTimeUtil::getEndOfToday());
        },
        [](ZViPhonePlayerViewController& s, const std::optional<std::vector<ZVEpgPtr>>& list) {
            s.arrEpgList = list.value_or(std::vector<ZVEpgPtr>{});
            if (list && !list->empty()) s.armRefreshEpgTimers(*list);
            ZVHudNotify::sharedSingleton()->hideHudNotify();
            auto live = s._videoPlayer->playerLiveController;
            s.ZVPlayer_didGotTodayEpgList(*s._videoPlayer, list.value_or(std::vector<ZVEpgPtr>{}),
                                          live ? live->timeMoveTotal : 0.0);
            s.isLoadingEpgOrProgramList = false;
        });
}

void ZViPhonePlayerViewController::armRefreshEpgTimers(const std::vector<ZVEpgPtr>& list) {
    for (auto& t : _arrRefreshEpgTimer)
        if (t) t->invalidate();
    _arrRefreshEpgTimer.clear();
    double now = core::RunLoop::main().clock()->wall();
    std::weak_ptr<ZViPhonePlayerViewController> weak = self();
    for (auto& e : list) {
        if (!e) continue;
        auto start = zvplayerui::programmeTime(e->startTime.value_or(""));
        auto end = zvplayerui::programmeTime(e->endTime.value_or(""));
        if (!start || !end || *start > now || now > *end) continue;
        auto timer = core::RunLoop::main().schedule(
            *end - now + kEpgRefreshDelay, false,
            [weak](core::Timer& t) {
                auto s = weak.lock();
                if (!s) return;
                auto* l = std::any_cast<std::vector<ZVEpgPtr>>(&t.userInfo());
                if (l) s->refreshEpg(*l);
            },
            list);
        _arrRefreshEpgTimer.push_back(timer);
    }
}

void ZViPhonePlayerViewController::refreshEpg(const std::vector<ZVEpgPtr>& armed) {
    std::vector<ZVEpgPtr> list = armed;
    if (_videoPlayer) {
        auto live = _videoPlayer->playerLiveController;
        ZVPlayer_didGotTodayEpgList(*_videoPlayer, list, live ? live->timeMoveTotal : 0.0);
    }
    armRefreshEpgTimers(list);
}

void ZViPhonePlayerViewController::getPlaybackTodayEpgList() {
    if (!_videoPlayer || _videoPlayer->typeMediaPlay() != ZVMediaType::catchUp) return;
    auto pb = _videoPlayer->playerPlaybackController;
    if (!pb || !pb->curPlaybackEpg || !pb->curPlaybackEpg->startTime || !pb->curPlaybackChannel ||
        !pb->curPlaybackChannel->channelID)
        return;
    isLoadingEpgOrProgramList = true;
    if (isGateway(pb->curPlaybackChannel)) return gatewayPlaybackEpgList();
    auto id = pb->curPlaybackChannel->channelID;
    auto start = *pb->curPlaybackEpg->startTime;
    auto inPlay = pb->curPlaybackEpg;
    fetchForThisMedia(
        [id, start] {
            std::optional<std::vector<ZVEpgPtr>> list;
            if (auto d = ZVTimeUtil::fullDateForTimeString(start))
                list = ZVLiveUtil::sharedSingleton().getEPGInfoList(id, ZVTimeUtil::getBeginOfTheDayWithDate(*d),
                                                                   ZVTimeUtil::getEndOfTheDayWithDate(*d));
            return list;
        },
        [inPlay](ZViPhonePlayerViewController& s, const std::optional<std::vector<ZVEpgPtr>>& list) {
            s.arrPlackBackEpgList = list.value_or(std::vector<ZVEpgPtr>{});
            ZVHudNotify::sharedSingleton()->hideHudNotify();
            s.ZVPlayer_didGotTodayEpgList(*s._videoPlayer, list.value_or(std::vector<ZVEpgPtr>{}), inPlay);
            s.isLoadingEpgOrProgramList = false;
        });
}

void ZViPhonePlayerViewController::getSimilarVodInfoList() {
    if (!_videoPlayer || !_videoPlayer->playerVodController) return;
    auto info = _videoPlayer->playerVodController->curVodInfo;
    if (!info) return getVodInfoInPlaying();
    getSimilarVodItemList(info);
}

void ZViPhonePlayerViewController::getVodInfoInPlaying() {
    if (!_videoPlayer || !_videoPlayer->playerVodController) return;
    auto item = _videoPlayer->playerVodController->curVodItem;
    // Without a programme identifier there is nothing to ask for.
    if (!item || !item->programID || item->programID->empty()) return;
    isLoadingEpgOrProgramList = true;
    std::string programId = *item->programID;
    fetchForThisMedia([programId] { return ZVVodUtil::sharedSingleton().getProgramInfo(programId, "", ""); },
                      [](ZViPhonePlayerViewController& s, const auto& info) {
                          if (!info || !s._videoPlayer->playerVodController) {
                              s.isLoadingEpgOrProgramList = false;
                              return;
                          }
                          s._videoPlayer->playerVodController->curVodInfo = info;
                          s.getSimilarVodItemList(info);
                      });
}

void ZViPhonePlayerViewController::getSimilarVodItemList(const ZVVodInfoPtr& vod) {
    if (!vod) return;
    isLoadingEpgOrProgramList = true;
    auto column = vod->columnID;
    fetchForThisMedia(
        [column] {
            return ZVVodUtil::sharedSingleton().getProgramInfoList(column, std::string(), 0, 20, std::string(),
                                                                   std::string(), 0, std::string(), 0);
        },
        [](ZViPhonePlayerViewController& s, const std::optional<std::vector<ZVVodInfoPtr>>& list) {
            s.arrVodList = list.value_or(std::vector<ZVVodInfoPtr>{});
            ZVHudNotify::sharedSingleton()->hideHudNotify();
            s.ZVPlayer_didGotSimilarVodList(*s._videoPlayer, asAny(list));
            s.isLoadingEpgOrProgramList = false;
        });
}

// ---- handlers of the action panels (no control reaches them at present) -----------------------------------

void ZViPhonePlayerViewController::onHitEpisodeButton(ui::Control*) {
    if (!_videoPlayer || _videoPlayer->typeMediaPlay() != ZVMediaType::vod || !_actionPannelRight) return;
    auto panel = _actionPannelRight;
    auto list = panel->episodeScrollView;
    auto button = panel->btSelectEpisodes;
    if (!list || !button) return;
    double w = list->frame().size.width;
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
    auto it = std::find(vod->arrProgramItems.begin(), vod->arrProgramItems.end(), vod->curVodItem);
    if (list && it != vod->arrProgramItems.end()) {
        int tag = 200 + static_cast<int>(it - vod->arrProgramItems.begin());
        if (auto playing = std::dynamic_pointer_cast<ui::Button>(list->viewWithTag(tag))) {
            playing->setSelected(false);
            playing->setBackgroundColor(ui::Color::clear());
        }
    }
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
    if (_actionPannelRight && _actionPannelRight->imgvPlayHelpRight) {
        auto& help = *_actionPannelRight->imgvPlayHelpRight;
        help.setHidden(!help.isHidden());
    }
}

void ZViPhonePlayerViewController::timerFireMethod() {
    if (_actionPannelRight && _actionPannelRight->imgvPlayHelpRight && !_actionPannelRight->imgvPlayHelpRight->isHidden())
        _actionPannelRight->imgvPlayHelpRight->setHidden(true);
}

void ZViPhonePlayerViewController::onTouchPlayHelpImage(ui::Control*) { timerFireMethod(); }

namespace {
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
