/*
 * Fetches guides, similar titles and the channel ring in the background and stores them on the
 * main queue. The guide loaders check what is playing, raise the loading flag, then either hand a
 * gateway channel to the gateway session or give fetchForThisMedia a fetch and an apply step. The
 * apply step stores the list, hides the HUD, tells the screen and lowers the flag, in that order.
 * A live guide also arms timers that later pass the same list to the screen again without a new
 * fetch.
 */
#include "playerui/ZVPlayerLists.h"

#include <any>

#include "foundation/ZVHudNotify.h"
#include "foundation/ZVTimeUtil.h"
#include "live/ZVLiveUtil.h"
#include "platform/core/Dispatch.h"
#include "player/ZVVideoPlayer.h"
#include "playerui/ZVPlayerGatewaySession.h"
#include "playerui/ZVPlayerUiSupport.h"
#include "playerui/ZViPhonePlayerViewController.h"
#include "vod/ZVVodUtil.h"

namespace {
// A null channel, or one with no `from` value, counts as a portal channel and takes the portal
// fetch.
bool isGateway(const ZVLiveInfoPtr& channel) { return channel && channel->from && *channel->from == "2"; }

// A list that could not be fetched becomes an empty one, so the screen's callback has no missing
// case to handle.
std::vector<std::any> asAny(const std::optional<std::vector<ZVVodInfoPtr>>& list) {
    std::vector<std::any> out;
    if (list)
        for (auto& v : *list) out.emplace_back(v);
    return out;
}
}  // namespace

ZVPlayerLists::ZVPlayerLists(std::weak_ptr<ZViPhonePlayerViewController> screen) : screen_(std::move(screen)) {}

// The timer callbacks hold only a weak pointer, so one that fired after this would do nothing;
// invalidating them cancels the pending firings as well.
ZVPlayerLists::~ZVPlayerLists() {
    for (auto& t : _arrRefreshEpgTimer)
        if (t) t->invalidate();
}

void ZVPlayerLists::keepGuide(ZVMediaType type, std::vector<ZVEpgPtr> list) {
    if (type == ZVMediaType::live) arrEpgList = std::move(list);
    if (type == ZVMediaType::catchUp) arrPlackBackEpgList = std::move(list);
}

void ZVPlayerLists::stopRefreshing() {
    for (auto& t : _arrRefreshEpgTimer)
        if (t && t->isValid()) t->invalidate();
    _arrRefreshEpgTimer.clear();
}

// Leaves the loading flag alone and does not cancel a fetch under way: its result is still stored
// if the media key is unchanged when it arrives.
void ZVPlayerLists::clearPanelLists() {
    arrEpgList.clear();
    arrPlackBackEpgList.clear();
    arrVodList.clear();
    stopRefreshing();
}

void ZVPlayerLists::clear() {
    clearPanelLists();
    arrmLiveWithCurepgList.clear();
}

// Does not go through fetchForThisMedia, because the ring does not depend on what is playing. The
// old ring is emptied before the result is checked, so a failed fetch leaves no channels rather
// than stale ones.
void ZVPlayerLists::getLiveInfoList() {
    std::weak_ptr<ZVPlayerLists> weak = weak_from_this();
    core::dispatch::global().async([weak] {
        auto list = ZVLiveUtil::sharedSingleton().getAllChannelInfoListCokeWithCache();
        core::dispatch::main().async([weak, list] {
            auto l = weak.lock();
            if (!l) return;
            l->arrmLiveWithCurepgList.clear();
            if (!list) return;
            for (auto& channel : *list) {
                auto entry = std::make_shared<ZVLiveInfoWithCurrentEpg>();
                entry->liveInfo = channel;
                l->arrmLiveWithCurepgList.push_back(entry);
            }
        });
    });
}

// The media key is read on the main queue before the fetch starts and compared again before the
// result is applied. `fetch` runs off the main queue, so it should capture plain values and not
// touch the screen or the engine. `apply` must lower the loading flag itself, or start another
// fetch that will.
template <class Fetch, class Apply>
void ZVPlayerLists::fetchForThisMedia(Fetch fetch, Apply apply) {
    auto s = screen();
    if (!s) return;
    std::weak_ptr<ZVPlayerLists> weak = weak_from_this();
    core::dispatch::global().async([weak, key = s->mediaKey(), fetch = std::move(fetch), apply = std::move(apply)] {
        auto result = fetch();
        core::dispatch::main().async([weak, key, result = std::move(result), apply] {
            auto l = weak.lock();
            auto s = l ? l->screen() : nullptr;
            if (!s) return;
            auto engine = s->videoPlayer();
            // `apply` will not run for other media, so the flag it would have lowered is lowered
            // here; the lists stay as they are.
            if (!engine || s->mediaKey() != key) {
                l->isLoadingEpgOrProgramList = false;
                return;
            }
            apply(*l, *s, *engine, result);
        });
    });
}

void ZVPlayerLists::getLiveTodayEpgList() {
    auto s = screen();
    auto engine = s ? s->videoPlayer() : nullptr;
    if (!engine || engine->typeMediaPlay() != ZVMediaType::live) return;
    auto live = engine->playerLiveController;
    // These exits come before the flag is raised, so a call that starts nothing never leaves the
    // panel loading.
    if (!live || !live->curLiveInfoWithCurEpg || !live->curLiveInfoWithCurEpg->liveInfo->channelID) return;
    auto channel = live->curLiveInfoWithCurEpg->liveInfo;
    isLoadingEpgOrProgramList = true;
    if (isGateway(channel)) return s->gatewaySession().todayEpgList();
    auto id = channel->channelID;
    // Worked out here on the main thread, so the background fetch carries a plain number and never
    // reads the live controller.
    const double from = ZVVideoPlayer::liveGuideStart(live->timeMoveTotal);
    fetchForThisMedia(
        [id, from] { return ZVLiveUtil::sharedSingleton().getEPGInfoList(id, from, ZVTimeUtil::getEndOfToday()); },
        [](ZVPlayerLists& l, ZViPhonePlayerViewController& s, ZVVideoPlayer& engine,
           const std::optional<std::vector<ZVEpgPtr>>& list) {
            l.arrEpgList = list.value_or(std::vector<ZVEpgPtr>{});
            if (list && !list->empty()) l.armRefreshEpgTimers(*list);
            ZVHudNotify::sharedSingleton()->hideHudNotify();
            auto live = engine.playerLiveController;
            s.ZVPlayer_didGotTodayEpgList(engine, list.value_or(std::vector<ZVEpgPtr>{}),
                                          live ? live->timeMoveTotal : 0.0);
            l.isLoadingEpgOrProgramList = false;
        });
}

// Replaces every earlier timer, so repeated calls do not pile up refreshes. Programmes whose times
// are missing or cannot be read are skipped.
void ZVPlayerLists::armRefreshEpgTimers(const std::vector<ZVEpgPtr>& list) {
    for (auto& t : _arrRefreshEpgTimer)
        if (t) t->invalidate();
    _arrRefreshEpgTimer.clear();
    double now = core::RunLoop::main().clock()->wall();
    std::weak_ptr<ZVPlayerLists> weak = weak_from_this();
    for (auto& e : list) {
        if (!e) continue;
        auto start = zvplayerui::programmeTime(e->startTime.value_or(""));
        auto end = zvplayerui::programmeTime(e->endTime.value_or(""));
        // Both ends count as on the air. With now at 1000, a programme from 400 to 1600 is armed
        // for 600 seconds plus kEpgRefreshDelay, while one from 1600 to 2200 is passed over until
        // a later refresh.
        if (!start || !end || *start > now || now > *end) continue;
        auto timer = core::RunLoop::main().schedule(
            *end - now + ZViPhonePlayerViewController::kEpgRefreshDelay, false,
            [weak](core::Timer& t) {
                auto l = weak.lock();
                if (!l) return;
                auto* armed = std::any_cast<std::vector<ZVEpgPtr>>(&t.userInfo());
                if (armed) l->refreshEpg(*armed);
            },
            list);
        _arrRefreshEpgTimer.push_back(timer);
    }
}

void ZVPlayerLists::refreshEpg(const std::vector<ZVEpgPtr>& armed) {
    // Copied because `armed` points into the firing timer's user info, and armRefreshEpgTimers
    // drops its timers before it walks the list.
    std::vector<ZVEpgPtr> list = armed;
    auto s = screen();
    if (auto engine = s ? s->videoPlayer() : nullptr) {
        auto live = engine->playerLiveController;
        s->ZVPlayer_didGotTodayEpgList(*engine, list, live ? live->timeMoveTotal : 0.0);
    }
    // By now the ended programme lies in the past, so the one that follows it gets the timer.
    // After the last programme nothing matches and the chain stops by itself.
    armRefreshEpgTimers(list);
}

void ZVPlayerLists::getPlaybackTodayEpgList() {
    auto s = screen();
    auto engine = s ? s->videoPlayer() : nullptr;
    if (!engine || engine->typeMediaPlay() != ZVMediaType::catchUp) return;
    auto pb = engine->playerPlaybackController;
    if (!pb || !pb->curPlaybackEpg || !pb->curPlaybackEpg->startTime || !pb->curPlaybackChannel ||
        !pb->curPlaybackChannel->channelID)
        return;
    isLoadingEpgOrProgramList = true;
    if (isGateway(pb->curPlaybackChannel)) return s->gatewaySession().playbackEpgList();
    auto id = pb->curPlaybackChannel->channelID;
    auto start = *pb->curPlaybackEpg->startTime;
    // Kept from the time of the request, so the screen is told which programme the guide was
    // fetched for.
    auto inPlay = pb->curPlaybackEpg;
    fetchForThisMedia(
        [id, start] {
            // The guide covers the whole day on which the programme starts. A start time that
            // cannot be parsed leaves the list unset, which is applied as an empty guide and still
            // lowers the flag.
            std::optional<std::vector<ZVEpgPtr>> list;
            if (auto d = ZVTimeUtil::fullDateForTimeString(start))
                list = ZVLiveUtil::sharedSingleton().getEPGInfoList(id, ZVTimeUtil::getBeginOfTheDayWithDate(*d),
                                                                    ZVTimeUtil::getEndOfTheDayWithDate(*d));
            return list;
        },
        [inPlay](ZVPlayerLists& l, ZViPhonePlayerViewController& s, ZVVideoPlayer& engine,
                 const std::optional<std::vector<ZVEpgPtr>>& list) {
            l.arrPlackBackEpgList = list.value_or(std::vector<ZVEpgPtr>{});
            ZVHudNotify::sharedSingleton()->hideHudNotify();
            s.ZVPlayer_didGotTodayEpgList(engine, list.value_or(std::vector<ZVEpgPtr>{}), inPlay);
            l.isLoadingEpgOrProgramList = false;
        });
}

// Takes two steps when the programme details are unknown: getVodInfoInPlaying fetches and stores
// them, then asks for the similar titles itself. With details at hand the first fetch is skipped.
void ZVPlayerLists::getSimilarVodInfoList() {
    auto s = screen();
    auto engine = s ? s->videoPlayer() : nullptr;
    if (!engine || !engine->playerVodController) return;
    auto info = engine->playerVodController->curVodInfo;
    if (!info) return getVodInfoInPlaying();
    getSimilarVodItemList(info);
}

void ZVPlayerLists::getVodInfoInPlaying() {
    auto s = screen();
    auto engine = s ? s->videoPlayer() : nullptr;
    if (!engine || !engine->playerVodController) return;
    auto item = engine->playerVodController->curVodItem;
    // Without a programme identifier there is nothing to ask for.
    if (!item || !item->programID || item->programID->empty()) return;
    isLoadingEpgOrProgramList = true;
    std::string programId = *item->programID;
    fetchForThisMedia([programId] { return ZVVodUtil::sharedSingleton().getProgramInfo(programId, "", ""); },
                      [](ZVPlayerLists& l, ZViPhonePlayerViewController&, ZVVideoPlayer& engine, const auto& info) {
                          if (!info || !engine.playerVodController) {
                              l.isLoadingEpgOrProgramList = false;
                              return;
                          }
                          // Stored on the controller so that the next getSimilarVodInfoList goes
                          // straight to the list. The loading flag stays up through both fetches
                          // and is lowered by the second one.
                          engine.playerVodController->curVodInfo = info;
                          l.getSimilarVodItemList(info);
                      });
}

void ZVPlayerLists::getSimilarVodItemList(const ZVVodInfoPtr& vod) {
    if (!vod) return;
    isLoadingEpgOrProgramList = true;
    // Similar titles are those in the same column as the given programme, so only the column
    // identifier travels to the background queue.
    auto column = vod->columnID;
    fetchForThisMedia(
        [column] {
            return ZVVodUtil::sharedSingleton().getProgramInfoList(column, std::string(), 0, 20, std::string(),
                                                                   std::string(), 0, std::string(), 0);
        },
        [](ZVPlayerLists& l, ZViPhonePlayerViewController& s, ZVVideoPlayer& engine,
           const std::optional<std::vector<ZVVodInfoPtr>>& list) {
            l.arrVodList = list.value_or(std::vector<ZVVodInfoPtr>{});
            ZVHudNotify::sharedSingleton()->hideHudNotify();
            s.ZVPlayer_didGotSimilarVodList(engine, asAny(list));
            l.isLoadingEpgOrProgramList = false;
        });
}
