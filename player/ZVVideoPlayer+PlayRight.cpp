/*
 * Turns an authorization result into a yes or no for playback and tells the app the reason through
 * notifications. The live and time-shift entry points copy their half of a live result into a
 * plain ZVAuthErrorInfo and hand it, with their own mask, to one common check. That check compares
 * the error code with one known code after another, and the first match settles the answer. When
 * the right is missing, it gathers what is playing from the controller of the current media type,
 * so that the purchase notice can carry it.
 */
#include <cstring>

#include "platform/core/NotificationCenter.h"
#include "platform/media/UrlRules.h"
#include "player/ZVVideoPlayer.h"
#include "shell/ZVSystemUtil.h"

std::string ZVVideoPlayer::getRealUrlForPlayWithOrginalUrlAndAppendInfo(const std::string& url,
                                                                        const std::string& appendInfo) {
    return media::joinAppendix(url, appendInfo);
}

// Reads just the controller that belongs to typeMediaPlay_. paying_type is set for live, vod and
// catch-up even without a controller, while the other keys depend on the objects behind them, so a
// listener has to cope with missing keys. Other types yield an empty info.
core::UserInfo ZVVideoPlayer::purchaseInfo() const {
    core::UserInfo info;
    switch (typeMediaPlay_) {
    case ZVMediaType::live:
        info["paying_type"] = mediaTypeValue(typeMediaPlay_);
        if (playerLiveController && playerLiveController->curLiveInfoWithCurEpg) {
            const auto& channel = playerLiveController->curLiveInfoWithCurEpg;
            if (channel->liveInfo && channel->liveInfo->channelID)
                info["paying_program_id"] = *channel->liveInfo->channelID;
            info["curLiveInfoWithCurEpg"] = channel;
        }
        break;
    case ZVMediaType::vod:
        info["paying_type"] = mediaTypeValue(typeMediaPlay_);
        if (playerVodController) {
            const auto& item = playerVodController->curVodItem;
            if (item && item->programID && !item->programID->empty()) info["paying_program_id"] = *item->programID;
            if (playerVodController->curVodInfo) info["curVodInfo"] = playerVodController->curVodInfo;
            info["arrProgramItems"] = playerVodController->arrProgramItems;
        }
        break;
    case ZVMediaType::catchUp:
        info["paying_type"] = mediaTypeValue(typeMediaPlay_);
        if (playerPlaybackController) {
            const auto& channel = playerPlaybackController->curPlaybackChannel;
            if (channel && channel->channelID) info["paying_program_id"] = *channel->channelID;
            if (channel) info["curPlaybackChannel"] = channel;
            if (playerPlaybackController->curPlaybackEpg)
                info["curPlaybackEpg"] = playerPlaybackController->curPlaybackEpg;
        }
        break;
    default: break;
    }
    return info;
}

// True means playback may go on, which covers the two preview codes as well as kOk; every refusal
// posts a notification before it returns false.
bool ZVVideoPlayer::isPermissionPlayWithAfterAuthUrlAndAclMask(const ZVAuthErrorInfo& result, long long aclMask) {
    auto& nc = core::NotificationCenter::defaultCenter();
    auto post = [&](const char* name, core::UserInfo info = {}) { nc.post(name, {}, std::move(info)); };
    auto disappear = [&] { sendToDelegate([&](ZVVideoPlayerDelegate& d) { d.ZVPlayerNeedDisappear(*this); }); };
    const std::string& code = result.errorCode();
    if (code == zvauth::kNeedLogin) {
        disappear();
        post(zvplayer::kNotiLogin);
        return false;
    }
    if (code == zvauth::kNeedRelogin) {
        post(zvplayer::kNotiRelogin);
        return false;
    }
    if (code == zvauth::kNoRight) {
        if (typeMediaPlay_ == ZVMediaType::catchUp && aclMask == zvauth::kAclCatchUp)
            sendToDelegate([&](ZVVideoPlayerDelegate& d) { d.ZVPlayerLiveRecharge(*this); });
        // Collected before the delegate is told to let the player disappear, so the purchase
        // details do not depend on what the delegate does to the controllers.
        core::UserInfo info = purchaseInfo();
        disappear();
        post(zvplayer::kNotiBuy, std::move(info));
        return false;
    }
    if (code == zvauth::kFailUnknow) {
        post(zvplayer::kNotiError);
        return false;
    }
    if (code == zvauth::kNeedLoginWithPreview || code == zvauth::kNeedBuyWithPreview) {
        core::UserInfo info;
        // The listener gets its own shared copy, which stays valid after the caller's result is
        // gone.
        info["data"] = std::make_shared<ZVAuthErrorInfo>(result);
        post(code == zvauth::kNeedLoginWithPreview ? zvplayer::kNotiLoginPreview : zvplayer::kNotiBuyPreview,
             std::move(info));
        return true;
    }
    if (code == zvauth::kOk) {
        const std::string& appendix = result.strPlayAppending();
        // An appendix without acl= gives no mask to compare, so kOk alone decides; with one, the
        // requested aclMask must be allowed as well.
        if (appendix.find("acl=") == std::string::npos) return true;
        if (ZVSystemUtil::isACLWithRightInAuthorizationMask(aclMask, appendix)) return true;
        post(zvplayer::kNotiError);
        return false;
    }
    struct Plain {
        const char* code;
        const char* notification;
    };
    // Refusals that need nothing beyond their notification: no user info and no call to the
    // delegate.
    static const Plain plain[] = {
        {zvplayer::kAnotherDevice, zvplayer::kNotiAotherDevice},
        {zvauth::kNeedReBuyForExpire, zvplayer::kNotiRebuyExpire},
        {zvauth::kNeedReBuyForTimesUseUp, zvplayer::kNotiRebuyTimesUseup},
        {zvauth::kProgramUnboundProduct, zvplayer::kNotiProductUnbound},
        {zvauth::kUserNotExist, zvplayer::kNotiUserNotExist},
    };
    for (const auto& p : plain) {
        if (code == p.code) {
            post(p.notification);
            return false;
        }
    }
    if (code == zvauth::kUserLoginAnotherArea) {
        disappear();
        post(zvplayer::kNotiUserLoginOtherArea);
        return false;
    }
    // An unknown code, or none, is no right: playing on would ignore a refusal
    // the client cannot read.
    post(zvplayer::kNotiError);
    return false;
}

bool ZVVideoPlayer::isPermissionPlayWithAfterAuthUrlAndAclMaskLive(const ZVLiveAuthErrorInfo& result) {
    ZVAuthErrorInfo copy;
    copy.setErrorCode(result.errorCode());
    copy.setStrPlayAppending(result.strPlayAppending());
    copy.setPreviewDuration(result.previewDuration());
    copy.setStrPreviewAppending(result.strPreviewAppending());
    return isPermissionPlayWithAfterAuthUrlAndAclMask(copy, zvauth::kAclLive);
}

// The result holds separate codes and appendices for live and time-shift, so a channel can be
// allowed live and refused here. The preview fields are the same ones the live check uses.
bool ZVVideoPlayer::isPermissionPlayWithAfterAuthUrlAndAclMaskTimeShift(const ZVLiveAuthErrorInfo& result) {
    ZVAuthErrorInfo copy;
    copy.setErrorCode(result.errorCodeTimeShit());
    copy.setStrPlayAppending(result.strTimeShitPlayingAppending());
    copy.setPreviewDuration(result.previewDuration());
    copy.setStrPreviewAppending(result.strPreviewAppending());
    return isPermissionPlayWithAfterAuthUrlAndAclMask(copy, zvauth::kAclTimeShift);
}
