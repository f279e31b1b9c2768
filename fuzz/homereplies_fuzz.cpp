// The home, advert and search services read what the portal, the advert
// server, the notice service and the push service send: recommendations,
// search results, portal adverts, creatives, notices, push resources and boot
// pictures. Each input is one reply over loopback, and is also given straight
// to every converter of those services; nothing may crash, hang or corrupt
// memory.
//
// Built twice: fuzz_homereplies over loopback, fuzz_homereplies_direct
// (ZV_FUZZ_DIRECT) with the readers fed directly.
//
// Input: byte 0 picks the operation; the rest is the reply (the "data" of a
// portal reply when it is JSON, else the reply text as it stands; the body of
// the advert server, notice and push replies).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzPeer.h"
#include "home/HomeReplies.h"
#include "home/ZVAdvertiseUtil.h"
#include "home/ZVApnsUtil.h"
#include "home/ZVBootAdUtil.h"
#include "home/ZVRecommendUtil.h"
#include "home/ZVSearchUtil.h"
#include "testing/FakeAdServer.h"

namespace {

using core::Json;
using Op = std::function<void()>;

ZVRecommendUtil& recommend() { return ZVRecommendUtil::sharedSingleton(); }
ZVSearchUtil& search() { return ZVSearchUtil::sharedSingleton(); }
ZVAdvertiseUtil& adverts() { return ZVAdvertiseUtil::sharedSingleton(); }

zvtest::FakeAdServer& adServer() {
    static zvtest::FakeAdServer* server = [] {
        auto* s = new zvtest::FakeAdServer();
        if (!s->start()) std::abort();
        return s;
    }();
    return *server;
}

void pushResource() {
    bool done = false;
    ZVApnsUtil::sharedSingleton().getPushResource(
        std::string("r1"), [&done](ZVResourceUtilPtr, std::optional<std::string>) { done = true; });
    zvfuzz::runMainUntil([&done] { return done; });
}

const std::vector<Op>& operations() {
    static const std::vector<Op> ops = {
        [] { recommend().getWelcomeList(10, ""); },
        [] { recommend().getWelcomeListInfo(10, ""); },
        [] { recommend().getWelcomeListByHot(10, ""); },
        [] { recommend().getRecommendServicesList(); },
        [] { recommend().getWelcomeLiveRecommendLists(); },
        [] { recommend().getLiveRecommendLists(); },
        [] { search().getHotSearchInfo(20); },
        [] { search().search("k", 0, 100, 1, "", "", 0); },
        [] { search().search("k", 0, 100, 2, "-1", "", 0); },
        [] { search().searchLiveChannel("k", 0, 1000); },
        [] { search().searchLiveDetail("k", "c1", 0, 1000); },
        [] {
            adverts().resetForTests();
            adverts().getAdvertisementList();
        },
        [] { adverts().getAdRecommendList(); },
        [] { adverts().getAdvertisementStartUp(); },
        [] { adverts().getAdvertisementListWithChannelId("c", "1"); },
        [] { adverts().getNoticeInfos("1", "", ""); },
        [] { pushResource(); },
        [] { ZVBootAdUtil::sharedSingleton()->getBootAdInfoList(); },
    };
    return ops;
}

void convertAll(const Json& value) {
    auto each = [](const Json& v) {
        (void)ZVRecommendUtil::toRecommendVodItem(v);
        (void)ZVRecommendUtil::toRecommendVodItemEx(v);
        (void)ZVRecommendUtil::toRecommendList(v);
        (void)ZVRecommendUtil::toRecommendService(v);
        (void)ZVRecommendUtil::toRecommendLiveItem(v);
        (void)ZVSearchUtil::toKeyword(v);
        (void)ZVSearchUtil::toSearchCategory(v);
        (void)ZVSearchUtil::toSearchChannelInfo(v);
        (void)ZVSearchUtil::toSearchLiveDetail(v);
        (void)ZVAdvertiseUtil::toNoticeInfo(v);
        (void)ZVAdvertiseUtil::advertsOfListReply(v, "http://c");
        (void)ZVAdvertiseUtil::startUpResult(v, "http://c");
        (void)ZVAdvertiseUtil::kindsOfPortalReply(v);
        (void)ZVAdvertiseUtil::noticesOfReply(v);
        (void)ZVApnsUtil::toresourceUtil(v);
        (void)ZVBootAdUtil::toBootAdInfo(v);
    };
    each(value);
    if (value.is_array())
        for (const Json& element : value) each(element);
}

void setUp() {
    static const bool once = [] {
        zvfuzz::environment().logIn("u1", "t1");
        adServer().installIntoConfig();
        return true;
    }();
    (void)once;
}

}  // namespace

#ifdef ZV_FUZZ_DIRECT
// The direct mode: the same readers without the loopback exchange, many
// thousand inputs a second. The input (after byte 0) is a portal reply
// object, its "data" members handed to every converter, and also a body of
// the advert, notice and push services.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const auto json = core::json::parse(zvfuzz::rest(data, size));
    if (!json) return 0;
    convertAll(*json);
    core::ErrorPtr error;
    if (auto reply = zvhome::replyObject(ZVNetworkResult::withJson(*json), &error)) {
        if (const auto* d = core::json::find(*reply, "data"); d && d->is_object())
            for (auto it = d->begin(); it != d->end(); ++it)
                if (const core::Json* member = zvhome::dataMember(*reply, it.key())) convertAll(*member);
    }
    return 0;
}
#else
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    setUp();
    const std::string_view text = zvfuzz::rest(data, size);
    if (const auto json = core::json::parse(text)) convertAll(*json);

    const std::string body(text);
    zvfuzz::portal().setDefaultAnswer(zvfuzz::portalReply(text));
    zvfuzz::portal().serveHttp("/push/httpservice/push/getPushResource",
                               zvtest::Answer::http(200, body, "application/json"));
    const zvtest::Answer served = zvtest::Answer::http(200, body, "application/json");
    for (const char* host : {"17", "32", "33", "31", "21", "27"}) {
        adServer().answerSlot("4", host, served);
        adServer().answerSlot("2", host, served);
    }
    adServer().answerNotices(served);
    adServer().clearRecord();
    const auto& ops = operations();
    ops[data[0] % ops.size()]();
    core::RunLoop::main().runUntilIdle();
    return 0;
}
#endif
