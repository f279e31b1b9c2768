// Handing what plays to the box or a family device, and playing what the box
// hands back.
#include <cmath>
#include <cstdlib>

#include "boxlink/ZVInteractDataUtil.h"
#include "boxlink/ZVUdpUtil.h"
#include "foundation/ZVProgressHud.h"
#include "foundation/ZVTimeUtil.h"
#include "platform/core/Clock.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Localization.h"
#include "player/ZVVideoPlayer.h"
#include "shell/ZVSystemUtil.h"
#include "vod/ZVVodUtil.h"
#include "xmpp/ZVXMPPServerUtil.h"

namespace {

// The application URL the configuration gives under `key`; none without a text.
std::optional<std::string> appUrlOf(const char* key) {
    // The callers run this on a global queue, away from the main one, and send nothing if no URL
    // comes back.
    core::Json config = ZVSystemUtil::sharedSingleton().getConfigUseCache(ZVSystemUtil::kConfigAllKey);
    auto it = config.is_object() ? config.find(key) : config.end();
    if (it == config.end() || !it->is_string() || it->get<std::string>().empty()) return std::nullopt;
    return it->get<std::string>();
}

// A user-info value the box link gave as text, number or JSON, as text.
std::optional<std::string> textIn(const core::UserInfo& info, const std::string& key) {
    // Each possible type is asked for by itself, text first.
    if (const auto* s = core::infoGet<std::string>(info, key)) return *s;
    if (const auto* j = core::infoGet<core::Json>(info, key)) {
        if (j->is_string()) return j->get<std::string>();
        // Whole numbers must be caught before the general number test: as a double, 5 would become
        // "5.000000", which no longer matches a plain "5".
        if (j->is_number_integer()) return std::to_string(j->get<long long>());
        if (j->is_number()) return std::to_string(j->get<double>());
        return std::nullopt;
    }
    if (const auto* n = core::infoGet<long long>(info, key)) return std::to_string(*n);
    if (const auto* i = core::infoGet<int>(info, key)) return std::to_string(*i);
    if (const auto* d = core::infoGet<double>(info, key)) return std::to_string(*d);
    return std::nullopt;
}

// A number given as text or number; 0 for anything else.
double numberIn(const core::UserInfo& info, const std::string& key) {
    // Real numbers are taken directly, since the way through text keeps no more than six decimals.
    if (const auto* j = core::infoGet<core::Json>(info, key); j && j->is_number()) return j->get<double>();
    if (const auto* d = core::infoGet<double>(info, key)) return *d;
    auto t = textIn(info, key);
    if (!t) return 0;
    char* end = nullptr;
    double v = std::strtod(t->c_str(), &end);
    // strtod reads a leading number, so "90.5s" gives 90.5, while "abc" leaves end at the start
    // and gives 0. The isfinite test turns texts such as "nan" and "inf" into 0.
    return end != t->c_str() && std::isfinite(v) ? v : 0;
}

// The returned pointer shares ownership with the info. Callers have to expect nullptr when there
// is no such object under the key.
template <typename T>
std::shared_ptr<T> objectIn(const core::UserInfo& info, const std::string& key) {
    if (const auto* p = core::infoGet<std::shared_ptr<T>>(info, key)) return *p;
    return nullptr;
}

void notice(const char* text, double seconds) {
    // The text passed in is a localization key, not the final wording.
    ZVProgressHud::sharedSingleton()->showErrorWithStatus(core::localized(text), seconds);
}

constexpr const char* kCannotPlay = "该节目在移动终端暂时无法播放";

// 0 stands for a missing or unreadable date; callers add positions to it without a further test.
double dateOf(const std::optional<std::string>& text) {
    return text ? ZVTimeUtil::fullDateForTimeString(*text).value_or(0) : 0;
}

// Tests presence, not content: identifiers that are set but empty count as given.
bool hasBothIds(const ZVVodItem& item) { return item.movieProviderID && item.movieAssetID; }

// What a box names under "type" in its push and pull answers: the media types,
// with time-shift as a kind of its own.
enum class BoxContent { other, live, vod, catchUp, timeShift };

BoxContent boxContentIn(const core::UserInfo& info) {
    auto number = static_cast<long long>(numberIn(info, "type"));
    // 5 is taken out first because time-shift has no ZVMediaType of its own;
    // sendPullScreenResponseCommands answers with the same 5. A missing type reads as 0.
    if (number == 5) return BoxContent::timeShift;
    switch (mediaTypeFromValue(number)) {
    case ZVMediaType::live: return BoxContent::live;
    case ZVMediaType::vod: return BoxContent::vod;
    case ZVMediaType::catchUp: return BoxContent::catchUp;
    case ZVMediaType::none: break;
    }
    return BoxContent::other;
}

// Fills the item's box identifiers from the portal when one is missing (a global-queue call).
std::optional<std::pair<std::string, std::string>> lookUpIds(const ZVVodItem& item) {
    // Nothing comes back when the identifiers are already there, just as when the portal finds no
    // item, so callers must test the item itself afterwards.
    if (hasBothIds(item)) return std::nullopt;
    auto items = ZVVodUtil::sharedSingleton().getProgramInfoItem(item.programID.value_or(""), "", "",
                                                                 item.episodeID.value_or(""));
    if (!items || items->empty() || !items->front()) return std::nullopt;
    // Identifiers the portal leaves out become empty texts, which hasBothIds accepts, so the
    // content is still sent.
    return std::make_pair(items->front()->movieProviderID.value_or(""), items->front()->movieAssetID.value_or(""));
}

}  // namespace

// Date of the playing position, from the programme's start, the player's position and the begin
// offset. With index -1, a start of 20:00:00, a position of 900 and an offset of 300 give
// 20:10:00. A position of 100 lies before the offset, so nothing is taken off and the result is
// 20:01:40.
double ZVVideoPlayer::catchUpAbsoluteTime() const {
    const auto* p = playerPlaybackController.get();
    if (!p || !p->curPlaybackEpg) return 0;
    double s = dateOf(p->curPlaybackEpg->startTime);
    double c = p->currentPlaybackTime();
    // A position the player cannot give yet counts as 0, so NaN does not spread into the date.
    if (!std::isfinite(c)) c = 0;
    double b = p->seeBackBeginTimeBetFileName;
    if (p->indexCurPlayInHistoryUrlArr != -1) return b > 0 ? s + c : s + c - b;
    return c - b >= 0 ? s + c - b : s + c;
}

// Makes a test for work that comes back later. It yields the player if that still exists and
// mediaGeneration_ has not moved on since this call, otherwise nullptr. So it has to be made
// before the dispatch and is asked on the main queue, where the callbacks use the player. The weak
// pointer keeps waiting work from prolonging the player's life, while the shared one it yields
// holds the player until the callback ends.
std::function<std::shared_ptr<ZVVideoPlayer>()> ZVVideoPlayer::whileSameMedia() {
    std::weak_ptr<ZVVideoPlayer> weak = weak_from_this();
    uint64_t generation = mediaGeneration_;
    return [weak, generation]() -> std::shared_ptr<ZVVideoPlayer> {
        auto self = weak.lock();
        return self && self->mediaGeneration_ == generation ? self : nullptr;
    };
}

// Sending takes up to three steps: check the controller, fetch configuration and identifiers on a
// global queue, then check again and send on the main queue. The second check is needed because
// the media may have changed in between; such a push is dropped without a message. Gateway vod
// items and some gateway catch-up programmes need no fetched URL and are sent at once.
void ZVVideoPlayer::sendPushScreenCommands(const std::string& hostIp) {
    auto current = whileSameMedia();
    switch (typeMediaPlay_) {
    case ZVMediaType::live: {
        if (!playerLiveController || !playerLiveController->curLiveInfoWithCurEpg) return;
        core::dispatch::global(core::dispatch::Priority::Default).async([current, hostIp] {
            auto url = appUrlOf("2");
            core::dispatch::main().async([current, hostIp, url] {
                auto self = current();
                if (!self || !url || !self->playerLiveController || !self->playerLiveController->curLiveInfoWithCurEpg)
                    return;
                const auto& c = *self->playerLiveController;
                ZVLiveInfoPtr channel = c.curLiveInfoWithCurEpg->liveInfo;
                // Read here rather than at the time of the request, so the box gets the position
                // the viewer has reached by now.
                double v = c.valueTimeshift;
                if (v == 1) {
                    ZVUdpUtil::sharedSingleton().pushScreen(ZVBoxContent(channel), *url, 1, 0, hostIp);
                } else if (v >= 0 && v < 1) {
                    // v is the share of the time-shift window: with timeMoveTotal 3600 and v 0.75
                    // the box is sent the time 900 seconds ago. A value outside 0 to 1 sends
                    // nothing.
                    double at = core::nowWall() - c.timeMoveTotal * (1 - v);
                    ZVUdpUtil::sharedSingleton().pushScreen(ZVBoxContent(channel), *url,
                                                            ZVTimeUtil::formatFullDateFromDate(at), hostIp);
                }
            });
        });
        return;
    }
    case ZVMediaType::vod: {
        if (!playerVodController || !playerVodController->curVodItem) return;
        ZVVodItemPtr item = playerVodController->curVodItem;
        if (item->isFromGW) {
            // Gateway items go out without a portal lookup. Missing identifiers are set to empty
            // text in the playing item itself, so hasBothIds is true for it from then on.
            if (!item->movieProviderID) item->movieProviderID = "";
            if (!item->movieAssetID) item->movieAssetID = "";
            ZVUdpUtil::sharedSingleton().pushScreen(ZVBoxContent(item), "", 2, gwVodPlayTime, hostIp);
            return;
        }
        // The global queue works on a copy, because the playing item can be changed on the main
        // queue in the meantime.
        ZVVodItem copy = *item;
        core::dispatch::global(core::dispatch::Priority::Default).async([current, hostIp, copy] {
            auto url = appUrlOf("1");
            auto ids = lookUpIds(copy);
            core::dispatch::main().async([current, hostIp, url, ids] {
                auto self = current();
                if (!self || !self->playerVodController || !self->playerVodController->curVodItem) return;
                auto& item = self->playerVodController->curVodItem;
                // Written into the playing item, so a second push finds them there and skips the
                // portal.
                if (ids) {
                    item->movieProviderID = ids->first;
                    item->movieAssetID = ids->second;
                }
                // lookUpIds gives nothing both when the identifiers were there and when it failed;
                // this test tells the two apart.
                if (!url || !hasBothIds(*item)) return;
                double t = self->playerVodController->currentPlaybackTime();
                // A position that is NaN, infinite or negative becomes 0, since casting a
                // non-finite value to an integer is undefined. Fractions are cut off: 83.9 becomes
                // 83.
                long long offset = std::isfinite(t) && t > 0 ? static_cast<long long>(t) : 0;
                ZVUdpUtil::sharedSingleton().pushScreen(ZVBoxContent(item), *url, 2, offset, hostIp);
            });
        });
        return;
    }
    case ZVMediaType::catchUp: {
        auto* p = playerPlaybackController.get();
        if (!p || !p->curPlaybackChannel || !p->curPlaybackEpg) return;
        const auto& epg = *p->curPlaybackEpg;
        std::string status = epg.status.value_or("");
        // A gateway channel takes the direct way if the programme has status 1 or 2 and an asset
        // id. Otherwise it goes through the fetched URL below, like any other channel.
        if (p->curPlaybackChannel->from.value_or("") == "2" && (status == "2" || status == "1") &&
            !epg.assetId.value_or("").empty()) {
            double s = dateOf(epg.startTime), e = dateOf(epg.endTime), now = core::nowWall();
            // gwVodPlayTime counts seconds from the programme's start: 600 after 20:00:00 is sent
            // as 20:10:00.
            std::string at = ZVTimeUtil::formatFullDateFromDate(s + static_cast<double>(gwVodPlayTime));
            // While the programme is on air, the position alone is sent, in the same form as for a
            // time-shifted channel; outside that span the programme's start time goes along too.
            if (s <= now && now <= e)
                ZVUdpUtil::sharedSingleton().pushScreen(ZVBoxContent(p->curPlaybackChannel), "", at, hostIp);
            else
                ZVUdpUtil::sharedSingleton().pushScreen(ZVBoxContent(p->curPlaybackChannel), "",
                                                        epg.startTime.value_or(""), at, hostIp);
            return;
        }
        core::dispatch::global(core::dispatch::Priority::Default).async([current, hostIp] {
            // The key is "2" for channel content, live and catch-up alike, and "1" for vod.
            auto url = appUrlOf("2");
            core::dispatch::main().async([current, hostIp, url] {
                auto self = current();
                if (!self || !url || !self->playerPlaybackController) return;
                const auto& c = *self->playerPlaybackController;
                // Channel and programme are looked up anew through the controller, since the
                // global step held no reference to them.
                if (!c.curPlaybackChannel || !c.curPlaybackEpg) return;
                ZVUdpUtil::sharedSingleton().pushScreen(
                    ZVBoxContent(c.curPlaybackChannel), *url, c.curPlaybackEpg->startTime.value_or(""),
                    ZVTimeUtil::formatFullDateFromDate(self->catchUpAbsoluteTime()), hostIp);
            });
        });
        return;
    }
    default: return;
    }
}

// Follows sendPushScreenCommands but addresses a JID and has no separate gateway branches. Live
// and vod pass an empty URL, so live needs no configuration and is sent at once, while vod visits
// the global queue just for its identifiers. Catch-up does fetch the URL and gives up without one.
void ZVVideoPlayer::sendXMPPPushScreenCommandsToJID(const std::string& jid) {
    auto current = whileSameMedia();
    switch (typeMediaPlay_) {
    case ZVMediaType::live: {
        if (!playerLiveController || !playerLiveController->curLiveInfoWithCurEpg) return;
        const auto& c = *playerLiveController;
        ZVLiveInfoPtr channel = c.curLiveInfoWithCurEpg->liveInfo;
        double v = c.valueTimeshift;
        auto& xmpp = ZVXMPPServerUtil::sharedSingleton();
        if (v == 1) xmpp.xmppPushScreen(ZVBoxContent(channel), "", 1, 0, jid);
        else if (v >= 0 && v < 1)
            xmpp.xmppPushScreen(ZVBoxContent(channel), "",
                                ZVTimeUtil::formatFullDateFromDate(core::nowWall() - c.timeMoveTotal * (1 - v)), jid);
        return;
    }
    case ZVMediaType::vod: {
        if (!playerVodController || !playerVodController->curVodItem) return;
        ZVVodItem copy = *playerVodController->curVodItem;
        core::dispatch::global(core::dispatch::Priority::Default).async([current, jid, copy] {
            auto ids = lookUpIds(copy);
            core::dispatch::main().async([current, jid, ids] {
                auto self = current();
                if (!self || !self->playerVodController || !self->playerVodController->curVodItem) return;
                auto& item = self->playerVodController->curVodItem;
                if (ids) {
                    item->movieProviderID = ids->first;
                    item->movieAssetID = ids->second;
                }
                // An item whose identifiers neither came with it nor were found is not sent, and
                // the viewer gets no message about it here.
                if (!hasBothIds(*item)) return;
                double t = self->playerVodController->currentPlaybackTime();
                long long offset = std::isfinite(t) && t > 0 ? static_cast<long long>(t) : 0;
                ZVXMPPServerUtil::sharedSingleton().xmppPushScreen(ZVBoxContent(item), "", 2, offset, jid);
            });
        });
        return;
    }
    case ZVMediaType::catchUp: {
        if (!playerPlaybackController) return;
        core::dispatch::global(core::dispatch::Priority::Default).async([current, jid] {
            auto url = appUrlOf("2");
            core::dispatch::main().async([current, jid, url] {
                auto self = current();
                if (!self || !url || !self->playerPlaybackController) return;
                const auto& c = *self->playerPlaybackController;
                if (!c.curPlaybackChannel || !c.curPlaybackEpg) return;
                ZVXMPPServerUtil::sharedSingleton().xmppPushScreen(
                    ZVBoxContent(c.curPlaybackChannel), *url, c.curPlaybackEpg->startTime.value_or(""),
                    ZVTimeUtil::formatFullDateFromDate(self->catchUpAbsoluteTime()), jid);
            });
        });
        return;
    }
    default: return;
    }
}

void ZVVideoPlayer::sendPullScreenCommands(const std::string& hostIp) {
    ZVUdpUtil::sharedSingleton().pullScreen(hostIp);
}

void ZVVideoPlayer::sendXMPPPullScreenCommandsToJID(const std::string& jid) {
    ZVXMPPServerUtil::sharedSingleton().xmppPullScreenWithFriend(jid);
}

// Answers a pull request from host and port with what plays here, using one pair of dispatches for
// all media types. Type, generation and a copy of the vod item are taken right away; the answer is
// dropped if the media has changed since or no URL is found. The first argument is not used.
void ZVVideoPlayer::sendPullScreenResponseCommands(const std::string&, const std::string& host, uint16_t port) {
    std::weak_ptr<ZVVideoPlayer> weak = weak_from_this();
    uint64_t generation = mediaGeneration_;
    ZVMediaType type = typeMediaPlay_;
    std::optional<ZVVodItem> item;
    if (type == ZVMediaType::vod && playerVodController && playerVodController->curVodItem)
        item = *playerVodController->curVodItem;
    core::dispatch::global(core::dispatch::Priority::Default).async([weak, generation, type, item, host, port] {
        auto url = appUrlOf(type == ZVMediaType::vod ? "1" : "2");
        std::optional<std::pair<std::string, std::string>> ids;
        if (item) ids = lookUpIds(*item);
        core::dispatch::main().async([weak, generation, type, url, ids, host, port] {
            auto self = weak.lock();
            if (!self || self->mediaGeneration_ != generation || !url) return;
            auto& udp = ZVUdpUtil::sharedSingleton();
            if (type == ZVMediaType::live && self->playerLiveController &&
                self->playerLiveController->curLiveInfoWithCurEpg) {
                const auto& c = *self->playerLiveController;
                ZVBoxContent channel(c.curLiveInfoWithCurEpg->liveInfo);
                double v = c.valueTimeshift;
                // The number after the URL names the kind of content: 1 for live, 5 for
                // time-shift, 2 for vod and 3 for catch-up. 5 is the value boxContentIn reads as
                // time-shift, so both directions have to change together.
                if (v == 1) udp.pullScreenResponse(channel, *url, 1, host, port, "", "", 0);
                else if (v >= 0 && v < 1)
                    udp.pullScreenResponse(
                        channel, *url, 5, host, port, "",
                        ZVTimeUtil::formatFullDateFromDate(core::nowWall() - c.timeMoveTotal * (1 - v)), 0);
            } else if (type == ZVMediaType::vod && self->playerVodController && self->playerVodController->curVodItem) {
                auto& it = self->playerVodController->curVodItem;
                // As in the push, the identifiers are kept in the playing item, and without both
                // of them no answer is sent.
                if (ids) {
                    it->movieProviderID = ids->first;
                    it->movieAssetID = ids->second;
                }
                if (!hasBothIds(*it)) return;
                double t = self->playerVodController->currentPlaybackTime();
                long long offset = std::isfinite(t) && t > 0 ? static_cast<long long>(t) : 0;
                udp.pullScreenResponse(ZVBoxContent(it), *url, 2, host, port, "", "", offset);
            } else if (type == ZVMediaType::catchUp && self->playerPlaybackController &&
                       self->playerPlaybackController->curPlaybackEpg) {
                const auto& c = *self->playerPlaybackController;
                double s = dateOf(c.curPlaybackEpg->startTime);
                double now = c.currentPlaybackTime();
                // With a start of 20:00:00, a position of 900 and a begin offset of 300 the answer
                // names 20:10:00. An unknown position counts as 0.
                double at = s + (std::isfinite(now) ? now : 0) - c.seeBackBeginTimeBetFileName;
                udp.pullScreenResponse(ZVBoxContent(c.curPlaybackChannel), *url, 3, host, port,
                                       c.curPlaybackEpg->startTime.value_or(""), ZVTimeUtil::formatFullDateFromDate(at),
                                       0);
            }
        });
    });
}

namespace {

// Seconds back from now to the absolute time; a time to come counts as now.
double secondsBackTo(const core::UserInfo& info) {
    auto text = textIn(info, "absoluteTime");
    // A time 600 seconds ago gives -600. A missing or unreadable time falls back to now and gives
    // about 0, the value plain live passes.
    double at = text ? ZVTimeUtil::fullDateForTimeString(*text).value_or(core::nowWall()) : core::nowWall();
    return std::min(0.0, at - core::nowWall());
}

// The programme and the index of the box's item in its list; fetched on a global queue.
struct FoundProgramme {
    ZVVodInfoPtr info;
    std::vector<ZVVodItemPtr> items;
    // Stays 0 when no item matches, so it does not tell whether one was found.
    int64_t index = 0;
};

FoundProgramme findProgramme(const ZVVodItem& item) {
    FoundProgramme found;
    std::string programId = item.programID.value_or("");
    // A null info is left for the caller to judge, while a missing item list becomes an empty one.
    found.info = ZVVodUtil::sharedSingleton().getProgramInfo(programId, "", "");
    found.items =
        ZVVodUtil::sharedSingleton().getProgramInfoItem(programId, "", "", "").value_or(std::vector<ZVVodItemPtr>{});
    for (size_t i = 0; i < found.items.size(); ++i) {
        // The wanted id is tested first because two unset ids would compare equal, and the first
        // item without an id would pass for a match.
        if (found.items[i] && item.programItemID && found.items[i]->programItemID == item.programItemID) {
            found.index = static_cast<int64_t>(i);
            break;
        }
    }
    return found;
}

}  // namespace

// Acts on the box's answer. NO, TIMEOUT and NOPLAY each get their own message; a missing result or
// one other than YES is ignored silently. For YES the type picks the reset method that receives
// the content. Afterwards the delegate resets its action panel, with true for channel content and
// false for vod; the dvb branch leaves that call out.
void ZVVideoPlayer::resetPlayerWithPullScreenNotification(const core::Notification& n) {
    // An answer reaches only an engine that plays something and is not closing.
    if (isZVPlayerDisappearing || !controllerOfType()) return;
    const auto& info = n.userInfo;
    std::string result = textIn(info, "result").value_or("");
    if (result == "NO") return notice(kCannotPlay, 1.0);
    if (result == "TIMEOUT") return notice("拉屏超时", 1.0);
    if (result == "NOPLAY") return notice("机顶盒无播放内容", 1.0);
    if (result != "YES") return;
    auto success = [] { ZVProgressHud::sharedSingleton()->showSuccessWithStatus(core::localized("拉屏成功"), 1.0); };
    // Used by live, catch-up and time-shift. Each of them tests it for itself, because vod comes
    // without a channel.
    auto live = objectIn<ZVLiveInfoWithCurrentEpg>(info, "live");
    switch (boxContentIn(info)) {
    case BoxContent::live:
        if (!live) return notice(kCannotPlay, 1.0);
        success();
        // 1 is the slider value that stands for live. A gateway channel is switched without
        // touching the slider here.
        if (live->liveInfo->from.value_or("") != "2") resetProgressWithValue(1.0);
        resetPlayerWithChannelPullScreenInfo(live, 0);
        sendToDelegate([](ZVVideoPlayerDelegate& d) { d.resetActionPannelRight(true); });
        return;
    case BoxContent::vod: {
        if (textIn(info, "play_type").value_or("") == "dvb") {
            // getItemData receives nothing but the two identifiers, so the offset has to be in
            // gwVodPlayTime before the call. Fractions are cut off: 95.7 becomes 95.
            gwVodPlayTime = static_cast<int64_t>(std::trunc(numberIn(info, "offsetTime")));
            getItemData(textIn(info, "assetId").value_or(""), textIn(info, "providerId").value_or(""));
            return;
        }
        auto vod = objectIn<ZVVodItem>(info, "vod");
        if (!vod) return notice(kCannotPlay, 1.0);
        double offset = numberIn(info, "offsetTime");
        std::weak_ptr<ZVVideoPlayer> weak = weak_from_this();
        // Taken before the lookup starts; if other media begins meanwhile, the numbers differ and
        // the late result does not replace it.
        uint64_t generation = mediaGeneration_;
        ZVVodItem copy = *vod;
        core::dispatch::global(core::dispatch::Priority::Default).async([weak, generation, copy, offset] {
            auto found = findProgramme(copy);
            core::dispatch::main().async([weak, generation, found, offset] {
                auto self = weak.lock();
                if (!self || self->mediaGeneration_ != generation) return;
                // Success is reported after this test because the portal may not know the
                // programme. The channel branches have their content in the notification and
                // report at once.
                if (!found.info) return notice(kCannotPlay, 1.0);
                ZVProgressHud::sharedSingleton()->showSuccessWithStatus(core::localized("拉屏成功"), 1.0);
                self->resetPlayerWithProgramPullScreenInfo(found.items, found.index, offset, found.info);
                self->sendToDelegate([](ZVVideoPlayerDelegate& d) { d.resetActionPannelRight(false); });
            });
        });
        return;
    }
    case BoxContent::catchUp: {
        if (!live) return notice(kCannotPlay, 1.0);
        success();
        auto epg = objectIn<ZVEpg>(info, "epg");
        auto text = textIn(info, "absoluteTime");
        // Unlike for time-shift, a missing time becomes 0 here and not now. The programme may
        // likewise be null, and both are handed on as they are.
        double at = text ? ZVTimeUtil::fullDateForTimeString(*text).value_or(0) : 0;
        resetPlayerWithPlaybackPullScreenInfo(live->liveInfo, epg, at);
        sendToDelegate([](ZVVideoPlayerDelegate& d) { d.resetActionPannelRight(true); });
        return;
    }
    case BoxContent::timeShift:
        if (!live) return notice(kCannotPlay, 1.0);
        success();
        // The second argument is the distance from now in seconds: 0 for live, negative for a
        // point in the past.
        resetPlayerWithChannelPullScreenInfo(live, secondsBackTo(info));
        sendToDelegate([](ZVVideoPlayerDelegate& d) { d.resetActionPannelRight(true); });
        return;
    case BoxContent::other: return notice("拉屏失败", 1.0);
    }
}

// Reads the same info as the pull answer but says less. A result other than YES or an unknown type
// gives one message for all cases; after that, missing content ends the call without a word. There
// is no success message and no reset of the action panel.
void ZVVideoPlayer::resetPlayerWithPushScreenNotification(const core::Notification& n) {
    if (isZVPlayerDisappearing || !controllerOfType()) return;
    const auto& info = n.userInfo;
    BoxContent type = boxContentIn(info);
    if (textIn(info, "result").value_or("") != "YES" || type == BoxContent::other)
        return notice("当前节目暂不支持OTT平台播放", 1.5);
    auto live = objectIn<ZVLiveInfoWithCurrentEpg>(info, "live");
    switch (type) {
    case BoxContent::live:
        if (!live) return;
        // Done for gateway channels too, unlike in the pull answer.
        resetProgressWithValue(1.0);
        resetPlayerWithChannelPullScreenInfo(live, 0);
        return;
    case BoxContent::vod: {
        auto vod = objectIn<ZVVodItem>(info, "vod");
        if (!vod) return;
        double offset = numberIn(info, "offsetTime");
        std::weak_ptr<ZVVideoPlayer> weak = weak_from_this();
        uint64_t generation = mediaGeneration_;
        ZVVodItem copy = *vod;
        // The portal calls run off the main queue on a copy of the item; the player is touched
        // again on the main queue alone.
        core::dispatch::global(core::dispatch::Priority::Default).async([weak, generation, copy, offset] {
            auto found = findProgramme(copy);
            core::dispatch::main().async([weak, generation, found, offset] {
                auto self = weak.lock();
                // Changed media and a programme the portal does not know both end here silently.
                if (!self || self->mediaGeneration_ != generation || !found.info) return;
                self->resetPlayerWithProgramPullScreenInfo(found.items, found.index, offset, found.info);
            });
        });
        return;
    }
    case BoxContent::catchUp: {
        if (!live) return;
        auto text = textIn(info, "absoluteTime");
        double at = text ? ZVTimeUtil::fullDateForTimeString(*text).value_or(0) : 0;
        // Without a time the position is 0, and without a programme in the info the second
        // argument is null.
        resetPlayerWithPlaybackPullScreenInfo(live->liveInfo, objectIn<ZVEpg>(info, "epg"), at);
        return;
    }
    case BoxContent::timeShift:
        if (!live) return;
        // An absoluteTime still to come is cut to 0, so the channel starts live rather than ahead
        // of it.
        resetPlayerWithChannelPullScreenInfo(live, secondsBackTo(info));
        return;
    case BoxContent::other: return;
    }
}
