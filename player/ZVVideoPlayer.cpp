/*
 * Builds a player and fills it for live, VOD or catch-up, then answers where play should start and
 * which URL to use. Each fill raises the media generation, sets the type, creates a new
 * controller, puts its view into viewForPlay and only then stores the target in that controller.
 * startPositionForPlay later reads the position back from the controller of the current type. The
 * URL look-ups share strBitriteInUse, so one look-up can change the level that the next one asks
 * for.
 */
#include "player/ZVVideoPlayer.h"

#include <cassert>

#include "foundation/ZVCommonUtil.h"
#include "foundation/ZVTimeUtil.h"
#include "live/ZVLiveUtil.h"
#include "player/ZVPlayUrlForms.h"

namespace {
// The check disappears when NDEBUG is defined, so callers must keep to the main thread themselves.
void assertMain() { assert(core::RunLoop::main().isLoopThread()); }
}  // namespace

// The host view is created once and the fills dereference it unchecked, so it must never be set to
// null.
ZVVideoPlayer::ZVVideoPlayer() : viewForPlay(std::make_shared<ui::View>()) {}

// Playback stops before the item observations are dropped, and the notification centre forgets
// this object last. No owner is left at this point, so nothing reached from here may call
// shared_from_this().
ZVVideoPlayer::~ZVVideoPlayer() {
    ZVPlayer_StopAndSetNil();
    arrmPlayerItem.clear();
    core::NotificationCenter::defaultCenter().removeObserver(this);
}

std::shared_ptr<ZVVideoPlayer> ZVVideoPlayer::initPlayerWithLiveInfoWithCurEpg(
    const ZVLiveInfoWithCurrentEpgPtr& channel, double playInitTimeBetNow) {
    // The constructor is protected, which rules out std::make_shared here. The fill runs after the
    // shared_ptr has taken ownership, so shared_from_this() already works inside it.
    std::shared_ptr<ZVVideoPlayer> p(new ZVVideoPlayer());
    p->initChannelWillPlay(channel, playInitTimeBetNow);
    return p;
}

std::shared_ptr<ZVVideoPlayer> ZVVideoPlayer::initPlayerWithProgramItemsAndPlayOffsetAndBeginPlayTime(
    const std::vector<ZVVodItemPtr>& items, int64_t offset, double beginPlayTime,
    const ZVVodInfoPtr& programInfoWillPlay) {
    std::shared_ptr<ZVVideoPlayer> p(new ZVVideoPlayer());
    p->initProgramWillPlay(items, offset, beginPlayTime, programInfoWillPlay);
    return p;
}

std::shared_ptr<ZVVideoPlayer> ZVVideoPlayer::initPlayerWithPlaybackChannelAndPlaybackEpg(
    const ZVLiveInfoPtr& channel, const ZVEpgPtr& epgPlayback, std::optional<double> dateStartPlay) {
    std::shared_ptr<ZVVideoPlayer> p(new ZVVideoPlayer());
    p->initPlaybackWillPlay(channel, epgPlayback, dateStartPlay);
    return p;
}

void ZVVideoPlayer::placeVideoView(ui::View& host, const std::shared_ptr<ui::View>& video) {
    // Only the size of the bounds is used, so the video starts at the host's origin even if the
    // bounds are offset.
    ui::Rect b = host.bounds();
    video->setFrame({{0, 0}, b.size});
    video->setAutoresizingMask(18);  // flexible width and height
    host.addSubview(video);
}

std::shared_ptr<ZVVideoPlayer> ZVVideoPlayer::initPlayerWithLiveNetInfo(const ZVLiveNetInfoPtr& info) {
    std::shared_ptr<ZVVideoPlayer> p(new ZVVideoPlayer());
    p->initLiveNetWillPlay(info);
    return p;
}

std::shared_ptr<ZVVideoPlayer> ZVVideoPlayer::initPlayerWithLiveSite(const ZVLiveSitePtr& site) {
    std::shared_ptr<ZVVideoPlayer> p(new ZVVideoPlayer());
    p->initLiveSiteWillPlay(site);
    return p;
}

// Common start of the three live fills. It clears all three possible targets and the time-shift
// values, and each caller then sets just its own target, so it has to run before any of those
// assignments.
void ZVVideoPlayer::newLiveController() {
    ++mediaGeneration_;
    curPlayOffset = 0;
    totalPlayNum = 0;
    typeMediaPlay_ = ZVMediaType::live;
    userActionMediaType_ = 0;
    playerLiveController = std::make_shared<ZVLiveMoviePlayerController>();
    placeVideoView(*viewForPlay, playerLiveController->viewLiveAVPlayer);
    playerLiveController->curLiveInfoWithCurEpg = nullptr;
    playerLiveController->liveNetInfo = nullptr;
    playerLiveController->liveSite = nullptr;
    playerLiveController->timeMoveInitBetNow = 0;
    playerLiveController->timeMoveTotal = 0;
    timeMoveInitPending_ = false;
}

void ZVVideoPlayer::initChannelWillPlay(const ZVLiveInfoWithCurrentEpgPtr& channel, double playInitTimeBetNow) {
    newLiveController();
    playerLiveController->curLiveInfoWithCurEpg = channel;
    // Positive values are treated as the live edge: -600 is kept, 30 becomes 0.
    playerLiveController->timeMoveInitBetNow = playInitTimeBetNow < 0 ? playInitTimeBetNow : 0;
    playerLiveController->timeMoveTotal =
        static_cast<double>(ZVLiveUtil::sharedSingleton().getTimeshiftMaxInSecounds());
    // Set only for an opening position in the past; at the live edge there is nothing to apply.
    timeMoveInitPending_ = playerLiveController->timeMoveInitBetNow != 0;
}

void ZVVideoPlayer::initLiveNetWillPlay(const ZVLiveNetInfoPtr& info) {
    newLiveController();
    playerLiveController->liveNetInfo = info;
}

void ZVVideoPlayer::initLiveSiteWillPlay(const ZVLiveSitePtr& site) {
    newLiveController();
    playerLiveController->liveSite = site;
}

void ZVVideoPlayer::initProgramWillPlay(const std::vector<ZVVodItemPtr>& items, int64_t offset, double beginPlayTime,
                                        const ZVVodInfoPtr& programInfoWillPlay) {
    ++mediaGeneration_;
    curPlayOffset = offset;
    totalPlayNum = static_cast<int64_t>(items.size());
    typeMediaPlay_ = ZVMediaType::vod;
    userActionMediaType_ = 3;
    playerVodController = std::make_shared<ZVVodMoviePlayerController>();
    placeVideoView(*viewForPlay, playerVodController->view());
    // With an index outside the list, an empty list included, the controller still exists but
    // receives no items, current item or begin time. The sign is tested before the cast to size_t,
    // where a negative offset would turn into a huge index.
    if (offset >= 0 && offset < static_cast<int64_t>(items.size())) {
        playerVodController->arrProgramItems = items;
        playerVodController->curVodItem = items[static_cast<size_t>(offset)];
        playerVodController->initVodBeginTime = beginPlayTime;
    }
    if (programInfoWillPlay) playerVodController->curVodInfo = programInfoWillPlay;
    // Clears the end mark left by an earlier programme when a living engine is re-targeted.
    vodPlayBackDidEnded = false;
}

void ZVVideoPlayer::initPlaybackWillPlay(const ZVLiveInfoPtr& channel, const ZVEpgPtr& epgPlayback,
                                         std::optional<double> dateStartPlay) {
    ++mediaGeneration_;
    curPlayOffset = 0;
    totalPlayNum = 0;
    typeMediaPlay_ = ZVMediaType::catchUp;
    userActionMediaType_ = 2;
    playerPlaybackController = std::make_shared<ZVPlaybackMoviePlayerController>();
    placeVideoView(*viewForPlay, playerPlaybackController->view());
    playerPlaybackController->curPlaybackChannel = channel;
    playerPlaybackController->curPlaybackEpg = epgPlayback;
    playerPlaybackController->datePlaybackInitAbsoluteTime = dateStartPlay;
    // -1 means that no segment is chosen, and it stays so when the programme has no queue.
    // getPlaybackUrlWithDicHistoryUrl answers "" for it.
    playerPlaybackController->indexCurPlayInHistoryUrlArr = -1;
    if (epgPlayback && epgPlayback->dicmHistoryUrlQueue.is_object() && !epgPlayback->dicmHistoryUrlQueue.empty()) {
        // A missing start date counts as 0, so a first segment dated after 1970 ends the search at
        // once and index 0 is used. The call also sets the level in use.
        playerPlaybackController->indexCurPlayInHistoryUrlArr = getIndexOfHistoryQueueWithDicHistoryUrlAndAbsoluteTime(
            epgPlayback->dicmHistoryUrlQueue, dateStartPlay.value_or(0));
    }
}

// nullopt is kept for a missing controller; a missing or unreadable date gives 0.0, the beginning,
// instead.
std::optional<double> ZVVideoPlayer::startPositionForPlay() const {
    switch (typeMediaPlay_) {
    case ZVMediaType::catchUp: {
        if (!playerPlaybackController) return std::nullopt;
        const auto& date = playerPlaybackController->datePlaybackInitAbsoluteTime;
        const auto& epg = playerPlaybackController->curPlaybackEpg;
        if (!date || !epg) return 0.0;
        auto s = ZVTimeUtil::fullDateForTimeString(epg->startTime.value_or(""));
        auto e = ZVTimeUtil::fullDateForTimeString(epg->endTime.value_or(""));
        if (!s || !e) return 0.0;
        // With S = 1000 and E = 4600, D = 1900 gives 1900 on both sides and a position of 900. D =
        // 5000 gives 5000 against 4600, so play starts at 0. Both ends count as inside.
        double d = *date;
        // Inside [S, E]: the later of S and D equals the earlier of E and D.
        if (std::max(*s, d) == std::min(*e, d)) return std::max(0.0, d - *s);
        return 0.0;
    }
    case ZVMediaType::vod:
        if (!playerVodController) return std::nullopt;
        return playerVodController->initVodBeginTime;
    case ZVMediaType::live:
        if (!playerLiveController) return std::nullopt;
        // Converts "back from now" into a position within the window: a window of 7200 and a move
        // of -600 give 6600. The live edge is answered as 0.0, not as the window's length.
        if (playerLiveController->timeMoveInitBetNow < 0)
            return playerLiveController->timeMoveTotal + playerLiveController->timeMoveInitBetNow;
        return 0.0;
    default: return 0.0;
    }
}

bool ZVVideoPlayer::sendToDelegate(const std::function<void(ZVVideoPlayerDelegate&)>& operation) {
    assertMain();
    // The locked pointer keeps the delegate alive until the operation has returned and its mark
    // has been read.
    auto d = delegate_.lock();
    if (!d) return false;
    // The mark is cleared first so that an answer to an earlier operation is not taken for an
    // answer to this one.
    d->clearAnswerMark();
    operation(*d);
    return d->lastWasAnswered();
}

std::optional<double> ZVVideoPlayer::getDateInPlaybackUrlName(const std::optional<std::string>& url) {
    // 14 date characters and the extension make 18, so a bare "20240131200000.mp4" is refused
    // while "a/20240131200000.mp4" is read.
    if (!url || url->size() <= 18) return std::nullopt;
    size_t at = url->find(".mp4");
    if (at == std::string::npos) at = url->find(".MP4");
    // Fewer than 14 characters before the extension would make at - 14 wrap round, as size_t is
    // unsigned.
    if (at == std::string::npos || at < 14) return std::nullopt;
    return ZVTimeUtil::fullDateForTimeString(std::string_view(*url).substr(at - 14, 14));
}

// Relies on the queue being in ascending order of start. For starts 100, 200, 300 and time 250,
// index moves to 1 and the loop stops at 300. Of equal starts the last one wins.
int64_t ZVVideoPlayer::getIndexOfHistoryQueueWithDicHistoryUrlAndAbsoluteTime(const core::Json& queue,
                                                                              double absoluteTime) {
    std::string level;
    core::Json list = ZVCommonUtil::getUrlListWithStrBitrite(queue, std::nullopt, &level);
    if (!level.empty()) strBitriteInUse = level;
    int64_t index = 0;
    if (!list.is_array()) return 0;
    for (size_t i = 0; i < list.size(); ++i) {
        std::optional<std::string> url;
        if (list[i].is_string()) url = list[i].get<std::string>();
        auto date = getDateInPlaybackUrlName(url);
        // An entry that is not a string or has no readable date ends the search too, so later
        // segments are not considered.
        if (!date || *date > absoluteTime) break;
        index = static_cast<int64_t>(i);
    }
    return index;
}

bool ZVVideoPlayer::isTimeShiftUrl(const std::string& url) { return zvplayurl::isTimeShiftUrl(url); }

namespace {
// Turns an absent or non-string entry into "", because get<std::string>() throws on another JSON
// type.
std::string textOf(const std::optional<core::Json>& v) {
    return v && v->is_string() ? v->get<std::string>() : std::string();
}
}  // namespace

// Gives "" for web-live and live-site media, whose controller holds no channel.
std::string ZVVideoPlayer::getLivingUrlOriginalCurrentPlay() {
    if (!playerLiveController || !playerLiveController->curLiveInfoWithCurEpg ||
        !playerLiveController->curLiveInfoWithCurEpg->liveInfo)
        return "";
    const auto& info = playerLiveController->curLiveInfoWithCurEpg->liveInfo;
    std::string level;
    auto url = ZVCommonUtil::getUrlWithStrBitrite(info->channelUrl, strBitriteInUse, &level);
    // An unset level stays unset here, unlike in the catch-up look-ups, which store the level they
    // find in any case.
    if (strBitriteInUse && !level.empty()) strBitriteInUse = level;
    return textOf(url);
}

std::string ZVVideoPlayer::getTimeShiftUrlWithLivingUrl(const std::string&) {
    // Must come before the time-shift look-up: it may replace the level in use, and the time-shift
    // entry is then asked for at that same level.
    std::string live = getLivingUrlOriginalCurrentPlay();
    std::string base = live;
    if (playerLiveController && playerLiveController->curLiveInfoWithCurEpg &&
        playerLiveController->curLiveInfoWithCurEpg->liveInfo) {
        // The level found for the time-shift entry is dropped, so strBitriteInUse keeps following
        // the live URL.
        std::string ignored;
        std::string shift = textOf(ZVCommonUtil::getUrlWithStrBitrite(
            playerLiveController->curLiveInfoWithCurEpg->liveInfo->timeshiftUrl, strBitriteInUse, &ignored));
        if (!shift.empty()) base = shift;
    }
    // Without a live controller the window is 0 and the base is "".
    double window = playerLiveController ? playerLiveController->timeMoveTotal : 0;
    return zvplayurl::timeShiftForm(base, window);
}

std::string ZVVideoPlayer::getLivingUrlWithTimeShiftUrl(const std::string&) {
    return zvplayurl::liveForm(getLivingUrlOriginalCurrentPlay());
}

std::string ZVVideoPlayer::getPlaybackUrlWithDicHistoryUrl(const core::Json& queue, int64_t index) {
    std::string level;
    // Asks without a level, just as the index search does, so an index found there refers to the
    // same list here.
    core::Json list = ZVCommonUtil::getUrlListWithStrBitrite(queue, std::nullopt, &level);
    if (!level.empty()) strBitriteInUse = level;
    if (!list.is_array() || index < 0 || index >= static_cast<int64_t>(list.size())) return "";
    const auto& v = list[static_cast<size_t>(index)];
    return v.is_string() ? v.get<std::string>() : "";
}
