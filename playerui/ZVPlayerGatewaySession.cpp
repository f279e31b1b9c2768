/*
 * Loads programme lists, schedules and similar titles from the gateway for one player screen and
 * passes them to the screen's lists and its engine. Requests run on the global queue; their
 * results come back as notifications, which answer() hands to a handler by name. A token given to
 * the clients returns under "controller" and shows that an answer belongs to this session, while a
 * pull request uses the channel ID there instead. For a channel with isTVAnyTime the programme
 * list is loaded first and the schedule after it, and gwDidGotEpgInfo joins the two for today.
 */
#include "playerui/ZVPlayerGatewaySession.h"

#include <cmath>

#include "foundation/ZVHudNotify.h"
#include "foundation/ZVTimeUtil.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Text.h"
#include "platform/ui/Theme.h"
#include "player/ZVGatewayText.h"
#include "playerui/ZVPlayerLists.h"
#include "playerui/ZVPlayerUiSupport.h"
#include "playerui/ZViPhonePlayerViewController.h"
#include "shell/ZVPreferenceUtil.h"
#include "vod/GWVodUserInfo.h"
#include "vod/ZVGWEpg.h"
#include "vod/ZVGWLiveUtil.h"
#include "vod/ZVGWVodUtil_A7.h"
#include "vod/ZVGWVodUtil_M1.h"

namespace {

// A preference that is not set reads as "", so the builders below still produce a request, with
// that value empty.
std::string pref(const char* key) { return ZVPreferenceUtil::getGlobalKey(key).value_or(""); }

// "yyyy-MM-dd HH:mm:ss" with the blank written "%20", as the gateway takes it.
std::string gwQueryTime(double t) {
    // Replacing the first blank is enough, as this format has just one. The colons go out as they
    // are.
    std::string s = ZVTimeUtil::getDateFormateyyyyMMddHHmmss(t);
    auto blank = s.find(' ');
    if (blank != std::string::npos) s.replace(blank, 1, "%20");
    return s;
}

// Compares the address, not the number, so two sessions stay distinct even if their tokens hold
// equal values. The pointer form of any_cast gives null on another type, so a pull answer, which
// has a string here, simply yields false.
bool isTokenOf(const core::UserInfo& info, const std::shared_ptr<int>& token) {
    auto it = info.find("controller");
    if (it == info.end()) return false;
    auto* t = std::any_cast<std::shared_ptr<int>>(&it->second);
    return t && *t == token;
}

}  // namespace

ZVPlayerGatewaySession::ZVPlayerGatewaySession(std::weak_ptr<ZViPhonePlayerViewController> screen)
    : screen_(std::move(screen)) {}

// Does nothing once the screen is gone, so late tasks may call it freely.
void ZVPlayerGatewaySession::loadingEnded() const {
    if (auto s = screen()) s->lists().setLoading(false);
}

// Dropping the cached week makes the next gwGetPrograms ask the gateway again. Dropping the pulled
// channel makes a pull answer that arrives later do nothing.
void ZVPlayerGatewaySession::clear() {
    gwTVAnyTimeEpg.clear();
    _gwPullResponseLiveWithCurEpg.reset();
}

// ---- builders ----------------------------------------------------------------------------------

std::string ZVPlayerGatewaySession::gwProgramsUrl(const std::string& base, const std::string& client,
                                                  const std::string& account, const std::string& customerGroup,
                                                  const std::string& channelId, double start, double end) {
    // The base is already a URL and is not escaped; the values are, so that a character such as &
    // cannot start another parameter. An equal start and end asks for a single moment, as the
    // time-shift request does.
    const auto esc = zvgwtext::queryValue;
    return base + "/GetPrograms?client=" + esc(client) + "&account=" + esc(account) +
           "&CustomerGroup=" + esc(customerGroup) + "&channelIds=" + esc(channelId) +
           "&startDateTime=" + gwQueryTime(start) + "&endDateTime=" + gwQueryTime(end);
}

// day counts from today: 0 is today, -1 yesterday. The channel may be null, since getEpgFromGW
// passes on whatever it found.
std::string ZVPlayerGatewaySession::gwScheduleBody(int64_t day, const ZVLiveInfoPtr& channel) {
    // One builder serves the engine's guide and this screen's day lists.
    return ZVVideoPlayer::gatewayScheduleBody(channel.get(), ZVTimeUtil::getBeginOfDay(day),
                                              ZVTimeUtil::getEndOfDay(day));
}

std::vector<ZVEpgPtr> ZVPlayerGatewaySession::programmesOfDay(const std::vector<ZVEpgPtr>& list, int64_t day) {
    // A programme belongs to every day it overlaps, so one across midnight is in both.
    double from = ZVTimeUtil::getBeginOfDay(day), to = ZVTimeUtil::getEndOfDay(day) + 1;
    // The second added to the day's end makes it an exclusive bound. With both comparisons strict,
    // a programme from 23:00 to midnight belongs to the first day alone, while one from 23:30 to
    // 00:30 is in both.
    std::vector<ZVEpgPtr> out;
    for (const auto& e : list) {
        // Null entries, and those whose start or end cannot be read, are left out.
        if (!e) continue;
        auto start = zvplayerui::programmeTime(e->startTime.value_or(""));
        auto end = zvplayerui::programmeTime(e->endTime.value_or(""));
        if (start && end && *start<to&& * end> from) out.push_back(e);
    }
    return out;
}

// ---- where the panel's loaders hand over -------------------------------------------------------

void ZVPlayerGatewaySession::todayEpgList() {
    // With isTVAnyTime the programme list is loaded, and that path asks for the schedule itself
    // later on. Otherwise, also when no channel is known, the schedule is asked for directly.
    auto s = screen();
    auto _videoPlayer = s ? s->videoPlayer() : nullptr;
    auto live = _videoPlayer ? _videoPlayer->playerLiveController : nullptr;
    auto channel = live && live->curLiveInfoWithCurEpg ? live->curLiveInfoWithCurEpg->liveInfo : nullptr;
    if (channel && channel->isTVAnyTime) gwGetPrograms(0);
    else getEpgFromGW(0);
}

void ZVPlayerGatewaySession::playbackEpgList() {
    auto s = screen();
    auto _videoPlayer = s ? s->videoPlayer() : nullptr;
    auto pb = _videoPlayer ? _videoPlayer->playerPlaybackController : nullptr;
    if (!pb || !pb->curPlaybackEpg) return;
    double start = ZVTimeUtil::fullDateForTimeString(pb->curPlaybackEpg->startTime.value_or("")).value_or(0);
    // The cast keeps the full 24-hour spans: a programme that began 30 hours ago gives -1.25 and
    // so day -1.
    auto day = static_cast<int64_t>(std::trunc((start - core::RunLoop::main().clock()->wall()) / 86400));
    if (pb->curPlaybackChannel && pb->curPlaybackChannel->isTVAnyTime) gwGetPrograms(day);
    else getEpgFromGW(day);
}

// ---- the programme list -------------------------------------------------------------------------

void ZVPlayerGatewaySession::gwGetPrograms(int64_t day) {
    auto screen = this->screen();
    auto _videoPlayer = screen ? screen->videoPlayer() : nullptr;
    // One load at a time: a call made while another is under way is dropped, and its day is not
    // remembered.
    if (isGetingTVAnyTimeEpgFromA7 || !_videoPlayer) return;
    ZVPlayerLists& lists = screen->lists();
    // From here on each way out has to clear this flag again, or no later load would start. That
    // happens in the cached branch, without an account, on an answer, and in the check for a
    // missing answer.
    isGetingTVAnyTimeEpgFromA7 = true;
    // Kept in a member because both answer handlers read the day from here and not from the
    // notification.
    gwCurPlayingPlackBackDayBetToday = day;
    ZVMediaType type = _videoPlayer->typeMediaPlay();
    // The week is already in memory, so the day is cut from it without a request. The schedule is
    // still asked for in either case, as it holds what is to come.
    if (!gwTVAnyTimeEpg.empty()) {
        auto found = programmesOfDay(gwTVAnyTimeEpg, day);
        if (!found.empty()) {
            lists.keepGuide(type, found);
            if (type == ZVMediaType::live) ZVHudNotify::sharedSingleton()->hideHudNotify();
            // Kept for today alone, since gwDidGotEpgInfo puts this list in front of today's
            // schedule.
            gwTodayFromPrograms_ = day == 0 ? found : std::vector<ZVEpgPtr>{};
            lists.setLoading(false);
        } else {
            // Without this, programmes kept from an earlier load would be joined to the next
            // schedule.
            gwTodayFromPrograms_.clear();
        }
        getEpgFromGW(day);
        isGetingTVAnyTimeEpgFromA7 = false;
        return;
    }
    // In catch-up the playback channel counts. If there is none, or in another mode, the live
    // channel is used, and the ID stays empty when that is missing too.
    std::string channelId;
    if (type == ZVMediaType::catchUp && _videoPlayer->playerPlaybackController &&
        _videoPlayer->playerPlaybackController->curPlaybackChannel)
        channelId = _videoPlayer->playerPlaybackController->curPlaybackChannel->channelID.value_or("");
    else if (_videoPlayer->playerLiveController && _videoPlayer->playerLiveController->curLiveInfoWithCurEpg)
        channelId = _videoPlayer->playerLiveController->curLiveInfoWithCurEpg->liveInfo->channelID.value_or("");
    std::weak_ptr<ZVPlayerGatewaySession> weak = weak_from_this();
    auto token = gatewayToken_;
    // Three hops: the account is fetched off the main queue because that call blocks, the
    // session's state and the preferences are read on the main queue, and the requests go off it
    // again. The session is held weakly, so it may end in between.
    core::dispatch::global().async([weak, token, day, channelId] {
        auto user = std::make_shared<ZVGWVodUtil_M1>()->syncPostVodInfoFromM3();
        std::string account = user ? user->account : "", group = user ? user->customerGroup.value_or("") : "";
        core::dispatch::main().async([weak, token, day, channelId, account, group] {
            auto s = weak.lock();
            if (!s) return;
            // Without an account no request is sent, so no answer will clear the flag or the
            // loading state; both are done here.
            if (account.empty()) {
                s->isGetingTVAnyTimeEpgFromA7 = false;
                s->loadingEnded();
                return;
            }
            double now = core::RunLoop::main().clock()->wall();
            std::string base = pref("gw_vod_a7_server_url"), client = pref("gw_client_id");
            // 604800 s are seven days, so one answer covers every past day of the week up to now
            // and later calls can use the cache.
            std::string week = gwProgramsUrl(base, client, account, group, channelId, now - 604800, now);
            // Asked for today only, with now as both start and end.
            std::string shift = day == 0 ? gwProgramsUrl(base, client, account, group, channelId, now, now) : "";
            // Read on the main queue before anything is sent. If the count is still the same once
            // the requests have returned, no answer arrived.
            uint64_t answered = s->gwProgramAnswers_;
            core::dispatch::global().async([weak, token, week, shift, answered] {
                std::make_shared<ZVGWVodUtil_A7>()->gwSendHttpGetRequest(week, token);
                if (!shift.empty()) std::make_shared<ZVGWVodUtil_A7>()->gwGetTimeshiftEpg(shift, token);
                // The clients post their answers to the main queue before they return.
                core::dispatch::main().async([weak, answered] {
                    auto s = weak.lock();
                    // An answer has already cleared the flag and carried on with the load, so
                    // there is nothing left to do. Otherwise the load failed and ends here, which
                    // allows the next one.
                    if (!s || s->gwProgramAnswers_ != answered) return;
                    s->isGetingTVAnyTimeEpgFromA7 = false;
                    s->loadingEnded();
                });
            });
        });
    });
}

// Serves two kinds of answer, told apart by the type under "controller": a string is the channel
// ID of a pull, a token belongs to gwGetPrograms. A missing list counts as an empty one and still
// ends the load.
void ZVPlayerGatewaySession::gwDidGotTVAnyTimePrograms(const core::Notification& note) {
    auto screen = this->screen();
    auto _videoPlayer = screen ? screen->videoPlayer() : nullptr;
    auto it = note.userInfo.find("controller");
    if (it == note.userInfo.end()) return;
    const auto* list = core::infoGet<std::vector<ZVGWEpgPtr>>(note.userInfo, "arrGWChannelPrograms");
    std::vector<ZVGWEpgPtr> programmes = list ? *list : std::vector<ZVGWEpgPtr>{};
    if (auto* pullChannel = std::any_cast<std::string>(&it->second)) {
        // The answer of a pull: play the catch-up programme on air at the pulled moment.
        isGetingTVAnyTimeEpgFromA7 = false;
        auto live = _gwPullResponseLiveWithCurEpg;
        // The answer is used only while a pull with a known moment is stored and its channel is
        // the one answered for. A channel without an ID never matches.
        if (!_videoPlayer || !live || !_gwPullResponseAbsDate || live->liveInfo->channelID != *pullChannel) return;
        for (const auto& p : programmes) {
            auto start = ZVTimeUtil::fullDateForTimeString(p->startTime.value_or(""));
            auto end = ZVTimeUtil::fullDateForTimeString(p->endTime.value_or(""));
            // Both ends count. If the pulled moment is 20:00 and one programme ends just as the
            // next begins, both fit, and the break leaves it at the one listed first.
            if (start && end && *start <= *_gwPullResponseAbsDate && *end >= *_gwPullResponseAbsDate) {
                _videoPlayer->resetPlayerWithPlaybackPullScreenInfo(live->liveInfo, p, *_gwPullResponseAbsDate);
                break;
            }
        }
        return;
    }
    if (!isTokenOf(note.userInfo, gatewayToken_)) return;
    // Raised even when the player is gone or the list is empty, because the check in gwGetPrograms
    // asks whether an answer came, not what it held.
    ++gwProgramAnswers_;
    isGetingTVAnyTimeEpgFromA7 = false;
    if (!_videoPlayer) return;
    // The presence of the key is enough; its value is not read.
    if (note.userInfo.count("isTimeshift")) {
        if (programmes.empty() || !_videoPlayer->playerLiveController) return;
        // One programme from the first one's start to the last one's end; the
        // list's own objects are left as the gateway client made them.
        auto joined = std::make_shared<ZVGWEpg>(*programmes.back());
        // First and last are taken by position, so the list has to be in time order: 19:00–20:00
        // and 20:00–21:00 become 19:00–21:00.
        joined->startTime = programmes.front()->startTime;
        _videoPlayer->playerLiveController->arrTimeshiftEpg = {joined};
        return;
    }
    gwTVAnyTimeEpg.assign(programmes.begin(), programmes.end());
    int64_t day = gwCurPlayingPlackBackDayBetToday;
    ZVMediaType type = _videoPlayer->typeMediaPlay();
    std::weak_ptr<ZVPlayerGatewaySession> weak = weak_from_this();
    // A copy, because the task below reads it off the main queue while clear() or another answer
    // may change the member.
    auto cache = gwTVAnyTimeEpg;
    std::string key = screen->mediaKey();
    // The day's part is worked out off the main queue and applied on it.
    core::dispatch::global().async([weak, cache, day, type, key] {
        auto found = programmesOfDay(cache, day);
        core::dispatch::main().async([weak, found, day, type, key] {
            auto g = weak.lock();
            auto s = g ? g->screen() : nullptr;
            // Another channel or title may have been started in the meantime; a different key
            // means the result belongs to the old one and is dropped.
            if (!s || !s->videoPlayer() || s->mediaKey() != key) return;
            // No programme overlaps that day, so the schedule has to supply the whole list.
            if (found.empty()) {
                g->gwTodayFromPrograms_.clear();
                return g->getEpgFromGW(day);
            }
            auto& engine = *s->videoPlayer();
            ZVPlayerLists& lists = s->lists();
            if (type == ZVMediaType::catchUp) {
                lists.keepGuide(type, found);
                ZVHudNotify::sharedSingleton()->hideHudNotify();
                auto pb = engine.playerPlaybackController;
                s->ZVPlayer_didGotTodayEpgList(engine, found, pb ? pb->curPlaybackEpg : nullptr);
                lists.setLoading(false);
            } else if (type == ZVMediaType::live) {
                lists.keepGuide(type, found);
                // A past day is complete and goes to the screen now. For today the list is merely
                // kept and loading stays on, because the schedule's answer brings the joined list
                // and ends the loading.
                if (day != 0) {
                    ZVHudNotify::sharedSingleton()->hideHudNotify();
                    auto live = engine.playerLiveController;
                    s->ZVPlayer_didGotTodayEpgList(engine, found, live ? live->timeMoveTotal : 0.0);
                    if (live) live->arrPlayEpg = found;
                    lists.setLoading(false);
                }
            }
            // Has to be set before getEpgFromGW(0), whose answer puts this list in front of the
            // schedule.
            g->gwTodayFromPrograms_ = day == 0 ? found : std::vector<ZVEpgPtr>{};
            // Today's programmes to come are the schedule's.
            if (day == 0) g->getEpgFromGW(0);
        });
    });
}

// ---- the schedule ---------------------------------------------------------------------------------

void ZVPlayerGatewaySession::getEpgFromGW(int64_t day) {
    auto screen = this->screen();
    auto _videoPlayer = screen ? screen->videoPlayer() : nullptr;
    if (!_videoPlayer) return;
    // Stays null in a mode other than live or catch-up; the request is sent all the same.
    ZVLiveInfoPtr channel;
    ZVMediaType type = _videoPlayer->typeMediaPlay();
    if (type == ZVMediaType::live && _videoPlayer->playerLiveController &&
        _videoPlayer->playerLiveController->curLiveInfoWithCurEpg)
        channel = _videoPlayer->playerLiveController->curLiveInfoWithCurEpg->liveInfo;
    if (type == ZVMediaType::catchUp && _videoPlayer->playerPlaybackController)
        channel = _videoPlayer->playerPlaybackController->curPlaybackChannel;
    std::string body = gwScheduleBody(day, channel);
    std::string url = pref("gw_epg_server_url");
    auto token = gatewayToken_;
    std::weak_ptr<ZVPlayerGatewaySession> weak = weak_from_this();
    // The same check as in gwGetPrograms, with a counter of its own: if no schedule answer has
    // raised it by the time the post returns, the loading state is ended here.
    uint64_t answered = gwScheduleAnswers_;
    core::dispatch::global().async([weak, token, url, body, day, answered] {
        std::make_shared<ZVGWLiveUtil>()->postGWLiveXml(url, body, static_cast<long long>(day), token);
        core::dispatch::main().async([weak, answered] {
            auto s = weak.lock();
            if (!s || s->gwScheduleAnswers_ != answered) return;
            s->loadingEnded();
        });
    });
}

void ZVPlayerGatewaySession::gwDidGotEpgInfo(const core::Notification& note) {
    // Answers meant for another session must not raise the counter, or this session's own failed
    // request would pass for answered.
    if (!isTokenOf(note.userInfo, gatewayToken_)) return;
    ++gwScheduleAnswers_;
    auto screen = this->screen();
    auto _videoPlayer = screen ? screen->videoPlayer() : nullptr;
    if (!_videoPlayer) return;
    const auto* got = core::infoGet<std::vector<ZVEpgPtr>>(note.userInfo, "arrEpg");
    std::vector<ZVEpgPtr> schedule = got ? *got : std::vector<ZVEpgPtr>{};
    int64_t day = gwCurPlayingPlackBackDayBetToday;
    ZVMediaType type = _videoPlayer->typeMediaPlay();
    auto live = _videoPlayer->playerLiveController;
    auto pb = _videoPlayer->playerPlaybackController;
    std::vector<ZVEpgPtr> list = schedule;
    if (day == 0) {
        bool anyTime =
            (type == ZVMediaType::live && live && live->curLiveInfoWithCurEpg &&
             live->curLiveInfoWithCurEpg->liveInfo->isTVAnyTime) ||
            (type == ZVMediaType::catchUp && pb && pb->curPlaybackChannel && pb->curPlaybackChannel->isTVAnyTime);
        std::vector<ZVEpgPtr> toCome;
        double now = core::RunLoop::main().clock()->wall();
        for (auto& e : schedule) {
            auto start = zvplayerui::programmeTime(e ? e->startTime.value_or("") : "");
            // The programme list covers what has begun, so the schedule adds the rest: at 20:30 a
            // programme from 20:00 is skipped and one from 21:00 is kept. An entry whose start
            // cannot be read stays in, and on channels without isTVAnyTime nothing is skipped.
            if (anyTime && start && *start <= now) continue;
            toCome.push_back(e);
        }
        // The programme list's part of today, then the schedule: a repeated
        // load gives the same list, never one appended twice.
        list = gwTodayFromPrograms_;
        list.insert(list.end(), toCome.begin(), toCome.end());
    }
    ZVHudNotify::sharedSingleton()->hideHudNotify();
    ZVPlayerLists& lists = screen->lists();
    if (type == ZVMediaType::catchUp) {
        lists.keepGuide(type, list);
        screen->ZVPlayer_didGotTodayEpgList(*_videoPlayer, list, pb ? pb->curPlaybackEpg : nullptr);
    } else if (type == ZVMediaType::live) {
        lists.keepGuide(type, list);
        screen->ZVPlayer_didGotTodayEpgList(*_videoPlayer, list, live ? live->timeMoveTotal : 0.0);
        // Read back from the lists, so keepGuide has to run first; the engine then works with the
        // same guide as the screen.
        if (live) live->arrPlayEpg = lists.epgList();
    }
    lists.setLoading(false);
}

// ---- similar VOD and pull answers -----------------------------------------------------------------

void ZVPlayerGatewaySession::gwDidGotVodAssoicated(const core::Notification& note) {
    auto screen = this->screen();
    auto _videoPlayer = screen ? screen->videoPlayer() : nullptr;
    if (!isTokenOf(note.userInfo, gatewayToken_) || !_videoPlayer) return;
    const auto* list = core::infoGet<GWVodList>(note.userInfo, "arrGWVodInfo");
    // An empty answer leaves the titles shown so far as they are.
    if (!list || list->empty()) return;
    ZVPlayerLists& lists = screen->lists();
    lists.keepSimilar(zvgw::programsOf(*list));
    // Taken from the lists after keepSimilar, so the screen is given what was kept, wrapped in
    // std::any as its callback expects.
    std::vector<std::any> items(lists.vodList().begin(), lists.vodList().end());
    screen->ZVPlayer_didGotSimilarVodList(*_videoPlayer, items);
}

void ZVPlayerGatewaySession::getSimilarVodInfoList4GW() {
    auto keep = screen();
    auto _videoPlayer = keep ? keep->videoPlayer() : nullptr;
    // The request is built from the asset and its parent folder, so without a current title there
    // is nothing to ask for.
    if (!_videoPlayer || !_videoPlayer->playerVodController || !_videoPlayer->playerVodController->curVodInfo) return;
    auto info = _videoPlayer->playerVodController->curVodInfo;
    auto esc = [](const std::string& v) { return core::text::percentEscapeAllowing(v, "-._~"); };
    std::string url = pref("gw_vod_a7_server_url") +
                      "/GetAssociatedFolderContents?client=" + esc(pref("gw_client_id")) +
                      "&account=" + esc(pref("gw_account")) + "&quickId=" + esc(info->assetID.value_or("")) +
                      "&targetLabel=A" + "&folderAssetId=" + esc(info->parentAssetID.value_or("")) + "&maxItems=10";
    auto token = gatewayToken_;
    // The task holds the screen itself and not a weak pointer, so the screen lives at least until
    // the request has returned.
    core::dispatch::global().async([url, token, keep] {
        auto a7 = std::make_shared<ZVGWVodUtil_A7>();
        a7->getGetAssociateFolderContentsXml(url, token);
    });
}

// ---- the two gateway VOD operations ----------------------------------------------------------------

void ZVPlayerGatewaySession::gwSetResumePoint(int64_t resumePoint, const ZVVodInfoPtr& vod) {
    if (!vod) return;
    // Token and URL are all the task needs, so the position is still sent if the session ends
    // before the task runs.
    auto token = gatewayToken_;
    std::string url = pref("gw_vod_a7_server_url") +
                      "/SetResumePoint?client=" + core::text::percentEscapeAllowing(pref("gw_client_id"), "-._~") +
                      "&assetId=" + core::text::percentEscapeAllowing(vod->assetID.value_or(""), "-._~") +
                      "&resumePointDisplay=" + std::to_string(resumePoint) +
                      "&account=" + core::text::percentEscapeAllowing(pref("gw_account"), "-._~");
    core::dispatch::global().async([url, token] {
        auto a7 = std::make_shared<ZVGWVodUtil_A7>();
        a7->gwSendHttpGetRequest(url, token);
    });
}

void ZVPlayerGatewaySession::gwAddSavedProgram(int64_t resumePoint, const ZVVodInfoPtr& vod) {
    if (!vod) return;
    auto token = gatewayToken_;
    // Escapes each value so that a quote inside it cannot end its attribute. A field that is not
    // set becomes an empty attribute and is not left out.
    auto attr = [](const std::optional<std::string>& v) { return zvgwtext::xmlAttribute(v.value_or("")); };
    std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><AddSavedProgram clientId =\"" +
                       attr(pref("gw_client_id")) + "\" deviceId =\"" + attr(pref("gw_device_id")) + "\" assetId =\"" +
                       attr(vod->assetID) + "\" purchaseToken =\"" + attr(vod->purchaseToken) + "\" rentDateTime =\"" +
                       attr(vod->rentalTime) + "\" resumePointDisplay =\"" + std::to_string(resumePoint) + "\" />";
    std::string url = pref("gw_vod_a7_server_url") + "/AddSavedProgram";
    core::dispatch::global().async([url, body, token] {
        auto a7 = std::make_shared<ZVGWVodUtil_A7>();
        a7->postGetFolderContentsXml(url, body, token);
    });
}

// Starts the second half of a pull: it stores the channel and the moment, then asks for that
// channel's programmes. gwDidGotTVAnyTimePrograms finishes the work by finding the programme for
// the moment. A result other than "YES" is ignored.
void ZVPlayerGatewaySession::gwResetPlayerWithPlaybackPullScreenNotification(const core::Notification& note) {
    const auto* result = core::infoGet<std::string>(note.userInfo, "result");
    if (!result || *result != "YES") return;
    long long type = 0;
    // The type may come as text or as either of two integer types, and infoGet is asked for each
    // in turn. Text that is no number gives 0 and is turned away below.
    if (const auto* t = core::infoGet<std::string>(note.userInfo, "type")) type = std::atoll(t->c_str());
    else if (const auto* n = core::infoGet<long long>(note.userInfo, "type")) type = *n;
    else if (const auto* i = core::infoGet<int>(note.userInfo, "type")) type = *i;
    if (type != 5 && type != 3) return;
    ZVHudNotify::sharedSingleton()->showStrMesgInTimes(ui::localized("拉屏成功"), 1.0);
    const auto* live = core::infoGet<ZVLiveInfoWithCurrentEpgPtr>(note.userInfo, "live");
    const auto* at = core::infoGet<std::string>(note.userInfo, "absoluteTime");
    // Both values are replaced on each pull, also by nothing, so an answer is never matched with
    // the moment of an earlier one. They are set before the request because its answer reads them.
    _gwPullResponseLiveWithCurEpg = live ? *live : nullptr;
    _gwPullResponseAbsDate = at ? ZVTimeUtil::fullDateForTimeString(*at) : std::nullopt;
    if (_gwPullResponseLiveWithCurEpg)
        gwPullResponseGetPrograms(_gwPullResponseLiveWithCurEpg->liveInfo->channelID.value_or(""), type == 5);
}

// Needs no session: the tasks capture plain values, and the channel ID takes the token's place so
// that the answer is recognised as a pull's. Without an account nothing is sent.
void ZVPlayerGatewaySession::gwPullResponseGetPrograms(const std::string& channelId, bool isTimeshift) {
    core::dispatch::global().async([channelId, isTimeshift] {
        auto user = std::make_shared<ZVGWVodUtil_M1>()->syncPostVodInfoFromM3();
        if (!user || user->account.empty()) return;
        std::string account = user->account, group = user->customerGroup.value_or("");
        core::dispatch::main().async([channelId, isTimeshift, account, group] {
            double now = core::RunLoop::main().clock()->wall();
            std::string url = gwProgramsUrl(pref("gw_vod_a7_server_url"), pref("gw_client_id"), account, group,
                                            channelId, isTimeshift ? now : now - 604800, now);
            core::dispatch::global().async(
                [url, channelId] { std::make_shared<ZVGWVodUtil_A7>()->gwSendHttpGetRequest(url, channelId); });
        });
    });
}

// ---- the four observers -------------------------------------------------------------------------------

void ZVPlayerGatewaySession::answer(const std::string& name, const core::Notification& note) {
    using Screen = ZViPhonePlayerViewController;
    // The names are tried in turn and a notification with another name is ignored. The handlers
    // change the session's counters and lists without a lock, relying on the main queue for their
    // order.
    if (name == Screen::kGwLiveChannelPrograms) return gwDidGotTVAnyTimePrograms(note);
    if (name == Screen::kGwDidGotEpgInfo) return gwDidGotEpgInfo(note);
    if (name == Screen::kGwVodAssociated) return gwDidGotVodAssoicated(note);
    if (name == Screen::kGwPlaybackPullResponse) return gwResetPlayerWithPlaybackPullScreenNotification(note);
}
