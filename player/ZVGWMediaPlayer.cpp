/*
 * Plays catch-up programmes and films through a gateway, and live channels directly from their
 * address. For the first two, gwPrepareToPlay sends a selection request, whose reply brings a
 * purchase token; RequestPlay trades that for a play address and a session id, and
 * gwSetContentURLString then starts the movie player and posts Play. Requests run on a background
 * queue and answers return as notifications, matched to this player by token_. Session id and
 * purchase token are kept on the current programme or film, where the later Pause, Play and
 * TearDown requests read them. seekTimeInit holds the wanted start across these steps, and
 * sessionStartSecond_ turns stream time into a position in the programme.
 */
#include "player/ZVGWMediaPlayer.h"

#include <cmath>
#include <cstdio>

#include "foundation/ZVCommonUtil.h"
#include "foundation/ZVTimeUtil.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "player/ZVGatewayText.h"
#include "player/ZVVideoPlayer.h"
#include "shell/ZVPreferenceUtil.h"
#include "vod/GWRequestErrorResponse.h"
#include "vod/GWRequestPlay.h"
#include "vod/ZVGWEpg.h"
#include "vod/ZVGWVodUtil_A7.h"
#include "vod/ZVGWVodUtil_M1.h"

using zvgwtext::queryValue;
using zvgwtext::xmlAttribute;

namespace {

constexpr const char* kXml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// A missing preference reads as an empty string, so a request is still built, with an empty value
// in that place.
std::string pref(const char* key) { return ZVPreferenceUtil::getGlobalKey(key).value_or(""); }

// Null when there is no playback controller, no current programme, or a programme that is not a
// ZVGWEpg; only that type is used here to hold the session id and address.
std::shared_ptr<ZVGWEpg> gatewayProgramme(const ZVVideoPlayer& e) {
    if (!e.playerPlaybackController) return nullptr;
    return std::dynamic_pointer_cast<ZVGWEpg>(e.playerPlaybackController->curPlaybackEpg);
}

// "yyyy-MM-dd HH:mm:ss" as the gateway reads it in a query.
std::string gatewayQueryTime(const std::optional<std::string>& text) {
    std::string t = ZVTimeUtil::formatFullTimeStringFromString(text.value_or("")).value_or("");
    std::string out;
    for (char c : t) {
        if (c == ' ') out += "%20";
        else if (c == ':') out += "%3A";
        else out += queryValue(std::string(1, c));
    }
    return out;
}

// Reads the address stored under key "4". A value that is not an object, a missing key and a value
// that is not a string all give an empty string.
std::string url4(const core::Json& urls) {
    const auto it = urls.is_object() ? urls.find("4") : urls.end();
    return it != urls.end() && it->is_string() ? it->get<std::string>() : "";
}

// Replaces a value that is not an object with a new one, because a string key needs an object.
// Addresses under other keys of an existing object are kept.
void storeUrl4(core::Json& urls, const std::string& url) {
    if (!urls.is_object()) urls = core::Json::object();
    urls["4"] = url;
}

}  // namespace

std::string ZVGWMediaPlayer::selectionStartUrl(const std::string& a7, const std::string& client,
                                               const std::string& account, const std::string& serviceId,
                                               const std::string& titleAssetId, const std::string& assetId) {
    return a7 + "/SelectionStart?client=" + queryValue(client) + "&account=" + queryValue(account) +
           "&serviceId=" + queryValue(serviceId) + "&titleAssetId=" + queryValue(titleAssetId) +
           "&assetId=" + queryValue(assetId);
}

// start and end go in as given and must already be escaped, as gatewayQueryTime leaves them; the
// other values are escaped here, apart from the server address a7.
std::string ZVGWMediaPlayer::channelSelectionStartUrl(const std::string& a7, const std::string& client,
                                                      const std::string& channelId, const std::string& assetId,
                                                      const std::string& start, const std::string& end,
                                                      const std::string& account) {
    return a7 + "/ChannelSelectionStart?client=" + queryValue(client) + "&channelId=" + queryValue(channelId) +
           "&assetId=" + queryValue(assetId) + "&startDateTime=" + start + "&endDateTime=" + end +
           "&account=" + queryValue(account) + "&serviceType=TTV";
}

// range is "start-end" in seconds, built by sendPlay. Values pass through xmlAttribute so that a
// quote or ampersand in them cannot break the element.
std::string ZVGWMediaPlayer::playBody(const std::string& sessionId, const std::string& range) {
    return std::string(kXml) + "<Play clientSessionId=\"" + xmlAttribute(sessionId) + "\" range=\"" +
           xmlAttribute(range) + "\" scale=\"1.0\" />";
}

std::string ZVGWMediaPlayer::requestPlayBody(const std::string& token) {
    return std::string(kXml) + "<RequestPlay purchaseToken=\"" + xmlAttribute(token) + "\" />";
}

std::string ZVGWMediaPlayer::pauseBody(const std::string& sessionId) {
    return std::string(kXml) + "<Pause clientSessionId=\"" + xmlAttribute(sessionId) + "\" />";
}

std::string ZVGWMediaPlayer::tearDownBody(const std::string& sessionId, const std::string& token) {
    return std::string(kXml) + "<TearDown clientSessionId=\"" + xmlAttribute(sessionId) + "\" purchaseToken=\"" +
           xmlAttribute(token) + "\" />";
}

// Subscribing needs shared_from_this, which works only once a shared_ptr owns the object, so it
// happens here and not in the constructor. The token is set first, because isMine compares each
// reply with it.
std::shared_ptr<ZVGWMediaPlayer> ZVGWMediaPlayer::initWithZVVideoPlayer(const std::shared_ptr<ZVVideoPlayer>& player) {
    if (!player) return nullptr;
    std::shared_ptr<ZVGWMediaPlayer> p(new ZVGWMediaPlayer());
    p->videoPlayer = player;
    p->token_ = zvplayer::newGatewayToken();
    p->subscribe();
    p->setScalingMode(media::MovieScalingModeAspectFit);
    return p;
}

// The observers are registered under this object's address, so they have to go before the address
// becomes invalid.
ZVGWMediaPlayer::~ZVGWMediaPlayer() {
    if (counter_) counter_->invalidate();
    unsubscribe();
}

void ZVGWMediaPlayer::subscribe() {
    auto& nc = core::NotificationCenter::defaultCenter();
    std::weak_ptr<ZVGWMediaPlayer> weak = std::static_pointer_cast<ZVGWMediaPlayer>(shared_from_this());
    // Wraps a member function so that the notification centre holds only a weak reference. The
    // centre does not keep the player alive, while the lock keeps it alive for as long as a
    // handler runs.
    auto route = [weak](void (ZVGWMediaPlayer::*handler)(const core::Notification&)) {
        return [weak, handler](const core::Notification& n) {
            if (auto self = weak.lock()) ((*self).*handler)(n);
        };
    };
    nc.addObserver(this, ZVGWVodUtil_A7::kSelectionStartNotification, route(&ZVGWMediaPlayer::gwDidGetSelectionStart));
    nc.addObserver(this, ZVGWVodUtil_M1::kPlayInfoNotification, route(&ZVGWMediaPlayer::gwDidGetPlayInfo));
    nc.addObserver(this, ZVGWVodUtil_A7::kMethodFailedNotification, route(&ZVGWMediaPlayer::gwRequestFailed));
    nc.addObserver(this, ZVGWVodUtil_M1::kPlayFailedNotification, route(&ZVGWMediaPlayer::gwFailedGetPlayInfo));
}

void ZVGWMediaPlayer::unsubscribe() { core::NotificationCenter::defaultCenter().removeObserver(this); }

// The notification centre is shared, so replies to other players arrive here too. A notification
// without a "controller" token counts as not ours.
bool ZVGWMediaPlayer::isMine(const core::Notification& n) const {
    const auto* t = core::infoGet<zvplayer::GatewayToken>(n.userInfo, "controller");
    return t && t->id == token_;
}

void ZVGWMediaPlayer::gwSetMediaPlayerView() {
    auto e = videoPlayer.lock();
    if (!e) return;
    view()->setAutoresizingMask(18);
    // Takes the size from the host's bounds and the origin from zero, because a subview's frame is
    // in its parent's coordinates.
    view()->setFrame({{0, 0}, e->viewForPlay->bounds().size});
    e->viewForPlay->addSubview(view());
}

void ZVGWMediaPlayer::gwPrepareToPlay(double seconds) {
    // Stored before any request, because catch-up and film playback start only when the replies
    // arrive, and gwSetContentURLString reads it then.
    seekTimeInit = seconds;
    auto e = videoPlayer.lock();
    if (!e) return;
    switch (e->typeMediaPlay()) {
    case ZVMediaType::catchUp: gwResetPlayBack(); return;
    case ZVMediaType::vod: gwResetVodSeries(e->curPlayOffset); return;
    case ZVMediaType::live:
        // A live channel already has its address, so it skips the gateway exchange and starts at
        // once. Without current live information nothing happens.
        if (e->playerLiveController && e->playerLiveController->curLiveInfoWithCurEpg)
            gwSetContentURLString(url4(e->playerLiveController->curLiveInfoWithCurEpg->liveInfo->channelUrl));
        return;
    default: return;
    }
}

void ZVGWMediaPlayer::gwResetPlayBack() { gwPlayBackSelectionStart(); }

void ZVGWMediaPlayer::gwPlayBackSelectionStart() {
    auto e = videoPlayer.lock();
    if (!e || !e->playerPlaybackController || !e->playerPlaybackController->curPlaybackEpg) return;
    const auto& epg = *e->playerPlaybackController->curPlaybackEpg;
    auto channel = e->playerPlaybackController->curPlaybackChannel;
    std::string url = channelSelectionStartUrl(
        pref("gw_vod_a7_server_url"), pref("gw_client_id"), channel ? channel->channelID.value_or("") : "",
        epg.assetId.value_or(""), gatewayQueryTime(epg.startTime), gatewayQueryTime(epg.endTime), pref("gw_account"));
    std::any controller = zvplayer::GatewayToken{token_};
    // The task captures the finished address and the token but not the player, so the player may
    // go away while the request runs. The token is what leads the answer back.
    core::dispatch::global(core::dispatch::Priority::Default).async([url, controller] {
        std::make_shared<ZVGWVodUtil_A7>()->gwSendHttpGetRequest(url, controller);
    });
}

void ZVGWMediaPlayer::gwResetVodSeries(int64_t index) { gwSelectionStart(index); }

void ZVGWMediaPlayer::gwSelectionStart(int64_t index) {
    auto e = videoPlayer.lock();
    if (!e || !e->playerVodController) return;
    const auto& items = e->playerVodController->arrProgramItems;
    // An index outside the list, or an empty entry, ends the request here without a notification.
    if (index < 0 || index >= static_cast<int64_t>(items.size()) || !items[static_cast<size_t>(index)]) return;
    const auto& item = *items[static_cast<size_t>(index)];
    auto info = e->playerVodController->curVodInfo;
    std::string url = selectionStartUrl(pref("gw_vod_a7_server_url"), pref("gw_client_id"), pref("gw_account"),
                                        item.gwServiceID.value_or(""), item.movieAssetID.value_or(""),
                                        info ? info->assetID.value_or("") : "");
    std::any controller = zvplayer::GatewayToken{token_};
    core::dispatch::global(core::dispatch::Priority::Default).async([url, controller] {
        std::make_shared<ZVGWVodUtil_A7>()->getGetFolderContentsXml(url, controller);
    });
}

void ZVGWMediaPlayer::gwDidGetSelectionStart(const core::Notification& n) {
    if (!isMine(n)) return;
    GWSelectionStartPtr r;
    if (const auto* s = core::infoGet<GWSelectionStartPtr>(n.userInfo, "StartResponse")) r = *s;
    // Film and catch-up replies use different keys for the same type. If both were present, this
    // second one would win.
    if (const auto* s = core::infoGet<GWSelectionStartPtr>(n.userInfo, "channelSelectionStart")) r = *s;
    // Without a purchase token there is nothing to send to RequestPlay, so the sequence ends here.
    if (!r || r->purchaseToken.value_or("").empty()) return;
    // Kept on the programme or film because purchaseToken() reads it from there when the session
    // is torn down.
    if (auto e = videoPlayer.lock()) {
        if (e->typeMediaPlay() == ZVMediaType::catchUp) {
            if (auto epg = gatewayProgramme(*e)) epg->purchaseToken = r->purchaseToken;
        } else if (e->typeMediaPlay() == ZVMediaType::vod && e->playerVodController &&
                   e->playerVodController->curVodInfo) {
            e->playerVodController->curVodInfo->purchaseToken = r->purchaseToken;
        }
    }
    gwRequestPlay(r);
}

void ZVGWMediaPlayer::gwRequestPlay(const GWSelectionStartPtr& start) {
    if (!start) return;
    postM1("/RequestPlay", requestPlayBody(start->purchaseToken.value_or("")));
}

// Posts on a background queue. When given, then runs on the main queue after postGetConfig
// returns, whatever the gateway answered, and is dropped if the player has gone.
void ZVGWMediaPlayer::postM1(const std::string& path, const std::string& body, std::function<void()> then) {
    std::string url = pref("gw_vod_m1_server_url") + path;
    std::any controller = zvplayer::GatewayToken{token_};
    std::weak_ptr<ZVGWMediaPlayer> weak = std::static_pointer_cast<ZVGWMediaPlayer>(shared_from_this());
    // Never on the main thread: the gateway may take its time.
    core::dispatch::global(core::dispatch::Priority::Default).async([url, body, controller, weak, then] {
        std::make_shared<ZVGWVodUtil_M1>()->postGetConfig(url, body, controller);
        if (!then) return;
        core::dispatch::main().async([weak, then] {
            // The lock is only a test and is released before then runs, so a callback that uses
            // the player takes its own reference, as the one in sendPlay does.
            if (weak.lock()) then();
        });
    });
}

void ZVGWMediaPlayer::gwDidGetPlayInfo(const core::Notification& n) {
    if (!isMine(n)) return;
    auto e = videoPlayer.lock();
    const auto* g = core::infoGet<GWRequestPlayPtr>(n.userInfo, "RequestPlayReult");
    if (!e || !g || !*g) return;
    const auto& play = **g;
    std::string url;
    if (e->typeMediaPlay() == ZVMediaType::catchUp) {
        auto epg = gatewayProgramme(*e);
        if (epg) {
            // The session id has to be stored before gwSetContentURLString runs, because the Play
            // request sent from there reads it through sessionId().
            epg->clientSessionId = play.clientSessionId;
            storeUrl4(epg->historyUrl, play.playUrl.value_or(""));
            url = url4(epg->historyUrl);
        }
    } else if (e->typeMediaPlay() == ZVMediaType::vod && e->playerVodController) {
        auto& c = *e->playerVodController;
        if (c.curVodInfo) c.curVodInfo->clientSessionId = play.clientSessionId;
        if (e->curPlayOffset >= 0 && e->curPlayOffset < static_cast<int64_t>(c.arrProgramItems.size())) {
            auto item = c.arrProgramItems[static_cast<size_t>(e->curPlayOffset)];
            if (item) {
                storeUrl4(item->movieUrl, play.playUrl.value_or(""));
                // Set before playback starts, since sendPlay takes the end of the range from
                // curVodItem's movieLength.
                c.curVodItem = item;
                url = url4(item->movieUrl);
            }
        }
    } else {
        return;
    }
    if (play.playUrl.value_or("").empty()) return;
    gwSetContentURLString(url);
}

void ZVGWMediaPlayer::gwSetContentURLString(const std::string& url) {
    setContentURLString(url);
    auto e = videoPlayer.lock();
    // Whole seconds, never below zero: 90.7 becomes 90, and a negative value becomes 0.
    int64_t start = seekTimeInit > 0 ? static_cast<int64_t>(seekTimeInit) : 0;
    // Catch-up and film also need a Play request, which sets sessionStartSecond_ before
    // followPosition begins to use it. Live playback sends none.
    if (e && e->typeMediaPlay() == ZVMediaType::catchUp) gwBeginPlayBack(start);
    if (e && e->typeMediaPlay() == ZVMediaType::vod) gwBeginPlayVod(start);
    prepareToPlay();
    play();
    followPosition();
}

// Keeps at most one running timer per player, so calling this on each start or resume does not
// report the position twice.
void ZVGWMediaPlayer::followPosition() {
    if (counter_ && counter_->isValid()) return;
    std::weak_ptr<ZVGWMediaPlayer> weak = std::static_pointer_cast<ZVGWMediaPlayer>(shared_from_this());
    counter_ = core::RunLoop::main().schedule(1.0, true, [weak](core::Timer&) {
        auto self = weak.lock();
        // Ticks while paused are skipped, so the last reported position stays as it was.
        if (!self || !self->isPlaying()) return;
        auto e = self->videoPlayer.lock();
        double t = self->currentPlaybackTime();
        // Stream time is added to the second at which the session was started: a session begun at
        // 600 with a stream time of 12.8 reports 612. Times that are not finite or are negative
        // are not reported.
        if (e && std::isfinite(t) && t >= 0) e->gwSetPlaySeconds(self->sessionStartSecond_ + static_cast<int64_t>(t));
    });
}

// Catch-up reads the id from the current programme, and other types read it from the current film.
// An empty result means no session is known, which gwStop uses to skip the TearDown.
std::string ZVGWMediaPlayer::sessionId() const {
    auto e = videoPlayer.lock();
    if (!e) return "";
    if (e->typeMediaPlay() == ZVMediaType::catchUp) {
        auto epg = gatewayProgramme(*e);
        return epg ? epg->clientSessionId.value_or("") : "";
    }
    if (e->playerVodController && e->playerVodController->curVodInfo)
        return e->playerVodController->curVodInfo->clientSessionId.value_or("");
    return "";
}

std::string ZVGWMediaPlayer::purchaseToken() const {
    auto e = videoPlayer.lock();
    if (!e) return "";
    if (e->typeMediaPlay() == ZVMediaType::catchUp) {
        auto epg = gatewayProgramme(*e);
        return epg ? epg->purchaseToken.value_or("") : "";
    }
    if (e->playerVodController && e->playerVodController->curVodInfo)
        return e->playerVodController->curVodInfo->purchaseToken.value_or("");
    return "";
}

// Sets where the gateway session starts. A film sends its length as the end, so starting at 120 in
// one of length 5400 gives "120-5400"; catch-up sends "120-0". A film without a current item also
// gets 0 as its end.
void ZVGWMediaPlayer::sendPlay(bool vod, int64_t startSecond, bool flushAfter) {
    auto e = videoPlayer.lock();
    if (!e) return;
    std::string range;
    char buf[64];
    if (vod) {
        int64_t length = e->playerVodController && e->playerVodController->curVodItem
                             ? e->playerVodController->curVodItem->movieLength
                             : 0;
        std::snprintf(buf, sizeof buf, "%lld-%lld", static_cast<long long>(startSecond),
                      static_cast<long long>(length));
    } else {
        std::snprintf(buf, sizeof buf, "%lld-0", static_cast<long long>(startSecond));
    }
    range = buf;
    // Set at once and not when the gateway answers, so followPosition counts from the new start
    // straight away.
    sessionStartSecond_ = startSecond;
    std::weak_ptr<ZVGWMediaPlayer> weak = std::static_pointer_cast<ZVGWMediaPlayer>(shared_from_this());
    postM1("/Play", playBody(sessionId(), range),
           flushAfter ? std::function<void()>([weak] {
               if (auto self = weak.lock()) self->bufferFlush();
           })
                      : std::function<void()>());
}

void ZVGWMediaPlayer::gwBeginPlayVod(int64_t s) { sendPlay(true, s, false); }
void ZVGWMediaPlayer::gwBeginPlayVodForSeek(int64_t s) { sendPlay(true, s, true); }
void ZVGWMediaPlayer::gwBeginPlayBack(int64_t s) { sendPlay(false, s, false); }
void ZVGWMediaPlayer::gwBeginPlayBackForSeek(int64_t s) { sendPlay(false, s, true); }

// Films that did not come from the gateway have no session to pause, so nothing is sent for them.
void ZVGWMediaPlayer::gwPausePlayVod(const ZVVodInfoPtr& info) {
    if (!info || !info->isFromGW) return;
    postM1("/Pause", pauseBody(info->clientSessionId.value_or("")));
}

void ZVGWMediaPlayer::gwPausePlayBack() {
    auto e = videoPlayer.lock();
    if (!e || !e->playerPlaybackController || !e->playerPlaybackController->curPlaybackChannel) return;
    // Only channels whose from is "2" get a Pause request; a missing value counts as a different
    // one.
    if (e->playerPlaybackController->curPlaybackChannel->from.value_or("") != "2") return;
    postM1("/Pause", pauseBody(sessionId()));
}

// gwStop uses this for catch-up as well, since purchaseToken() chooses the source by media type.
// The session id is passed in, but the token is that of the current programme or film.
void ZVGWMediaPlayer::gwTearDownPlayVod(const std::string& clientSessionId) {
    postM1("/TearDown", tearDownBody(clientSessionId, purchaseToken()));
}

void ZVGWMediaPlayer::gwPause() {
    pause();
    auto e = videoPlayer.lock();
    if (!e) return;
    if (e->typeMediaPlay() == ZVMediaType::catchUp) {
        // Keeps the position, so that a restart after a failed play request, in
        // gwFailedGetPlayInfo, resumes from the paused second.
        seekTimeInit = static_cast<double>(e->gwGetPlaySeconds());
        gwPausePlayBack();
    } else if (e->typeMediaPlay() == ZVMediaType::vod) {
        seekTimeInit = static_cast<double>(e->gwGetPlaySeconds());
        gwPausePlayVod(e->playerVodController ? e->playerVodController->curVodInfo : nullptr);
    }
}

void ZVGWMediaPlayer::gwPlay() {
    prepareToPlay();
    play();
    followPosition();
    auto e = videoPlayer.lock();
    if (!e) return;
    // A live channel has no gateway session to resume.
    if (e->typeMediaPlay() == ZVMediaType::vod) gwBeginPlayVod(e->gwGetPlaySeconds());
    if (e->typeMediaPlay() == ZVMediaType::catchUp) gwBeginPlayBack(e->gwGetPlaySeconds());
}

void ZVGWMediaPlayer::gwPlayAndPause() {
    if (isPlaying()) gwPause();
    else gwPlay();
}

// Ends the gateway session if there is one, then stops listening, so late replies cannot start
// playback again. The request is posted by a background task that does not need the player to stay
// alive.
void ZVGWMediaPlayer::gwStop() {
    std::string id = sessionId();
    if (!id.empty()) gwTearDownPlayVod(id);
    unsubscribe();
}

void ZVGWMediaPlayer::gwShutdown() {
    unsubscribe();
    if (counter_) counter_->invalidate();
    // The strong reference keeps the player alive until shutdown has run on the main queue, even
    // if the caller drops its own straight after this call.
    auto self = std::static_pointer_cast<ZVGWMediaPlayer>(shared_from_this());
    core::dispatch::main().async([self] { self->shutdown(); });
}

// A failed selection request ends the whole attempt.
void ZVGWMediaPlayer::gwRequestFailed(const core::Notification& n) {
    if (isMine(n)) gwStop();
}

void ZVGWMediaPlayer::gwFailedGetPlayInfo(const core::Notification& n) {
    if (!isMine(n)) return;
    const auto* error = core::infoGet<GWRequestErrorResponsePtr>(n.userInfo, "ErrorResponse");
    // Only code "805" leads to a restart; other errors, or a reply without an error object, leave
    // the player as it is.
    if (!error || !*error || (*error)->code.value_or("") != "805") return;
    auto e = videoPlayer.lock();
    if (!e) return;
    if (e->typeMediaPlay() == ZVMediaType::catchUp && e->playerPlaybackController) {
        auto& c = *e->playerPlaybackController;
        // Catch-up restarts at an absolute time, the programme's start plus the offset: a start at
        // 1000000 with seekTimeInit 300 gives 1000300. A start that is missing or cannot be read
        // counts as 0. The film branch below passes the offset alone.
        double s = c.curPlaybackEpg
                       ? ZVTimeUtil::fullDateForTimeString(c.curPlaybackEpg->startTime.value_or("")).value_or(0)
                       : 0;
        // Copied before the call, because the reset may replace what the controller holds while
        // these are still in use. The film branch copies its list and info in the same way.
        auto channel = c.curPlaybackChannel;
        auto epg = c.curPlaybackEpg;
        e->resetPlayerWithPlaybackPullScreenInfo(channel, epg, s + seekTimeInit);
    } else if (e->typeMediaPlay() == ZVMediaType::vod && e->playerVodController) {
        auto items = e->playerVodController->arrProgramItems;
        auto info = e->playerVodController->curVodInfo;
        e->resetPlayerWithProgramPullScreenInfo(items, e->curPlayOffset, seekTimeInit, info);
    }
}
