// Titles of the cable gateway: item data, play eligibility, and the play
// counter that stands for their position.
#include <atomic>
#include <cstdlib>

#include "foundation/ZVTimeUtil.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Text.h"
#include "platform/ui/Alert.h"
#include "player/ZVGatewayText.h"
#include "player/ZVVideoPlayer.h"
#include "shell/ZVPreferenceUtil.h"
#include "vod/ZVGWVodUtil_A7.h"

namespace {

std::string pref(const char* key) { return ZVPreferenceUtil::getGlobalKey(key).value_or(""); }

}  // namespace

// Counting starts at 1, which leaves 0 free to mean that a player has no token yet. The atomic
// counter keeps two threads from drawing the same number.
uint64_t zvplayer::newGatewayToken() {
    static std::atomic<uint64_t> next{1};
    return next++;
}

// Creates the token on first use, which is why a const method casts its constness away. Requests
// carry this number in place of a pointer to the player, and isMine compares it when the answer
// arrives.
std::any ZVVideoPlayer::gatewayController() const {
    auto* self = const_cast<ZVVideoPlayer*>(this);
    if (self->gatewayToken_ == 0) self->gatewayToken_ = zvplayer::newGatewayToken();
    return zvplayer::GatewayToken{gatewayToken_};
}

// The four values are escaped for use in a query, while the base is used as it stands and must not
// end in "/" if a double slash is to be avoided.
std::string ZVVideoPlayer::gatewayItemDataUrl(const std::string& base, const std::string& client,
                                              const std::string& account, const std::string& assetId,
                                              const std::string& providerId) {
    return base + "/GetItemData?client=" + zvgwtext::queryValue(client) + "&account=" + zvgwtext::queryValue(account) +
           "&titleAssetId=" + zvgwtext::queryValue(assetId) + "&titleProviderId=" + zvgwtext::queryValue(providerId);
}

std::string ZVVideoPlayer::gatewayEligibilityUrl(const std::string& base) {
    std::string b = base;
    // Eligibility lives beside the "/u1" path, not under it: "h/u1" becomes
    // "h/ValidatePlayEligibility". The size test keeps the subtraction from wrapping around on a
    // shorter base.
    if (b.size() >= 3 && b.compare(b.size() - 3, 3, "/u1") == 0) b.resize(b.size() - 3);
    return b + "/ValidatePlayEligibility";
}

std::string ZVVideoPlayer::gatewayEligibilityBody(const std::string& client, const std::string& account,
                                                  const ZVVodInfo& p) {
    std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ValidatePlayEligibility client =\"" +
                       zvgwtext::xmlAttribute(client) + "\" account =\"" + zvgwtext::xmlAttribute(account) +
                       "\" assetId =\"" + zvgwtext::xmlAttribute(p.assetID.value_or("")) +
                       "\" serviceType =\"1\" programType =\"0\" serviceId =\"" +
                       zvgwtext::xmlAttribute(p.gwServiceID.value_or("")) + "\"";
    // The parent title is named only when selectableltemCount holds some text; any text will do,
    // even "0".
    if (!p.selectableltemCount.value_or("").empty())
        body += " titleAssetId=\"" + zvgwtext::xmlAttribute(p.parentAssetID.value_or("")) + "\"";
    return body + " />";
}

// First step in starting a gateway title. The answer arrives in didGetVodItemData, which asks for
// eligibility, and gwdidGetPlayEligibility then starts playback or refuses it. The steps are
// joined only by notifications carrying this player's token.
void ZVVideoPlayer::getItemData(const std::string& assetId, const std::string& providerId) {
    std::any controller = gatewayController();
    core::dispatch::global(core::dispatch::Priority::Default).async([assetId, providerId, controller] {
        std::string url = gatewayItemDataUrl(pref("gw_vod_a7_server_url"), pref("gw_client_id"), pref("gw_account"),
                                             assetId, providerId);
        std::make_shared<ZVGWVodUtil_A7>()->getGetFolderContentsXml(url, controller);
    });
}

namespace {
// A token of 0 matches nothing, so a player that has never sent a request ignores every answer.
bool isMine(const core::Notification& n, uint64_t token) {
    const auto* t = core::infoGet<zvplayer::GatewayToken>(n.userInfo, "controller");
    return t && token != 0 && t->id == token;
}
}  // namespace

void ZVVideoPlayer::didGetVodItemData(const core::Notification& n) {
    // Only the answer to this engine's own request.
    if (!isMine(n, gatewayToken_)) return;
    const auto* list = core::infoGet<GWVodList>(n.userInfo, "ItemData");
    if (!list) return;
    auto programmes = zvgw::programsOf(*list);
    // Only the first programme is used, so an empty list or a null first entry ends the start
    // here.
    if (programmes.empty() || !programmes.front()) return;
    ZVVodInfoPtr p = programmes.front();
    // The programme and its item wait in these two members until the eligibility answer comes, so
    // both must be set before the request at the end goes out.
    vodInfo4VodAssociation = p;
    auto item = std::make_shared<ZVVodItem>();
    item->programID = p->programID;
    item->titleName = p->programName;
    item->movieAssetID = p->assetID;
    item->movieProviderID = p->providerID;
    item->episodeID = "1";
    // strtoll reads the leading digits only: "90 min" gives 90, and text without leading digits
    // gives 0.
    item->movieLength = std::strtoll(p->displayRunTime.value_or("0").c_str(), nullptr, 10);
    item->episodeName = p->programName;
    item->isFromGW = true;
    item->gwServiceID = p->gwServiceID;
    arrProgramItems4VodAssociation = {item};
    getValidatePlayEligibilitywith(p);
}

void ZVVideoPlayer::getValidatePlayEligibilitywith(const ZVVodInfoPtr& info) {
    if (!info) return;
    std::any controller = gatewayController();
    // The worker gets its own copy of the programme, so later changes to the shared object cannot
    // reach the request while it is being built.
    ZVVodInfo p = *info;
    core::dispatch::global(core::dispatch::Priority::Default).async([p, controller] {
        std::string body = gatewayEligibilityBody(pref("gw_client_id"), pref("gw_account"), p);
        std::make_shared<ZVGWVodUtil_A7>()->postGetFolderContentsXml(
            gatewayEligibilityUrl(pref("gw_vod_a7_server_url")), body, controller);
    });
}

// Last step of the start. "Y" plays the waiting item and "N" drops it and tells the user; any
// other flag, including a missing one, leaves everything as it is.
void ZVVideoPlayer::gwdidGetPlayEligibility(const core::Notification& n) {
    if (!isMine(n, gatewayToken_)) return;
    const auto* e = core::infoGet<std::shared_ptr<GWPlayEligibility>>(n.userInfo, "PlayEligibility");
    if (!e || !*e) return;
    std::string flag = (*e)->orderFlag.value_or("");
    // The flag decides whatever the price: a free title plays, an unbought one says so.
    if (flag == "Y") {
        // Nothing is waiting if a refusal has already cleared the list.
        if (arrProgramItems4VodAssociation.empty()) return;
        // Local copies keep the item and programme independent of the members while the player is
        // being reset.
        auto items = arrProgramItems4VodAssociation;
        auto info = vodInfo4VodAssociation;
        resetPlayerWithProgramPullScreenInfo(items, 0, static_cast<double>(gwVodPlayTime), info);
        sendToDelegate([](ZVVideoPlayerDelegate& d) { d.resetActionPannelRight(false); });
    } else if (flag == "N") {
        vodInfo4VodAssociation = nullptr;
        arrProgramItems4VodAssociation.clear();
        auto alert = std::make_shared<ui::AlertView>("温馨提示", "节目尚未订购，无法播放", nullptr, "确定");
        alert->show();
    }
}

// Reports the play counter as a fraction of the title's length, and closes the player once the
// counter reaches that length. Live has no length, so its bar is always full.
void ZVVideoPlayer::gwChangeProgressViewTextValue() {
    auto d = delegate_.lock();
    if (!d) return;
    // Only a delegate that answers progress moves sees them, or closes the
    // player at the end; there the bar is shown full as it goes.
    auto report = [&](double v) {
        return sendToDelegate([&](ZVVideoPlayerDelegate& del) { del.ZVPlayer_didChangeProgressValue(*this, v); });
    };
    // Asking also sends: this moves the bar to 1.0, and the result tells whether the delegate took
    // it.
    auto answersProgress = [&] { return report(1.0); };
    switch (typeMediaPlay_) {
    case ZVMediaType::live: report(1.0); return;
    case ZVMediaType::vod: {
        int64_t length =
            playerVodController && playerVodController->curVodItem ? playerVodController->curVodItem->movieLength : 0;
        // Testing this first also keeps a length of 0 out of the division below. With a length of
        // 120, a counter of 30 reports 0.25.
        if (gwVodPlayTime >= length) {
            if (answersProgress()) stopAndDismissPlayer();
            return;
        }
        report(static_cast<double>(gwVodPlayTime) / static_cast<double>(length));
        return;
    }
    case ZVMediaType::catchUp: {
        const auto* p = playerPlaybackController.get();
        if (!p || !p->curPlaybackEpg) return;
        // A missing or unreadable time counts as 0. If both are missing the length is 0, and the
        // programme is treated as finished.
        double s = ZVTimeUtil::fullDateForTimeString(p->curPlaybackEpg->startTime.value_or("")).value_or(0);
        double e = ZVTimeUtil::fullDateForTimeString(p->curPlaybackEpg->endTime.value_or("")).value_or(0);
        double length = e - s;
        if (static_cast<double>(gwVodPlayTime) >= length) {
            if (answersProgress()) stopAndDismissPlayer();
            return;
        }
        report(static_cast<double>(gwVodPlayTime) / length);
        return;
    }
    default: return;
    }
}
