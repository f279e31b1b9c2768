// The play-right service answers in "key=value" lines; the rights and the
// refusal reasons are "acl=" and "errorReason=" items of the play appendix.
// Each input is one answer, served on loopback to a live, catch-up or
// programme check, and its text is also read as an appendix directly.
// Nothing may crash, an answer without a code never reads as allowed, and a
// live or time-shift right refused never comes with an appendix to play
// with (the live check clears it; the others hand the caller the answer's).
//
// Input: byte 0 picks the check; the rest is the answer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/FuzzPeer.h"
#include "live/ZVLiveAuthErrorInfo.h"
#include "live/ZVLiveUtil.h"
#include "shell/ZVAuthErrorInfo.h"
#include "shell/ZVSystemUtil.h"
#include "vod/ZVVodUtil.h"

namespace {

void fail(const char* what) {
    std::fprintf(stderr, "play right: %s\n", what);
    std::abort();
}

void checkRight(const std::string& code, const std::string& appendix) {
    if (code != zvauth::kOk && !appendix.empty()) fail("a refused right came with a play appendix");
}

void setUp() {
    static const bool once = [] {
        zvfuzz::environment().logIn("u1", "t1");
        zvfuzz::portal().answer("getConfig", zvtest::Answer::ok({{"4", zvfuzz::url("/auth")}}));
        return true;
    }();
    (void)once;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    setUp();
    const std::string answer(zvfuzz::rest(data, size));
    for (long long mask : {zvauth::kAclLive, zvauth::kAclTimeShift, zvauth::kAclCatchUp, zvauth::kAclVod, 0LL, -1LL})
        (void)ZVSystemUtil::isACLWithRightInAuthorizationMask(mask, answer);

    zvfuzz::portal().serveHttp("/auth", zvtest::Answer::http(200, answer));
    switch (data[0] % 4) {
    case 0: {
        auto right = ZVLiveUtil::sharedSingleton().getAuthAndStatisticsAppendingInfoWithChannelId(std::string("c1"));
        if (!right) fail("no live answer");
        checkRight(right->errorCode(), right->strPlayAppending());
        checkRight(right->errorCodeTimeShit(), right->strTimeShitPlayingAppending());
        break;
    }
    case 1: {
        auto right = ZVLiveUtil::sharedSingleton().getAuthAndStatisticsAppendingInfoWithChannelIdAndEpgId(
            std::string("c1"), std::string("e1"));
        if (!right) fail("no catch-up answer");
        break;
    }
    case 2: {
        auto right = ZVVodUtil::sharedSingleton().getAuthAndStatisticsAppendingInfoWithProgramId(std::string("p1"));
        if (!right) fail("no programme answer");
        break;
    }
    default: {
        auto right = ZVSystemUtil::sharedSingleton().getCheckRightResultWithAppendingInfo("&channelid=c1");
        if (!right) fail("no answer");
        if (right->errorCode() == zvauth::kOk && answer.find("errorCode") == std::string::npos)
            fail("an answer without a code read as allowed");
        break;
    }
    }
    return 0;
}
