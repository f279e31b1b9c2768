// The portal answers every operation with JSON whose "data" each service
// maps into its records: live channels and guides, programmes and episodes,
// the account, the cloud records, the configuration, business and voice
// keywords, the push service's resources, the version lookup. Each input is
// any JSON (or any text) given as one operation's reply over loopback, and
// given straight to every record converter; nothing may crash, hang or
// corrupt memory.
//
// Input: byte 0 picks the operation; the rest is the reply's "data" when it
// is JSON, else the reply text as it stands.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "account/ZVAccountUtil.h"
#include "account/ZVUserInfo.h"
#include "account/ZVUserInfo4Belvaran.h"
#include "account/ZVUserInfo4Kostrel.h"
#include "account/ZVUserInfo4Morvicke.h"
#include "foundation/ZVError.h"
#include "fuzz/FuzzPeer.h"
#include "live/ZVLiveUtil.h"
#include "portal/ZVNetworkUtil+Apns.h"
#include "shell/ZVAppUpdateChecker.h"
#include "shell/ZVSystemUtil.h"
#include "store/ZVCloudUtil.h"
#include "vod/ZVVodUtil.h"

namespace {

using core::Json;
using Op = std::function<void()>;

// These accessors look the singleton up at each call instead of keeping a reference, so an
// operation run after a reset does not work on an instance fetched before it.
ZVLiveUtil& live() { return ZVLiveUtil::sharedSingleton(); }
ZVVodUtil& vod() { return ZVVodUtil::sharedSingleton(); }
ZVAccountUtil& account() { return *ZVAccountUtil::sharedSingleton(); }
ZVSystemUtil& systemUtil() { return ZVSystemUtil::sharedSingleton(); }
ZVCloudUtil& cloud() { return ZVCloudUtil::sharedSingleton(); }

// The answer arrives through a callback, so the main loop is run here until it has come. The
// callback writes to a local by reference: returning before it has run would leave it a dangling
// address. Reply and error are both ignored, since completion is all that is waited for.
void pushResource() {
    bool done = false;
    ZVNetworkUtil_Apns::getPushResource(Json{{"resourceId", "r1"}},
                                        [&done](std::optional<Json>, core::ErrorPtr) { done = true; });
    zvfuzz::runMainUntil([&done] { return done; });
}

// The table is built on the first call and kept. Its order is the input format: byte 0 modulo the
// table's size is the index, so inserting, removing or moving an entry makes saved inputs run a
// different operation. With the 52 entries here, 0 is the live category list, 31 the login and 51
// the push resource. A byte reaches at most 255, so entries past the 256th would never be chosen.
const std::vector<Op>& operations() {
    static const std::vector<Op> ops = {
        // live
        [] { live().getLiveCategoryList(); },
        [] { live().getChannelInfoListCoke("0", 0, 1000, "", "", 2); },
        [] { live().getChannelInfoList("1", 0, 50, "", "", 0); },
        [] { live().getCurrentEPGInfo("1", 0, 50, 0); },
        [] { live().getLiveInfoWithCurrentEpg("1", 0, 50, "", "", 0); },
        [] { live().getEPGInfoList(std::string("c1"), 1767225600.0, 1767312000.0); },
        [] { live().getChannelStatus(std::string("c1")); },
        [] { live().getLiveLocation(); },
        [] { live().getLiveLocationChannel(std::string("l1")); },
        [] { live().getLiveMorvickeLocation(); },
        [] { live().getLiveMorvickeSite(std::string("l1")); },
        [] { live().searchLiveSite(std::string("k")); },
        [] { live().searchLiveLocationChannel(std::string("k")); },
        [] { live().getLiveNetColumnInfoList(); },
        [] { live().getLiveNetCategoryInfoList(std::string("c")); },
        [] { live().getLiveNetChannelInfoList(std::string("c")); },
        [] { live().searchLiveNetChannel(std::string("k"), std::string("c")); },
        [] { live().getCommentList(std::string("p1"), 1); },
        [] { live().appendComment(std::string("p1"), 1, std::nullopt, std::string("x")); },
        [] { live().getPlaybackMaxInDays(); },
        // video on demand
        [] { vod().getColumnInfoList(); },
        [] { vod().getVodServicesList(); },
        [] { vod().getCategoryInfoList(std::string("c1")); },
        [] {
            vod().getProgramInfoList(std::string("c1"), std::string("k1"), 0, 20, std::string(""), std::string(""), 0,
                                     std::string(""), 0);
        },
        [] { vod().getProgramInfo("p1", "a1", "pr1"); },
        [] { vod().getProgramInfoItem("p1", "a1", "pr1", ""); },
        [] { vod().getProgramStatus(std::string("p1"), std::string("c1")); },
        [] { vod().getProgramPrizeStatus(std::string("p1")); },
        [] {
            vod().getTotalEpisodes({"p1", "p2"});
        },
        [] { vod().getRecommendPrograms(); },
        [] { vod().getColumnFilterList(std::string("c1")); },
        // account
        [] {
            // Token and error are out-parameters that live for this one call. They are dropped
            // unread, because a failed login is as good an outcome as a successful one here.
            ZVAccountUtil::Text token;
            core::ErrorPtr error;
            account().login(std::string("u1"), std::string("pw"), &token, &error);
        },
        [] {
            ZVError error;
            account().getUserInfo(std::string("u1"), &error);
        },
        [] {
            core::ErrorPtr error;
            account().userInfo(&error);
        },
        [] {
            core::ErrorPtr error;
            account().userInfo4Belvaran(&error);
        },
        [] {
            core::ErrorPtr error;
            account().getUserInfo4Morvicke(&error);
        },
        [] {
            core::ErrorPtr error;
            account().getUserScore(std::string("u1"), &error);
        },
        [] {
            core::ErrorPtr error;
            account().getAccountBalance4Kostrel(&error);
        },
        [] {
            // The error's type differs between the account operations: a ZVError filled in place,
            // a core::ErrorPtr, or a shared pointer to a ZVError as here. Each entry declares the
            // one its operation takes.
            std::shared_ptr<ZVError> error;
            account().getToken4Morvicke(std::string("13800000000"), 1, &error);
        },
        [] {
            ZVError error;
            account().getOnLineInfo(&error);
        },
        // cloud records
        [] { cloud().getVodFavoriteInfoList(std::nullopt); },
        [] { cloud().getVodHistoryInfoList(std::string("20260101000000")); },
        [] { cloud().getLiveRemindInfoList(std::nullopt); },
        [] { cloud().getLiveCollectInfoList(std::nullopt); },
        // configuration, business, voice keywords, server time, push
        [] { systemUtil().getConfig(ZVSystemUtil::kConfigAllKey); },
        [] { systemUtil().getLocationList(); },
        [] { systemUtil().getSupportedResolution(); },
        [] { systemUtil().getServerTime(); },
        [] { systemUtil().getLiveVoiceKeyWords("1"); },
        [] { systemUtil().getVodVoiceKeyWords("1"); },
        [] { systemUtil().getRemoteBusiness(); },
        [] { pushResource(); },
    };
    return ops;
}

// Every record converter on the value, and on each element of a list.
void convertAll(const Json& value) {
    // No guard stands around these calls, so an exception from any converter leaves the fuzz
    // target and ends the run as a crash. Results are discarded; reading the value is the whole
    // test.
    auto each = [](const Json& v) {
        (void)ZVLiveUtil::toLiveInfoCoke(v);
        (void)ZVLiveUtil::toLiveInfo(v);
        (void)ZVLiveUtil::toLiveCategory(v);
        (void)ZVLiveUtil::toCurrentEpg(v);
        (void)ZVLiveUtil::toEpg(v);
        (void)ZVLiveUtil::getHistoryUrlQueueListWithFullUrl(v);
        (void)ZVLiveUtil::toLiveStatus(v);
        (void)ZVLiveUtil::toLiveColumn(v);
        (void)ZVLiveUtil::toLiveNetCategory(v);
        (void)ZVLiveUtil::toLiveNetInfo(v, true);
        (void)ZVLiveUtil::toLiveNetInfo(v, false);
        (void)ZVLiveUtil::toLiveLocation(v);
        (void)ZVLiveUtil::toLiveSite(v);
        (void)ZVLiveUtil::toLiveNetSearchChannel(v);
        (void)ZVLiveUtil::toLiveLocalSearchChannel(v);
        (void)ZVLiveUtil::toLiveSearchSite(v);
        (void)ZVLiveUtil::toComment(v);
        (void)ZVVodUtil::toVodColumn(v);
        (void)ZVVodUtil::toVodService(v);
        (void)ZVVodUtil::toVodCategory(v);
        (void)ZVVodUtil::toVodInfo(v);
        (void)ZVVodUtil::toVodItem(v);
        (void)ZVVodUtil::toVodStatus(v);
        (void)ZVVodUtil::toVodColumnFilterList(v);
        (void)ZVCloudUtil::toVodFavoriteInfo(v);
        (void)ZVCloudUtil::toVodHistoryInfo(v);
        (void)ZVCloudUtil::toLiveRemindInfo(v);
        (void)ZVCloudUtil::toLiveCollectInfo(v);
        (void)ZVCloudUtil::posterFromImageUrl(&v);
        (void)ZVUserInfo::initWithCoder(v);
        (void)ZVUserInfo4Belvaran::initWithCoder(v);
        (void)ZVUserInfo4Belvaran::fromReplyData(v);
        (void)ZVUserInfo4Kostrel::initWithCoder(v);
        (void)ZVUserInfo4Kostrel::fromReplyData(v);
        (void)ZVUserInfo4Morvicke::fromReplyData(v);
        (void)account().messageHandle(v);
    };
    // An array is first given whole, to try converters on a list where they may expect an object,
    // then element by element, one level deep. [[1,2],3] makes three rounds: the whole, [1,2] and
    // 3, but none for the inner 1 or 2. An empty array makes one.
    each(value);
    if (value.is_array())
        for (const Json& element : value) each(element);
}

void setUp() {
    // The login happens once per process, through the static's initialiser, and is not repeated
    // for later inputs, even after one that ran an account operation.
    static const bool once = [] {
        zvfuzz::environment().logIn("u1", "t1");
        return true;
    }();
    (void)once;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An empty input has no byte 0 to choose an operation with, so this must come before data[0]
    // is read.
    if (size == 0) return 0;
    setUp();
    const std::string_view text = zvfuzz::rest(data, size);
    (void)ZVAppUpdateChecker::parseLookupReply(std::string(text));
    const auto json = core::json::parse(text);
    // The converters run on the bare value whichever operation was picked, so one input exercises
    // them all, without the portal's reply format around it.
    if (json) convertAll(*json);

    const zvtest::Answer answer = zvfuzz::portalReply(text);
    zvfuzz::portal().setDefaultAnswer(answer);
    // The push operation gets its reply from this path, as the plain text with status 200 and not
    // in the portal's form built above. It is served for every input, although only the last
    // operation of the table asks for it.
    zvfuzz::portal().serveHttp("/push/httpservice/push/getPushResource",
                               zvtest::Answer::http(200, std::string(text), "application/json"));
    // The reset comes before the operation, so that the system singleton does not carry over what
    // an earlier input's reply put into it. The other services are not reset here and keep their
    // state between inputs.
    ZVSystemUtil::resetForTests();
    const auto& ops = operations();
    // For example, byte 100 gives 100 % 52 = 48, the live voice keywords, and byte 52 wraps round
    // to entry 0. The answers must already be in place, as the operation sends its request from
    // here.
    ops[data[0] % ops.size()]();
    // Work the operation left on the main loop is run now, while this input's answers are still
    // being served; otherwise it would run during a later input, and a crash would be blamed on
    // the wrong one.
    core::RunLoop::main().runUntilIdle();
    return 0;
}
