/*
 * Describes the current play as a list of form fields and posts it to the address found in the
 * configuration. The fields are collected on the calling thread, while the player's state still
 * matches the event being reported; the configuration lookup and the blocking request then run on
 * a background queue. A failed request is logged and not tried again.
 */
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "foundation/UIDevice+IdentifierAddition.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/Text.h"
#include "platform/media/UrlRules.h"
#include "platform/net/HttpClient.h"
#include "player/ZVVideoPlayer.h"
#include "shell/ZVPreferenceUtil.h"
#include "shell/ZVSystemUtil.h"

// The cast cuts the fraction of a millisecond: 12.3456 s becomes "12345".
std::string zvplayer::millisecondsNow() {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(core::nowWall() * 1000));
    return buf;
}

namespace {

using zvplayer::millisecondsNow;

std::string text(const std::optional<std::string>& v) { return v.value_or(""); }

// application/x-www-form-urlencoded with RFC 3986's unreserved set kept.
std::string formBody(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string body;
    for (const auto& [k, v] : fields) {
        // Every field adds at least a "=", so an empty body can only mean that no field has been
        // written yet.
        if (!body.empty()) body += "&";
        // Escaping both sides keeps a "&" or "=" inside a name from being read as a separator.
        body += core::text::percentEscapeAllowing(k, "-._~") + "=" + core::text::percentEscapeAllowing(v, "-._~");
    }
    return body;
}

}  // namespace

// Fields that depend on the media come first, then those common to all plays. A missing
// controller, channel or programme gives an empty value instead of leaving the field out, and
// media other than these three kinds gets the common fields only.
std::vector<std::pair<std::string, std::string>> ZVVideoPlayer::gatherData(
    const std::optional<std::string>& seek) const {
    std::vector<std::pair<std::string, std::string>> f;
    switch (typeMediaPlay_) {
    case ZVMediaType::live: {
        ZVLiveInfoWithCurrentEpgPtr channel =
            playerLiveController ? playerLiveController->curLiveInfoWithCurEpg : nullptr;
        f.emplace_back("channelid", channel && channel->liveInfo ? text(channel->liveInfo->channelID) : "");
        f.emplace_back("epgName", channel && channel->currentEpg ? text(channel->currentEpg->currentProgramName) : "");
        std::string type;
        // Without a seek, the controller's valueTimeshift decides: exactly 1 gives "1", anything
        // else "3". With a seek, its text decides, and only the literal "0.0" gives "1"; "0" would
        // give "3".
        if (!seek) type = playerLiveController && playerLiveController->valueTimeshift == 1 ? "1" : "3";
        else type = *seek == "0.0" ? "1" : "3";
        f.emplace_back("type", type);
        break;
    }
    case ZVMediaType::vod: {
        ZVVodItemPtr item = playerVodController ? playerVodController->curVodItem : nullptr;
        f.emplace_back("programid", item ? text(item->programID) : "");
        f.emplace_back("type", "2");
        break;
    }
    case ZVMediaType::catchUp: {
        ZVLiveInfoPtr channel = playerPlaybackController ? playerPlaybackController->curPlaybackChannel : nullptr;
        ZVEpgPtr epg = playerPlaybackController ? playerPlaybackController->curPlaybackEpg : nullptr;
        f.emplace_back("channelid", channel ? text(channel->channelID) : "");
        f.emplace_back("epgName", epg ? text(epg->programName) : "");
        f.emplace_back("type", "4");
        break;
    }
    default: break;
    }
    std::string user = text(ZVPreferenceUtil::getGlobalKey("user_current"));
    // A play without a logged-in user is still reported, under this shared name.
    f.emplace_back("userid", user.empty() ? "freeuser" : user);
    f.emplace_back("location", text(ZVPreferenceUtil::getGlobalKey("user_location_code")));
    f.emplace_back("platform", core::device().idiom == "pad" ? "4" : "3");
    // The start of this play, taken now: a later start does not change this record.
    f.emplace_back("starttime", starttimeData);
    // Taken when the record is built, so each call reports the play as lasting up to that moment.
    f.emplace_back("endtime", millisecondsNow());
    f.emplace_back("serialNumber", UIDevice_IdentifierAddition::deviceUUIDHashMD5Length32());
    f.emplace_back("model", UIDevice_IdentifierAddition::getCurrentDeviceModel());
    return f;
}

void ZVVideoPlayer::sendGatherDataWithSeek(const std::optional<std::string>& seek) {
    auto fields = gatherData(seek);
    // The fields are moved in and the player is not captured, so the record still goes out if the
    // player is destroyed meanwhile.
    core::dispatch::global(core::dispatch::Priority::Default).async([fields = std::move(fields)] {
        core::Json config = ZVSystemUtil::sharedSingleton().getConfigUseCache(ZVSystemUtil::kConfigAllKey);
        // A configuration that is not an object yields end(), so the next line handles it just
        // like a missing key. Without a non-empty address, nothing is sent and nothing is logged.
        auto it = config.is_object() ? config.find("211") : config.end();
        if (it == config.end() || !it->is_string() || it->get<std::string>().empty()) return;
        std::string url = it->get<std::string>();
        std::string scheme = media::schemeOf(url);
        // The record names the user and the device: it goes only where configured, over HTTP(S).
        if (scheme != "http" && scheme != "https") return;
        net::HttpRequest req;
        req.method = "POST";
        req.url = url;
        req.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
        req.body = formBody(fields);
        req.timeoutSeconds = 30;
        // The form is never logged.
        if (net::HttpClient::perform(req).error) core::log::info("sendGatherData is failed");
    });
}
