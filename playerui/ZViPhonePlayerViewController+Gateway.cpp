// The gateway roads of the panel's lists. Requests leave from global queues;
// answers are taken only when they name this screen as their controller and
// are applied on the main queue, the only place the gateway state changes.
#include <cmath>

#include "foundation/ZVHudNotify.h"
#include "foundation/ZVTimeUtil.h"
#include "platform/core/Dispatch.h"
#include "platform/ui/Theme.h"
#include "player/ZVGatewayText.h"
#include "playerui/ZViPhonePlayerViewController.h"
#include "playerui/ZVPlayerUiSupport.h"
#include "shell/ZVPreferenceUtil.h"
#include "vod/GWVodUserInfo.h"
#include "vod/ZVGWEpg.h"
#include "vod/ZVGWLiveUtil.h"
#include "vod/ZVGWVodUtil_A7.h"
#include "vod/ZVGWVodUtil_M1.h"

namespace {

// A missing preference reads as an empty string, so callers build their requests without a
// separate check.
std::string pref(const char* key) { return ZVPreferenceUtil::getGlobalKey(key).value_or(""); }

// "yyyy-MM-dd HH:mm:ss" with the blank written "%20", as the gateway takes it.
std::string gwQueryTime(double t) {
    // Only the first blank is replaced, which is enough because the format has one between date
    // and time. A string without a blank passes through unchanged.
    std::string s = ZVTimeUtil::getDateFormateyyyyMMddHHmmss(t);
    auto blank = s.find(' ');
    if (blank != std::string::npos) s.replace(blank, 1, "%20");
    return s;
}

// The token is compared by identity: two shared pointers match when they point at the same int,
// whatever its value. A missing "controller" entry, or one holding another type such as a pull's
// channel id string, gives false.
bool isTokenOf(const core::UserInfo& info, const std::shared_ptr<int>& token) {
    auto it = info.find("controller");
    if (it == info.end()) return false;
    auto* t = std::any_cast<std::shared_ptr<int>>(&it->second);
    return t && *t == token;
}

}  // namespace

// ---- builders ----------------------------------------------------------------------------------

std::string ZViPhonePlayerViewController::gwProgramsUrl(const std::string& base, const std::string& client,
                                                        const std::string& account, const std::string& customerGroup,
                                                        const std::string& channelId, double start, double end) {
    // The four identifying values are escaped here. The base goes in as it stands, and the two
    // times already carry their "%20" from gwQueryTime, so they are not escaped again.
    const auto esc = zvgwtext::queryValue;
    return base + "/GetPrograms?client=" + esc(client) + "&account=" + esc(account) + "&CustomerGroup=" +
           esc(customerGroup) + "&channelIds=" + esc(channelId) + "&startDateTime=" + gwQueryTime(start) +
           "&endDateTime=" + gwQueryTime(end);
}

// The day is an offset from today: 0 is today and -1 is yesterday. The channel may be null and is
// handed on as such.
std::string ZViPhonePlayerViewController::gwScheduleBody(int64_t day, const ZVLiveInfoPtr& channel) {
    // One builder serves the engine's guide and this screen's day lists.
    return ZVVideoPlayer::gatewayScheduleBody(channel.get(), ZVTimeUtil::getBeginOfDay(day), ZVTimeUtil::getEndOfDay(day));
}

// Order is kept, and null entries or entries with an unreadable start or end are dropped. The
// bounds are strict, so a programme from 23:30 to 00:30 is in both days, while one ending exactly
// when the day begins is not in that day.
std::vector<ZVEpgPtr> ZViPhonePlayerViewController::programmesOfDay(const std::vector<ZVEpgPtr>& list, int64_t day) {
    // A programme belongs to every day it overlaps, so one across midnight is in both.
    double from = ZVTimeUtil::getBeginOfDay(day), to = ZVTimeUtil::getEndOfDay(day) + 1;
    std::vector<ZVEpgPtr> out;
    for (const auto& e : list) {
        if (!e) continue;
        auto start = zvplayerui::programmeTime(e->startTime.value_or(""));
        auto end = zvplayerui::programmeTime(e->endTime.value_or(""));
        if (start && end && *start < to && *end > from) out.push_back(e);
    }
    return out;
}

// ---- where the panel's loaders hand over -------------------------------------------------------

void ZViPhonePlayerViewController::gatewayTodayEpgList() {
    // Without a live controller or a current channel this falls through to the schedule request.
    auto live = _videoPlayer ? _videoPlayer->playerLiveController : nullptr;
    auto channel = live && live->curLiveInfoWithCurEpg ? live->curLiveInfoWithCurEpg->liveInfo : nullptr;
    if (channel && channel->isTVAnyTime) gwGetPrograms(0);
    else getEpgFromGW(0);
}

void ZViPhonePlayerViewController::gatewayPlaybackEpgList() {
    auto pb = _videoPlayer ? _videoPlayer->playerPlaybackController : nullptr;
    if (!pb || !pb->curPlaybackEpg) return;
    double start = ZVTimeUtil::fullDateForTimeString(pb->curPlaybackEpg->startTime.value_or("")).value_or(0);
    // Truncation is toward zero, in steps of 86400 seconds from now: a start 30 hours ago is -1.25
    // and gives -1, and one less than 24 hours away gives 0.
    auto day = static_cast<int64_t>(std::trunc((start - core::RunLoop::main().clock()->wall()) / 86400));
    if (pb->curPlaybackChannel && pb->curPlaybackChannel->isTVAnyTime) gwGetPrograms(day);
    else getEpgFromGW(day);
}

// ---- the programme list -------------------------------------------------------------------------

void ZViPhonePlayerViewController::gwGetPrograms(int64_t day) {
    // One programme load runs at a time. A call made while the flag is up is dropped whole, so the
    // remembered day below stays that of the running load.
    if (isGetingTVAnyTimeEpgFromA7 || !_videoPlayer) return;
    isGetingTVAnyTimeEpgFromA7 = true;
    // The answers do not carry the day back, so both answer handlers read it from here.
    gwCurPlayingPlackBackDayBetToday = day;
    ZVMediaType type = _videoPlayer->typeMediaPlay();
    // Once a week's programmes are held, a day is cut from them without asking for programmes
    // again; only the schedule is requested.
    if (!gwTVAnyTimeEpg.empty()) {
        auto found = programmesOfDay(gwTVAnyTimeEpg, day);
        if (!found.empty()) {
            if (type == ZVMediaType::catchUp) arrPlackBackEpgList = found;
            if (type == ZVMediaType::live) {
                arrEpgList = found;
                ZVHudNotify::sharedSingleton()->hideHudNotify();
            }
            // Today's part is kept for gwDidGotEpgInfo, which puts it in front of the schedule.
            // For another day it is emptied, so it cannot leak into a later list.
            gwTodayFromPrograms_ = day == 0 ? found : std::vector<ZVEpgPtr>{};
            isLoadingEpgOrProgramList = false;
        } else {
            // Nothing held covers the day. The loading flag stays as it is here and is settled
            // when the schedule request ends.
            gwTodayFromPrograms_.clear();
        }
        getEpgFromGW(day);
        isGetingTVAnyTimeEpgFromA7 = false;
        return;
    }
    // A catch-up channel is taken first; otherwise the live channel is used, also when catch-up
    // has no current channel. With neither, the id stays empty.
    std::string channelId;
    if (type == ZVMediaType::catchUp && _videoPlayer->playerPlaybackController && _videoPlayer->playerPlaybackController->curPlaybackChannel)
        channelId = _videoPlayer->playerPlaybackController->curPlaybackChannel->channelID.value_or("");
    else if (_videoPlayer->playerLiveController && _videoPlayer->playerLiveController->curLiveInfoWithCurEpg)
        channelId = _videoPlayer->playerLiveController->curLiveInfoWithCurEpg->liveInfo->channelID.value_or("");
    // The queued work holds the screen weakly, so a request under way does not keep a closed
    // screen alive. The token travels with it to mark the answer as this screen's.
    std::weak_ptr<ZViPhonePlayerViewController> weak = self();
    auto token = gatewayToken_;
    core::dispatch::global().async([weak, token, day, channelId] {
        // The account lookup runs on a global queue, and its result hops back to the main queue,
        // where the flags and the answer counter may be touched.
        auto user = std::make_shared<ZVGWVodUtil_M1>()->syncPostVodInfoFromM3();
        std::string account = user ? user->account : "", group = user ? user->customerGroup.value_or("") : "";
        core::dispatch::main().async([weak, token, day, channelId, account, group] {
            auto s = weak.lock();
            if (!s) return;
            // Without an account no request leaves, so no answer would ever lower the flags; they
            // are lowered here.
            if (account.empty()) {
                s->isGetingTVAnyTimeEpgFromA7 = false;
                s->isLoadingEpgOrProgramList = false;
                return;
            }
            double now = core::RunLoop::main().clock()->wall();
            std::string base = pref("gw_vod_a7_server_url"), client = pref("gw_client_id");
            // The span is the last seven days, 7 x 86400 = 604800 seconds, up to now. The day
            // asked for is cut from it when the answer arrives.
            std::string week = gwProgramsUrl(base, client, account, group, channelId, now - 604800, now);
            // For today a second request asks with start and end both at now. Its answer is the
            // one marked as timeshift.
            std::string shift = day == 0 ? gwProgramsUrl(base, client, account, group, channelId, now, now) : "";
            // The count is taken before the requests leave, so that the closing step can tell
            // whether an answer arrived in between.
            uint64_t answered = s->gwProgramAnswers_;
            core::dispatch::global().async([weak, token, week, shift, answered] {
                std::make_shared<ZVGWVodUtil_A7>()->gwSendHttpGetRequest(week, token);
                if (!shift.empty()) std::make_shared<ZVGWVodUtil_A7>()->gwGetTimeshiftEpg(shift, token);
                // The clients post their answers to the main queue before they return.
                core::dispatch::main().async([weak, answered] {
                    auto s = weak.lock();
                    // This covers requests that ended without an answer. If the count was 4 and is
                    // still 4, nothing came and the flags must be lowered here. If it is 5, the
                    // handler has already dealt with them, and they may by now belong to a newer
                    // load.
                    if (!s || s->gwProgramAnswers_ != answered) return;
                    s->isGetingTVAnyTimeEpgFromA7 = false;
                    s->isLoadingEpgOrProgramList = false;
                });
            });
        });
    });
}

// The type of "controller" decides the road: a string is the channel id given by
// gwPullResponseGetPrograms, a token is the one sent by gwGetPrograms. Without the entry the note
// is ignored.
void ZViPhonePlayerViewController::gwDidGotTVAnyTimePrograms(const core::Notification& note) {
    auto it = note.userInfo.find("controller");
    if (it == note.userInfo.end()) return;
    const auto* list = core::infoGet<std::vector<ZVGWEpgPtr>>(note.userInfo, "arrGWChannelPrograms");
    std::vector<ZVGWEpgPtr> programmes = list ? *list : std::vector<ZVGWEpgPtr>{};
    if (auto* pullChannel = std::any_cast<std::string>(&it->second)) {
        // The answer of a pull: play the catch-up programme on air at the pulled moment.
        isGetingTVAnyTimeEpgFromA7 = false;
        auto live = _gwPullResponseLiveWithCurEpg;
        // The answer must match the pull stored last. One for a channel that has since been
        // replaced by another pull is dropped.
        if (!_videoPlayer || !live || !_gwPullResponseAbsDate || live->liveInfo->channelID != *pullChannel) return;
        for (const auto& p : programmes) {
            auto start = ZVTimeUtil::fullDateForTimeString(p->startTime.value_or(""));
            auto end = ZVTimeUtil::fullDateForTimeString(p->endTime.value_or(""));
            // Both ends are inclusive and the first match wins. At 20:00 sharp, a programme from
            // 19:00 to 20:00 is chosen over the one from 20:00 to 21:00 if it is listed first.
            if (start && end && *start <= *_gwPullResponseAbsDate && *end >= *_gwPullResponseAbsDate) {
                _videoPlayer->resetPlayerWithPlaybackPullScreenInfo(live->liveInfo, p, *_gwPullResponseAbsDate);
                break;
            }
        }
        return;
    }
    if (!isTokenOf(note.userInfo, gatewayToken_)) return;
    // Counted before the early returns below, so that the closing step of gwGetPrograms sees the
    // answer even when it cannot be used.
    ++gwProgramAnswers_;
    isGetingTVAnyTimeEpgFromA7 = false;
    if (!_videoPlayer) return;
    // The presence of the key is what counts; its value is not read.
    if (note.userInfo.count("isTimeshift")) {
        if (programmes.empty() || !_videoPlayer->playerLiveController) return;
        // One programme from the first one's start to the last one's end; the
        // list's own objects are left as the gateway client made them.
        auto joined = std::make_shared<ZVGWEpg>(*programmes.back());
        // The copy keeps the last programme's end and other fields and takes the first one's
        // start: 18:00-19:00 and 19:00-20:00 become 18:00-20:00. This relies on the list being in
        // time order.
        joined->startTime = programmes.front()->startTime;
        _videoPlayer->playerLiveController->arrTimeshiftEpg = {joined};
        return;
    }
    // The whole answer replaces the held week. An empty answer leaves it empty, so the next
    // gwGetPrograms asks the gateway again.
    gwTVAnyTimeEpg.assign(programmes.begin(), programmes.end());
    int64_t day = gwCurPlayingPlackBackDayBetToday;
    ZVMediaType type = _videoPlayer->typeMediaPlay();
    std::weak_ptr<ZViPhonePlayerViewController> weak = self();
    // The worker gets its own copy of the list, so the member stays confined to the main queue.
    auto cache = gwTVAnyTimeEpg;
    // The key names what is playing now. It is compared again before the result is applied.
    std::string key = mediaKey();
    // The day's part is worked out off the main queue and applied on it.
    core::dispatch::global().async([weak, cache, day, type, key] {
        auto found = programmesOfDay(cache, day);
        core::dispatch::main().async([weak, found, day, type, key] {
            auto s = weak.lock();
            // If the player moved to other media while the day was being cut, the result would
            // land in the wrong list, so it is dropped.
            if (!s || !s->_videoPlayer || s->mediaKey() != key) return;
            if (found.empty()) {
                // With no programme for the day, the schedule alone fills the list, and an older
                // part of today must not be put in front of it.
                s->gwTodayFromPrograms_.clear();
                return s->getEpgFromGW(day);
            }
            auto& engine = *s->_videoPlayer;
            if (type == ZVMediaType::catchUp) {
                s->arrPlackBackEpgList = found;
                ZVHudNotify::sharedSingleton()->hideHudNotify();
                auto pb = engine.playerPlaybackController;
                // Catch-up hands over the current programme, whereas live hands over its time
                // offset; the last argument picks the overload.
                s->ZVPlayer_didGotTodayEpgList(engine, found, pb ? pb->curPlaybackEpg : nullptr);
                s->isLoadingEpgOrProgramList = false;
            } else if (type == ZVMediaType::live) {
                s->arrEpgList = found;
                // For another day the programmes are the finished list, so the panel is told and
                // loading ends. For today the list is only half complete: the hint and the loading
                // flag wait for the schedule answer.
                if (day != 0) {
                    ZVHudNotify::sharedSingleton()->hideHudNotify();
                    auto live = engine.playerLiveController;
                    s->ZVPlayer_didGotTodayEpgList(engine, found, live ? live->timeMoveTotal : 0.0);
                    if (live) live->arrPlayEpg = found;
                    s->isLoadingEpgOrProgramList = false;
                }
            }
            s->gwTodayFromPrograms_ = day == 0 ? found : std::vector<ZVEpgPtr>{};
            // Today's programmes to come are the schedule's.
            if (day == 0) s->getEpgFromGW(0);
        });
    });
}

// ---- the schedule ---------------------------------------------------------------------------------

void ZViPhonePlayerViewController::getEpgFromGW(int64_t day) {
    // Builds the request from the player's state on the calling queue, then posts it from a global
    // queue. The channel stays null when the controller for the current media type has none.
    if (!_videoPlayer) return;
    ZVLiveInfoPtr channel;
    ZVMediaType type = _videoPlayer->typeMediaPlay();
    if (type == ZVMediaType::live && _videoPlayer->playerLiveController && _videoPlayer->playerLiveController->curLiveInfoWithCurEpg)
        channel = _videoPlayer->playerLiveController->curLiveInfoWithCurEpg->liveInfo;
    if (type == ZVMediaType::catchUp && _videoPlayer->playerPlaybackController)
        channel = _videoPlayer->playerPlaybackController->curPlaybackChannel;
    std::string body = gwScheduleBody(day, channel);
    std::string url = pref("gw_epg_server_url");
    auto token = gatewayToken_;
    std::weak_ptr<ZViPhonePlayerViewController> weak = self();
    // Same guard as in gwGetPrograms: an unchanged count after the post means no answer came, and
    // the loading flag is lowered here.
    uint64_t answered = gwScheduleAnswers_;
    core::dispatch::global().async([weak, token, url, body, day, answered] {
        std::make_shared<ZVGWLiveUtil>()->postGWLiveXml(url, body, static_cast<long long>(day), token);
        core::dispatch::main().async([weak, answered] {
            auto s = weak.lock();
            if (!s || s->gwScheduleAnswers_ != answered) return;
            s->isLoadingEpgOrProgramList = false;
        });
    });
}

void ZViPhonePlayerViewController::gwDidGotEpgInfo(const core::Notification& note) {
    if (!isTokenOf(note.userInfo, gatewayToken_)) return;
    // Counted before the player is checked, so the closing step in getEpgFromGW leaves an answered
    // request alone.
    ++gwScheduleAnswers_;
    if (!_videoPlayer) return;
    const auto* got = core::infoGet<std::vector<ZVEpgPtr>>(note.userInfo, "arrEpg");
    std::vector<ZVEpgPtr> schedule = got ? *got : std::vector<ZVEpgPtr>{};
    int64_t day = gwCurPlayingPlackBackDayBetToday;
    ZVMediaType type = _videoPlayer->typeMediaPlay();
    auto live = _videoPlayer->playerLiveController;
    auto pb = _videoPlayer->playerPlaybackController;
    std::vector<ZVEpgPtr> list = schedule;
    if (day == 0) {
        // The channel is looked up by the current media type, live or catch-up, to see whether its
        // past programmes come from the programme list.
        bool anyTime = (type == ZVMediaType::live && live && live->curLiveInfoWithCurEpg && live->curLiveInfoWithCurEpg->liveInfo->isTVAnyTime) ||
                       (type == ZVMediaType::catchUp && pb && pb->curPlaybackChannel && pb->curPlaybackChannel->isTVAnyTime);
        std::vector<ZVEpgPtr> toCome;
        double now = core::RunLoop::main().clock()->wall();
        for (auto& e : schedule) {
            auto start = zvplayerui::programmeTime(e ? e->startTime.value_or("") : "");
            // Programmes already begun come from the programme list, so their schedule entries
            // would be duplicates. At 20:10 an entry from 20:00 is skipped and one from 20:30 is
            // kept. An entry with an unreadable start is kept too.
            if (anyTime && start && *start <= now) continue;
            toCome.push_back(e);
        }
        // The programme list's part of today, then the schedule: a repeated
        // load gives the same list, never one appended twice.
        list = gwTodayFromPrograms_;
        list.insert(list.end(), toCome.begin(), toCome.end());
    }
    ZVHudNotify::sharedSingleton()->hideHudNotify();
    if (type == ZVMediaType::catchUp) {
        arrPlackBackEpgList = list;
        ZVPlayer_didGotTodayEpgList(*_videoPlayer, list, pb ? pb->curPlaybackEpg : nullptr);
    } else if (type == ZVMediaType::live) {
        arrEpgList = list;
        ZVPlayer_didGotTodayEpgList(*_videoPlayer, list, live ? live->timeMoveTotal : 0.0);
        // The live controller gets the same list as the panel, so both work on the same
        // programmes.
        if (live) live->arrPlayEpg = arrEpgList;
    }
    isLoadingEpgOrProgramList = false;
}

// ---- similar VOD and pull answers -----------------------------------------------------------------

void ZViPhonePlayerViewController::gwDidGotVodAssoicated(const core::Notification& note) {
    if (!isTokenOf(note.userInfo, gatewayToken_) || !_videoPlayer) return;
    const auto* list = core::infoGet<GWVodList>(note.userInfo, "arrGWVodInfo");
    // An empty answer leaves the present list in place, and the panel is not told.
    if (!list || list->empty()) return;
    arrVodList = zvgw::programsOf(*list);
    // The panel's callback takes untyped items, so each entry is wrapped in std::any.
    std::vector<std::any> items(arrVodList.begin(), arrVodList.end());
    ZVPlayer_didGotSimilarVodList(*_videoPlayer, items);
}

void ZViPhonePlayerViewController::gwResetPlayerWithPlaybackPullScreenNotification(const core::Notification& note) {
    const auto* result = core::infoGet<std::string>(note.userInfo, "result");
    if (!result || *result != "YES") return;
    long long type = 0;
    // The type may arrive as a string, a long long or an int. Text that is not a number becomes 0
    // and is refused by the next check.
    if (const auto* t = core::infoGet<std::string>(note.userInfo, "type")) type = std::atoll(t->c_str());
    else if (const auto* n = core::infoGet<long long>(note.userInfo, "type")) type = *n;
    else if (const auto* i = core::infoGet<int>(note.userInfo, "type")) type = *i;
    if (type != 5 && type != 3) return;
    ZVHudNotify::sharedSingleton()->showStrMesgInTimes(ui::localized("拉屏成功"), 1.0);
    const auto* live = core::infoGet<ZVLiveInfoWithCurrentEpgPtr>(note.userInfo, "live");
    const auto* at = core::infoGet<std::string>(note.userInfo, "absoluteTime");
    // Both values are stored before the request leaves, because the answer handler reads them to
    // find the programme. A missing or unreadable time leaves the date empty, and the answer is
    // then dropped.
    _gwPullResponseLiveWithCurEpg = live ? *live : nullptr;
    _gwPullResponseAbsDate = at ? ZVTimeUtil::fullDateForTimeString(*at) : std::nullopt;
    if (_gwPullResponseLiveWithCurEpg)
        gwPullResponseGetPrograms(_gwPullResponseLiveWithCurEpg->liveInfo->channelID.value_or(""), type == 5);
}

// Captures no screen at all. The channel id is sent in the place of the token, which leads the
// answer into the pull branch of gwDidGotTVAnyTimePrograms.
void ZViPhonePlayerViewController::gwPullResponseGetPrograms(const std::string& channelId, bool isTimeshift) {
    core::dispatch::global().async([channelId, isTimeshift] {
        auto user = std::make_shared<ZVGWVodUtil_M1>()->syncPostVodInfoFromM3();
        // Without an account the pull ends here; this road raises no flag, so there is nothing to
        // lower.
        if (!user || user->account.empty()) return;
        std::string account = user->account, group = user->customerGroup.value_or("");
        core::dispatch::main().async([channelId, isTimeshift, account, group] {
            // A timeshift pull, type 5, asks with start and end both at now. The other accepted
            // type, 3, asks for the last seven days, since its moment may lie anywhere in them.
            double now = core::RunLoop::main().clock()->wall();
            std::string url = gwProgramsUrl(pref("gw_vod_a7_server_url"), pref("gw_client_id"), account, group,
                                            channelId, isTimeshift ? now : now - 604800, now);
            core::dispatch::global().async(
                [url, channelId] { std::make_shared<ZVGWVodUtil_A7>()->gwSendHttpGetRequest(url, channelId); });
        });
    });
}

// ---- the four observers -------------------------------------------------------------------------------

void ZViPhonePlayerViewController::gatewayAnswer(const std::string& name, const core::Notification& note) {
    // Routes a note to its handler by name, on the caller's queue. A name that matches none of the
    // four is ignored.
    if (name == kGwLiveChannelPrograms) return gwDidGotTVAnyTimePrograms(note);
    if (name == kGwDidGotEpgInfo) return gwDidGotEpgInfo(note);
    if (name == kGwVodAssociated) return gwDidGotVodAssoicated(note);
    if (name == kGwPlaybackPullResponse) return gwResetPlayerWithPlaybackPullScreenNotification(note);
}
