// The live service's play-right evaluation.
#include "foundation/ZVCommonUtil.h"
#include "live/LiveInternal.h"
#include "live/ZVLiveAuthErrorInfo.h"
#include "live/ZVLiveUtil.h"
#include "platform/core/Log.h"
#include "platform/core/Text.h"
#include "shell/ZVSystemUtil.h"

namespace {

// The refusal reasons of the appendix: nothing when there is no such item.
std::optional<long long> errorReason(const std::string& appendix) {
    // Either separator starts a new item, so "?acl=0?errorReason=64" is read like its "&" form.
    // The prefix is 12 characters long, and the first item that begins with it decides.
    for (const std::string& item : zvlive::splitAny(appendix, "&?"))
        if (item.rfind("errorReason=", 0) == 0) return core::text::integerValue(std::string_view(item).substr(12));
    return std::nullopt;
}

// The code name of one 4-bit field of the reasons.
std::string reasonName(long long reasons, int shift) {
    // Reasons 48 is 0x30: shift 0 gives 0 and shift 4 gives 3.
    return ZVSystemUtil::convertAuthenticateResult((reasons >> shift) & 0xF);
}

}  // namespace

// Gives two verdicts from one check, live and time-shift, each with its own code and appendix. A
// refused right gets an empty appendix.
std::shared_ptr<ZVLiveAuthErrorInfo> ZVLiveUtil::getAuthAndStatisticsAppendingInfoWithChannelId(
    const std::optional<std::string>& channelId) {
    auto result = std::make_shared<ZVLiveAuthErrorInfo>();
    if (!channelId) {
        core::log::info("auth channel id nil");
        result->setErrorCode(zvauth::kFailUnknow);
        result->setErrorCodeTimeShit(zvauth::kFailUnknow);
        return result;
    }
    auto answer = ZVSystemUtil::sharedSingleton().getCheckRightResultWithAppendingInfo(
        "&channelid=" + ZVCommonUtil::encodeToPercentEscapeString(*channelId));
    if (!answer) {
        result->setErrorCode(zvauth::kFailUnknow);
        result->setErrorCodeTimeShit(zvauth::kFailUnknow);
        return result;
    }
    // Copied before the verdict is looked at, so a refused caller still gets the preview data.
    result->setStrPreviewAppending(answer->strPreviewAppending());
    result->setPreviewDuration(answer->previewDuration());
    const std::string& appendix = answer->strPlayAppending();
    // A refusal by the check itself covers both rights, and the acl mask is not consulted.
    if (answer->errorCode() != zvauth::kOk) {
        result->setErrorCode(answer->errorCode());
        result->setErrorCodeTimeShit(answer->errorCode());
        result->setStrPlayAppending("");
        result->setStrTimeShitPlayingAppending("");
        return result;
    }
    auto reasons = errorReason(appendix);
    // Without a usable reason the acl is not consulted either: "&acl=0&errorReason=-1" grants both
    // rights.
    if (!reasons || *reasons == -1) {
        result->setErrorCode(answer->errorCode());
        result->setErrorCodeTimeShit(answer->errorCode());
        result->setStrPlayAppending(appendix);
        result->setStrTimeShitPlayingAppending(appendix);
        return result;
    }
    result->setErrorCode(zvauth::kOk);
    result->setStrPlayAppending(appendix);
    // The mask decides and the reason only names the refusal. With "&acl=1&errorReason=48" live
    // stays granted, while time-shift is refused with the name of 48 >> 4 = 3.
    if (!ZVSystemUtil::isACLWithRightInAuthorizationMask(zvauth::kAclLive, appendix)) {
        result->setErrorCode(reasonName(*reasons, 0));
        result->setStrPlayAppending("");
    }
    result->setErrorCodeTimeShit(zvauth::kOk);
    result->setStrTimeShitPlayingAppending(appendix);
    if (!ZVSystemUtil::isACLWithRightInAuthorizationMask(zvauth::kAclTimeShift, appendix)) {
        result->setErrorCodeTimeShit(reasonName(*reasons, 4));
        result->setStrTimeShitPlayingAppending("");
    }
    return result;
}

// Needs both ids. If one is missing, the failure is returned without a request.
std::shared_ptr<ZVAuthErrorInfo> ZVLiveUtil::getAuthAndStatisticsAppendingInfoWithChannelIdAndEpgId(
    const std::optional<std::string>& channelId, const std::optional<std::string>& epgId) {
    auto result = std::make_shared<ZVAuthErrorInfo>();
    if (!channelId || !epgId) {
        core::log::info("auth channel or epg id nil");
        result->setErrorCode(zvauth::kFailUnknow);
        return result;
    }
    // The last argument is the place of the catch-up reason, above the live field at 0 and the
    // time-shift field at 4: 1024 >> 8 is 4.
    return ZVSystemUtil::sharedSingleton().checkServiceRight(
        "&channelid=" + ZVCommonUtil::encodeToPercentEscapeString(*channelId) +
            "&epgid=" + ZVCommonUtil::encodeToPercentEscapeString(*epgId),
        zvauth::kAclCatchUp, 8);
}
