/*
 * Runs the start-up services against a fake portal and checks what they return, what they send and
 * what they leave in the stored preferences. A test sets the portal's answer for a method, calls
 * the shared service object, then reads the result, the recorded requests and the preference keys.
 * That object, the network host and the device facts are process-wide, so the fixture resets state
 * around each test. Tests of background work hold it back and release it by hand, which fixes the
 * order of posting, request, main-queue delivery and handler call.
 */
#include "shell/ZVSystemUtil.h"

#include <gtest/gtest.h>

#include <mutex>

#include "platform/core/Dates.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/Dispatch.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Keychain.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Settings.h"
#include "portal/ZVNetworkHostUtil.h"
#include "shell/ZVPreferenceUtil.h"
#include "testing/PortalTestEnvironment.h"

namespace {

using zvtest::Answer;
using zvtest::FakePortal;
using zvtest::RecordedRequest;

class SystemUtilTest : public ::testing::Test {
protected:
    void SetUp() override {
        env_ = std::make_unique<zvtest::PortalTestEnvironment>();
        core::Keychain::shared().resetForTests();
        ZVSystemUtil::resetForTests();
        // Server times such as 20260101083000 carry no zone. A fixed device zone makes them mean
        // the same instant on whatever machine runs the tests.
        core::dates::setDeviceTimeZone("UTC");
    }
    void TearDown() override {
        // These are undone here rather than in the tests that set them, because a failed ASSERT
        // leaves a test early. A log sink left in place would keep references to that test's local
        // variables.
        core::dispatch::setHoldGlobalWork(false);
        core::log::resetSink();
        core::dates::resetDeviceTimeZone();
        ZVSystemUtil::resetForTests();
        env_.reset();
    }

    FakePortal& portal() { return env_->portal(); }
    ZVSystemUtil& util() { return ZVSystemUtil::sharedSingleton(); }
    // The portal address ends in a slash, so the path is appended without one.
    std::string playRightUrl() { return portal().address() + "playright/check"; }

    // The portal's configuration, with the play-right service on this server.
    void serveConfig(core::Json extra = core::Json::object()) {
        // Entries in extra are laid over these three, so a caller can add a key or replace one.
        // The answer has to be set before the first configuration read, since held keys are then
        // served from memory without asking again.
        core::Json config = {{"2", "http://box/live"}, {"4", playRightUrl()}, {"41", "7"}};
        for (auto it = extra.begin(); it != extra.end(); ++it) config[it.key()] = it.value();
        portal().answer("getConfig", Answer::ok(config));
    }

    std::unique_ptr<zvtest::PortalTestEnvironment> env_;
};

// ---- configuration -------------------------------------------------------------

TEST_F(SystemUtilTest, ConfigCacheServesHeldKeysAndRefetchesOtherwise) {
    serveConfig();
    core::ErrorPtr error;
    // Asking for one key fetches the whole configuration: the request carries key 0, and the reply
    // then answers for keys 2, 4 and 41 alike.
    core::Json first = util().getConfigUseCache("2", &error);
    EXPECT_FALSE(error);
    EXPECT_EQ(first.value("2", ""), "http://box/live");
    EXPECT_EQ(portal().requestsFor("getConfig").size(), 1u);
    EXPECT_EQ(portal().lastRequest("getConfig")->parameters(), (core::Json{{"key", "0"}}));

    // requestsAfter is a running total, so the rows depend on their order. The first fetch made it
    // 1, the held keys 2 and 41 leave it there, and keys 0 and 999 add one each, giving 2 and 3.
    struct Case {
        const char* key;
        size_t requestsAfter;
    } cases[] = {
        {"2", 1},    // held: from memory
        {"41", 1},   // held
        {"0", 2},    // always refetches
        {"999", 3},  // not held: refetches
    };
    for (const Case& c : cases) {
        util().getConfigUseCache(c.key, &error);
        EXPECT_EQ(portal().requestsFor("getConfig").size(), c.requestsAfter) << c.key;
    }
    // The refetches brought the same reply, so the preference and the copy in memory both still
    // equal the first one.
    EXPECT_EQ(ZVPreferenceUtil::getGlobalDictKey("config"), first);
    EXPECT_EQ(util().getConfigAllNoRequest(), first);
    // The portal path reads its entries from the same cache.
    EXPECT_EQ(ZVNetworkHostUtil::configurationEntry("4"), playRightUrl());

    // Another group is handed back but does not replace the whole configuration.
    portal().answer("getConfig", Answer::ok({{"x", "y"}}));
    EXPECT_EQ(util().getConfig("5"), (core::Json{{"x", "y"}}));
    EXPECT_EQ(portal().lastRequest("getConfig")->parameters(), (core::Json{{"key", "5"}}));
    EXPECT_EQ(util().getConfigAllNoRequest(), first);
    EXPECT_EQ(ZVPreferenceUtil::getGlobalDictKey("config"), first);
}

// Holding global work separates posting from running: the request count stays at 1 after the call
// and reaches 2 when the held item runs. The new reply replaces the old dictionary instead of
// merging into it, so key 4, which only the first reply had, is gone afterwards.
TEST_F(SystemUtilTest, BackgroundRefreshReplacesTheCacheOffTheCallersThread) {
    serveConfig();
    util().getConfigUseCache("2");
    portal().answer("getConfig", Answer::ok({{"2", "http://box/new"}}));
    core::dispatch::setHoldGlobalWork(true);
    util().refreshConfigInBackground();
    EXPECT_EQ(portal().requestsFor("getConfig").size(), 1u);
    EXPECT_EQ(core::dispatch::runHeldGlobalWork(), 1u);
    EXPECT_EQ(portal().requestsFor("getConfig").size(), 2u);
    EXPECT_EQ(util().configEntry("2"), "http://box/new");
    EXPECT_FALSE(util().configEntry("4"));
    EXPECT_EQ(ZVPreferenceUtil::getGlobalDictKey("config"), (core::Json{{"2", "http://box/new"}}));
}

// The two calls signal failure differently: getConfigUseCache() hands back an empty object that
// can be read like any other, while getConfig() gives a result that tests false. Both fill in the
// error. The last row is well-formed and successful JSON, but an array cannot serve as a
// configuration.
TEST_F(SystemUtilTest, FailedConfigFetchGivesEmptyDictionaryAndError) {
    struct Case {
        const char* name;
        Answer answer;
    } cases[] = {
        {"status failure", Answer::status("1", "busy")},
        {"not JSON", Answer::rawReturn("<html>")},
        {"SOAP fault", Answer::soapFault()},
        {"data not a dictionary", Answer::ok(core::Json::array({"x"}))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reset drops what is held in memory, so each row has to fetch again. Key 4 is then
        // seeded in the preference, and the empty result for that same key shows that a failed
        // fetch does not fall back to the stored copy.
        ZVSystemUtil::resetForTests();
        ZVPreferenceUtil::setGlobalDictKey("config", core::Json{{"4", "kept"}});
        portal().answer("getConfig", c.answer);
        core::ErrorPtr error;
        EXPECT_EQ(util().getConfigUseCache("4", &error), core::Json::object());
        EXPECT_TRUE(error);
        core::ErrorPtr error2;
        EXPECT_FALSE(util().getConfig("0", &error2));
        EXPECT_TRUE(error2);
        // The last good configuration stays for readers of the preference.
        EXPECT_EQ(ZVPreferenceUtil::getGlobalDictKey("config"), (core::Json{{"4", "kept"}}));
    }
}

TEST_F(SystemUtilTest, ConfigFetchFromAnUnreachablePortalReportsTheTransportError) {
    // The connection to this local port is expected to fail outright, so the error comes from the
    // transport and not from anything a portal replied.
    ZVNetworkHostUtil::setNetworkHost("http://127.0.0.1:1/");
    core::ErrorPtr error;
    EXPECT_EQ(util().getConfigUseCache("2", &error), core::Json::object());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, core::kURLErrorDomain);
}

// ---- portal address ------------------------------------------------------------

TEST_F(SystemUtilTest, FailoverUsesTheFirstAddressThatAnswers) {
    // Starting a portal and stopping it again yields a well-formed local address at which nothing
    // answers any more.
    FakePortal down;
    ASSERT_TRUE(down.start());
    std::string deadAddress = down.address();
    down.stop();
    FakePortal broken;  // answers, but not with the portal's JSON
    ASSERT_TRUE(broken.start());
    broken.setDefaultAnswer(Answer::rawReturn("maintenance"));

    ZVNetworkHostUtil::setNetworkHost("");
    // The candidates are tried in order: the dead default, then the broken portal, then the
    // working one. The first cannot be reached, the second replies but without the portal's JSON
    // and so does not count as answering, and the third is adopted.
    core::settings::set("portal.defaultAddress", deadAddress);
    core::settings::set("portal.failoverAddresses", core::Json::array({broken.address(), portal().address()}));

    core::ErrorPtr error;
    EXPECT_EQ(util().checkPortalAddressWithFailover(&error), portal().address());
    // Failures met on the way are not reported once some address has answered.
    EXPECT_FALSE(error);
    EXPECT_EQ(ZVNetworkHostUtil::networkHost(), portal().address());
    // A candidate that fails is asked once and not retried. The probe itself is a getServerTime
    // call, as the next check shows.
    EXPECT_EQ(broken.requestCount(), 1u);
    EXPECT_EQ(portal().lastRequest()->method, "getServerTime");
}

TEST_F(SystemUtilTest, FailoverWithNoAnsweringAddressKeepsTheHostAndReportsIt) {
    FakePortal down;
    ASSERT_TRUE(down.start());
    std::string deadAddress = down.address();
    down.stop();
    ZVNetworkHostUtil::setNetworkHost(deadAddress);
    core::settings::set("portal.defaultAddress", deadAddress);
    core::settings::set("portal.failoverAddresses", "");

    // The current host and the default are the same address here, and the list holds it once, so
    // one dead address is not tried twice.
    EXPECT_EQ(util().portalAddressCandidates(), std::vector<std::string>{deadAddress});
    core::ErrorPtr error;
    EXPECT_EQ(util().checkPortalAddressWithFailover(&error), "");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, core::urlerror::CannotConnectToHost);
    // The host is changed only on success. After a failed check it still names the address used
    // before.
    EXPECT_EQ(ZVNetworkHostUtil::networkHost(), deadAddress);
}

// ---- regions and resolutions -----------------------------------------------

TEST_F(SystemUtilTest, RegionIsStoredOnlyWhenNoneIs) {
    portal().answer("getLocationList",
                    Answer::ok({{"locations", core::Json::array({{{"name", "无码"}, {"code", ""}},
                                                                 {{"name", "城区"}, {"code", "0100"}},
                                                                 {{"name", "新区"}, {"code", "0200"}}})}}));
    // The list for show is still empty although the portal would answer; it is filled by the call
    // below.
    EXPECT_TRUE(util().getLocationListForShow().empty());

    // The region stored is 0100, the second of the three in the reply, so being first is not what
    // decides. The list for show keeps all three entries.
    EXPECT_TRUE(util().ensureLocationStored());
    EXPECT_EQ(ZVPreferenceUtil::getGlobalKey("user_location_code"), "0100");
    EXPECT_EQ(ZVPreferenceUtil::getGlobalKey("user_location_name"), "城区");
    ASSERT_EQ(util().getLocationListForShow().size(), 3u);

    // A return of true means that a region is stored, not that one was just written. With 0200 in
    // place the call succeeds and leaves it alone, although the same portal list led to 0100
    // before.
    ZVPreferenceUtil::setGlobalKey("user_location_code", "0200");
    ZVPreferenceUtil::setGlobalKey("user_location_name", "新区");
    EXPECT_TRUE(util().ensureLocationStored());
    EXPECT_EQ(ZVPreferenceUtil::getGlobalKey("user_location_code"), "0200");
}

// When the portal refuses the list, the key stays absent instead of being written with some
// default, and the caller learns of it through both the return value and the error.
TEST_F(SystemUtilTest, RegionCannotBeStoredWhenThePortalHasNone) {
    portal().answer("getLocationList", Answer::status("1", "no"));
    core::ErrorPtr error;
    EXPECT_FALSE(util().ensureLocationStored(&error));
    EXPECT_TRUE(error);
    EXPECT_FALSE(ZVPreferenceUtil::getGlobalKey("user_location_code"));
}

// Bitrates are stored as strings whatever type the reply used, so the number 2000 becomes "2000".
// The entry without a resolutionId has nothing to be keyed by and is left out.
TEST_F(SystemUtilTest, SupportedResolutionsAreStoredAsIdToBitrate) {
    portal().answer("getSupportedResolution",
                    Answer::ok({{"resolutions", core::Json::array({{{"resolutionId", "1"}, {"bitrate", "800"}},
                                                                   {{"resolutionId", "2"}, {"bitrate", 2000}},
                                                                   {{"bitrate", "9"}}})}}));
    auto levels = util().getSupportedResolution();
    core::Json expected = {{"1", "800"}, {"2", "2000"}};
    EXPECT_EQ(levels, expected);
    EXPECT_EQ(ZVPreferenceUtil::getGlobalDictKey("supported_resolution"), expected);
}

// ---- server clock ------------------------------------------------------------

// The portal's clock runs 8.5 h ahead of the device's virtual one.
TEST_F(SystemUtilTest, ServerOffsetIsFetchedOnceThenFollowsTheDeviceClock) {
    // The virtual clock stands at 1767225600, which is 2026-01-01 00:00:00 UTC. The reply says
    // 08:30:00 on the same day, so the offset is 8.5 x 3600 = 30600 seconds.
    portal().answer("getServerTime", Answer::ok({{"serverTime", "20260101083000"}}));
    core::dispatch::setHoldGlobalWork(true);
    std::vector<std::tuple<std::string, double, double>> calls;
    // The handler receives the server's time as text, the offset in seconds, and the server's time
    // in seconds since 1970.
    auto handler = [&](const std::string& t, double offset, double seconds) { calls.emplace_back(t, offset, seconds); };

    EXPECT_EQ(util().serverOffset(), ZVSystemUtil::kUnknownServerOffset);
    util().getTimeIntervalBetweenServer(handler);
    EXPECT_TRUE(calls.empty());  // the answer comes through the main queue
    // This runs the request, yet the handler is still not called: delivery is a second step that
    // needs the main run loop.
    core::dispatch::runHeldGlobalWork();
    EXPECT_TRUE(calls.empty());
    core::RunLoop::main().runUntilIdle();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(std::get<0>(calls[0]), "20260101083000");
    EXPECT_DOUBLE_EQ(std::get<1>(calls[0]), 30600.0);
    EXPECT_DOUBLE_EQ(std::get<2>(calls[0]), 1767225600.0 + 30600.0);
    EXPECT_EQ(portal().requestsFor("getServerTime").size(), 1u);
    EXPECT_EQ(portal().lastRequest("getServerTime")->parameters(), (core::Json{{"dateFormat", "yyyyMMddHHmmss"}}));

    // The known offset is added to the device clock, so 100 seconds later the server time is
    // 08:30:00 plus 1 min 40 s, which is 08:31:40. The handler is called before the method
    // returns, and no work is posted, as the empty held queue shows at the end.
    core::RunLoop::main().runFor(100);
    util().getTimeIntervalBetweenServer(handler);  // at once, no request
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(std::get<0>(calls[1]), "20260101083140");
    EXPECT_DOUBLE_EQ(std::get<1>(calls[1]), 30600.0);
    EXPECT_DOUBLE_EQ(std::get<2>(calls[1]), 1767225600.0 + 100 + 30600.0);
    EXPECT_EQ(portal().requestsFor("getServerTime").size(), 1u);
    EXPECT_EQ(core::dispatch::heldGlobalWorkCount(), 0u);
}

TEST_F(SystemUtilTest, WorkPostedBeforeAResetDoesNothingAfterIt) {
    // A refresh and a server-clock question are posted, then the state is
    // reset before they run: neither asks the portal nor writes into the fresh state.
    portal().answer("getServerTime", Answer::ok({{"serverTime", "20260101083000"}}));
    portal().answer("getConfig", Answer::ok({{"2", "http://box/new"}}));
    core::dispatch::setHoldGlobalWork(true);
    int calls = 0;
    util().refreshConfigInBackground();
    util().getTimeIntervalBetweenServer([&](const std::string&, double, double) { ++calls; });
    // The reset falls between posting and running. The held items still run, and have to notice
    // that the state they were posted for is gone.
    ZVSystemUtil::resetForTests();
    core::dispatch::runHeldGlobalWork();
    core::RunLoop::main().runUntilIdle();
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(portal().requestsFor("getConfig").empty());
    EXPECT_TRUE(portal().requestsFor("getServerTime").empty());
    EXPECT_FALSE(util().configEntry("2"));
    EXPECT_EQ(util().serverOffset(), ZVSystemUtil::kUnknownServerOffset);

    // The same question asked and answered after it runs to its end.
    util().getTimeIntervalBetweenServer([&](const std::string&, double, double) { ++calls; });
    core::dispatch::runHeldGlobalWork();
    core::RunLoop::main().runUntilIdle();
    // The total is 1 and not 2: only the second question is answered, and the handler given before
    // the reset stays dropped.
    EXPECT_EQ(calls, 1);
}

// A usable time is a string of exactly 14 characters that parses in the requested format. The rows
// are one character short, one too long, the right length without digits, and a JSON number that
// has 14 digits but the wrong type. The handler is not told of a failure, so a caller must not
// wait for it. The offset stays unknown, which is why each row leads to a new request and not to
// an immediate answer.
TEST_F(SystemUtilTest, UnusableServerTimeNeverCallsTheHandler) {
    struct Case {
        const char* name;
        Answer answer;
    } cases[] = {
        {"13 characters", Answer::ok({{"serverTime", "2026010108300"}})},
        {"15 characters", Answer::ok({{"serverTime", "202601010830000"}})},
        {"14 characters, no time", Answer::ok({{"serverTime", "abcdefghijklmn"}})},
        {"a number", Answer::ok({{"serverTime", 20260101083000}})},
        {"no serverTime", Answer::ok()},
        {"not JSON", Answer::rawReturn("nope")},
    };
    core::dispatch::setHoldGlobalWork(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        portal().answer("getServerTime", c.answer);
        int calls = 0;
        util().getTimeIntervalBetweenServer([&](const std::string&, double, double) { ++calls; });
        core::dispatch::runHeldGlobalWork();
        core::RunLoop::main().runUntilIdle();
        EXPECT_EQ(calls, 0);
        EXPECT_EQ(util().serverOffset(), ZVSystemUtil::kUnknownServerOffset);
    }
}

TEST_F(SystemUtilTest, ServerTimeReportsTransportAndReplyFailures) {
    portal().answer("getServerTime", Answer::rawReturn("nope"));
    core::ErrorPtr error;
    EXPECT_FALSE(util().getServerTime(&error));
    EXPECT_TRUE(error);

    ZVNetworkHostUtil::setNetworkHost("http://127.0.0.1:1/");
    // Cleared so that the checks below cannot pass on the error left by the first call.
    error.reset();
    EXPECT_FALSE(util().getServerTime(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, core::kURLErrorDomain);
}

// ---- play rights -------------------------------------------------------------

TEST_F(SystemUtilTest, PlayRightAnswersFillTheResult) {
    serveConfig();
    // The replies are lines of key=value. A line is split at its first equals sign, so the preview
    // value keeps the ones in "sig=a=b". Spaces around the key and value, carriage returns, blank
    // lines and a line without an equals sign do no harm, and a field the reply lacks comes back
    // empty.
    struct Case {
        const char* name;
        Answer reply;
        const char* code;
        const char* play;
        const char* preview;
        const char* duration;
    } cases[] = {
        {"allowed",
         FakePortal::keyValueText({{"errorCode", "authResultOk"}, {"strPlayAppending", "&acl=7&errorReason=-1"}}),
         "authResultOk", "&acl=7&errorReason=-1", "", ""},
        {"preview",
         FakePortal::keyValueText({{"errorCode", "authResultNeedBuyWithPreview"},
                                   {"strPreviewAppending", "?preview=1&sig=a=b"},
                                   {"previewDuration", "300"}}),
         "authResultNeedBuyWithPreview", "", "?preview=1&sig=a=b", "300"},
        {"CRLF lines and blanks",
         Answer::http(200, "errorCode = authResultNoRight\r\n\r\nstrPlayAppending=&acl=0\r\nnoise\r\n"),
         "authResultNoRight", "&acl=0", "", ""},
        // A reply without a code, or a failed exchange, must not read as allowed.
        {"no code", FakePortal::keyValueText({{"strPlayAppending", "&acl=15"}}), "authResultFailUnknow", "&acl=15", "",
         ""},
        {"server error", Answer::http(500, "errorCode=authResultOk\n"), "authResultFailUnknow", "", "", ""},
        {"longer than its limit",
         Answer::http(200, "errorCode=authResultOk\nstrPlayAppending=&acl=7\n" + std::string(1 << 20, '#')),
         "authResultFailUnknow", "", "", ""},
    };
    // The failing rows differ in what they keep. A readable reply without a code still hands on
    // its play appendix, while a 500 status or an oversized body discards everything, even an
    // authResultOk in the text. The last body is oversized because 1 << 20 = 1048576 filler
    // characters follow its valid lines.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        portal().serveHttp("/playright/check", c.reply);
        ZVAuthErrorInfoPtr result = util().getCheckRightResultWithAppendingInfo("&channelid=5");
        ASSERT_TRUE(result);
        EXPECT_EQ(result->errorCode(), c.code);
        EXPECT_EQ(result->strPlayAppending(), c.play);
        EXPECT_EQ(result->strPreviewAppending(), c.preview);
        EXPECT_EQ(result->previewDuration(), c.duration);
    }
}

TEST_F(SystemUtilTest, OneServicesRightTakesItsOwnBitAndReasonField) {
    // The VOD programme's check (bit 8, reasons from bit 12) and the catch-up
    // programme's (bit 4, reasons from bit 8) on the same answers. 0x1301:
    // VOD's field says "log in" (1), catch-up's "no right" (3).
    serveConfig();
    // Each row gives one reply two readings. With acl=4 the VOD bit 8 is clear, so the reason
    // field decides and VOD needs a login, while the catch-up bit 4 is set and its grant stands.
    // With acl=3 both bits are clear and each service reports its own reason. A grant turned into
    // a refusal also loses its play appendix.
    struct Case {
        const char* name;
        const char* code;
        const char* appendix;
        const char* vodCode;
        const char* vodPlay;
        const char* catchUpCode;
        const char* catchUpPlay;
    } cases[] = {
        {"both granted", "authResultOk", "&acl=15&errorReason=4865", "authResultOk", "&acl=15&errorReason=4865",
         "authResultOk", "&acl=15&errorReason=4865"},
        {"neither granted", "authResultOk", "&acl=3&errorReason=4865", "authResultNeedLogin", "", "authResultNoRight",
         ""},
        {"catch-up only", "authResultOk", "&acl=4&errorReason=4865", "authResultNeedLogin", "", "authResultOk",
         "&acl=4&errorReason=4865"},
        {"no reasons given", "authResultOk", "&acl=3", "authResultOk", "&acl=3", "authResultOk", "&acl=3"},
        {"reasons -1", "authResultOk", "&acl=3&errorReason=-1", "authResultOk", "&acl=3&errorReason=-1", "authResultOk",
         "&acl=3&errorReason=-1"},
        {"a refusal passes unchanged", "authResultNoRight", "&acl=0&errorReason=4865", "authResultNoRight",
         "&acl=0&errorReason=4865", "authResultNoRight", "&acl=0&errorReason=4865"},
    };
    // The rights bits are weighed only when the portal says authResultOk; a refusal keeps its own
    // code and appendix. They also need a usable reason: if errorReason is missing or -1,
    // authResultOk stands even though acl=3 has neither bit.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        portal().serveHttp("/playright/check", FakePortal::keyValueText({{"errorCode", c.code},
                                                                         {"strPlayAppending", c.appendix},
                                                                         {"strPreviewAppending", "?p=1"},
                                                                         {"previewDuration", "60"}}));
        // The caller's items may come with or without a leading separator, and the two calls use
        // one form each.
        auto vod = util().checkServiceRight("programid=7", zvauth::kAclVod, 12);
        auto catchUp = util().checkServiceRight("&channelid=5&epgid=9", zvauth::kAclCatchUp, 8);
        EXPECT_EQ(vod->errorCode(), c.vodCode);
        EXPECT_EQ(vod->strPlayAppending(), c.vodPlay);
        EXPECT_EQ(catchUp->errorCode(), c.catchUpCode);
        EXPECT_EQ(catchUp->strPlayAppending(), c.catchUpPlay);
        // The preview fields come through in each row, including those where the play right is
        // refused, so a preview can still be offered then.
        for (const auto& r : {vod, catchUp}) {
            EXPECT_EQ(r->strPreviewAppending(), "?p=1");
            EXPECT_EQ(r->previewDuration(), "60");
        }
    }
}

TEST_F(SystemUtilTest, PlayRightWithoutServiceAddressFailsWithoutARequest) {
    // The service address comes from configuration entry 4, which this reply does not have. The
    // caller still gets a result object with the failing code, so it needs no null check, and no
    // plain HTTP request goes out; the configuration request is recorded under a different
    // binding.
    portal().answer("getConfig", Answer::ok({{"2", "x"}}));
    ZVAuthErrorInfoPtr result = util().getCheckRightResultWithAppendingInfo("programid=7");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->errorCode(), "authResultFailUnknow");
    for (const RecordedRequest& r : portal().requests()) EXPECT_NE(r.binding, "http") << r.path;
}

TEST_F(SystemUtilTest, PlayRightRequestCarriesTheCallersItemsAfterOneSeparator) {
    serveConfig();
    env_->logIn("alice", "tok&en");
    ZVPreferenceUtil::setGlobalKey("user_location_code", "0100");
    portal().serveHttp("/playright/check", FakePortal::keyValueText({{"errorCode", "authResultOk"}}));

    // The caller's items are joined to the location by exactly one separator whether or not they
    // bring their own. They are taken as already escaped: %E8%8A%82 goes out as it is, and
    // escaping it a second time would turn each percent sign into %25.
    struct Case {
        const char* info;
        const char* tail;
    } cases[] = {
        {"&channelid=5", "&location=0100&channelid=5"},
        {"&channelid=5&epgid=9", "&location=0100&channelid=5&epgid=9"},
        {"programid=%E8%8A%82", "&location=0100&programid=%E8%8A%82"},
        {"", "&location=0100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.info);
        util().getCheckRightResultWithAppendingInfo(c.info);
        // The record can also hold the configuration fetch, so the play-right request is picked
        // out by binding and path.
        std::optional<RecordedRequest> sent;
        for (const RecordedRequest& r : portal().requests())
            if (r.binding == "http" && r.path == "/playright/check") sent = r;
        ASSERT_TRUE(sent);
        EXPECT_EQ(sent->httpMethod, "POST");
        const std::string& body = sent->body;
        // Guards the subtraction below. With a body shorter than the tail the unsigned difference
        // would wrap, and substr() would throw instead of giving a readable failure.
        ASSERT_GE(body.size(), std::string(c.tail).size());
        EXPECT_EQ(body.substr(body.size() - std::string(c.tail).size()), c.tail);
        // Unlike the caller's items, the account's values are escaped here: the ampersand in
        // tok&en is sent as %26, since a bare one would begin a new item. Searching backwards from
        // position 0 tests for a prefix only.
        EXPECT_EQ(body.rfind("user=alice&token=tok%26en&serialNumber=", 0), 0u) << body;
        // Without this, a case that sent nothing would find the request of the case before it.
        portal().clearRecord();
    }
}

TEST_F(SystemUtilTest, AclTest) {
    // A single acl item must hold all bits of the mask: 6 against acl=2 fails because 6 & 2 = 2,
    // which is not 6. The key has to match whole, so xacl=1 does not count, but an item may follow
    // either ? or &, even a second ? late in an address. A value that is no number grants nothing,
    // and neither does an absent text.
    struct Case {
        long long mask;
        std::optional<std::string> text;
        bool expected;
    } cases[] = {
        {1, "acl=1", true},
        {2, "?acl=3&x=1", true},
        {4, "&acl=3", false},
        {8, "a=1&acl=15", true},
        {6, "acl=6", true},
        {6, "acl=2", false},
        {3, "acl=1&acl=3", true},  // a later item may hold the rights
        {4, "http://h/p?x=1?acl=4", true},
        {1, "xacl=1", false},
        {1, "acl=abc", false},
        {1, "", false},
        {1, std::nullopt, false},
        {1, "errorReason=1", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZVSystemUtil::isACLWithRightInAuthorizationMask(c.mask, c.text), c.expected)
            << c.mask << " " << c.text.value_or("(nil)");
}

TEST_F(SystemUtilTest, AclLogLineShowsTheRightsButNotTheRestOfTheAppendix) {
    std::vector<std::string> lines;
    std::mutex m;
    // The sink writes into two local variables, under a lock in case lines arrive from several
    // threads. It is removed before the lines are read, so nothing can append to them meanwhile.
    core::log::setSink([&](std::string_view line) {
        std::lock_guard<std::mutex> lock(m);
        lines.emplace_back(line);
    });
    ZVSystemUtil::isACLWithRightInAuthorizationMask(1, "&acl=7&token=SECRET&errorReason=-1");
    core::log::resetSink();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "************************ strWithACL: acl=7 ****************************");
}

// Codes 1 to 7 have names of their own. The neighbours 0 and 8, and the negative value, map to the
// general failure, so an unexpected code is not mistaken for a known reason.
TEST_F(SystemUtilTest, ResultCodeNames) {
    std::pair<long long, const char*> cases[] = {
        {1, "authResultNeedLogin"},   {2, "authResultNeedRelogin"},  {3, "authResultNoRight"},
        {4, "needReBuyForExpire"},    {5, "needReBuyForTimesUseUp"}, {6, "programUnboundProduct"},
        {7, "userNotExist"},          {0, "authResultFailUnknow"},   {8, "authResultFailUnknow"},
        {-1, "authResultFailUnknow"},
    };
    for (auto [code, name] : cases) EXPECT_EQ(ZVSystemUtil::convertAuthenticateResult(code), name) << code;
}

// ---- other services ------------------------------------------------------------

TEST_F(SystemUtilTest, VoiceKeywords) {
    portal().answer("getLiveVoiceKeyWords",
                    Answer::ok({{"version", "4"}, {"keyWords", {{"中央一台", "一台,央视一套"}, {"体育", "sports"}}}}));
    core::ErrorPtr error;
    // The version passed in is the one the caller has, 3, and the reply carries its own, 4. The
    // keyword dictionary is handed on as it came: a value such as "一台,央视一套" stays one string and
    // is not split at the comma.
    ZVVoiceKeywordPtr keywords = util().getLiveVoiceKeyWords("3", &error);
    ASSERT_TRUE(keywords);
    EXPECT_EQ(keywords->version, "4");
    EXPECT_EQ(keywords->keywords, (core::Json{{"中央一台", "一台,央视一套"}, {"体育", "sports"}}));
    EXPECT_EQ(portal().lastRequest("getLiveVoiceKeyWords")->parameters(), (core::Json{{"version", "3"}}));

    // A refusal by the portal gives a null pointer, just as the failed connection further down
    // does.
    portal().answer("getLiveVoiceKeyWords", Answer::status("1", "no"));
    EXPECT_FALSE(util().getLiveVoiceKeyWords("3", &error));

    ZVNetworkHostUtil::setNetworkHost("http://127.0.0.1:1/");
    error.reset();
    EXPECT_FALSE(util().getLiveVoiceKeyWords("3", &error));
    EXPECT_TRUE(error);
}

TEST_F(SystemUtilTest, RemoteBusinessPicksTheDevicesPicture) {
    ZVPreferenceUtil::setGlobalDictKey("supported_resolution", core::Json{{"1", "800"}, {"2", "2000"}});
    // Pictures come as a list of one-key dictionaries from resolution id to address. The phone
    // takes id 1, stored above at 800, and the pad takes id 2, stored at 2000.
    core::Json images = core::Json::array({{{"2", "http://img/hd"}}, {{"1", "http://img/sd"}}});
    portal().answer(
        "getRemoteBusiness",
        Answer::ok({{"services", core::Json::array({{{"name", "游戏"}, {"url", "app://g"}, {"imageUrl", images}},
                                                    core::Json::object(),
                                                    "junk",
                                                    {{"name", "天气"}, {"url", "app://w"}}})}}));
    auto phone = util().getRemoteBusiness();
    ASSERT_TRUE(phone);
    // Two of the four entries survive. The empty object and the bare string are skipped without
    // failing the rest, while the service without pictures is kept and merely has no picture
    // address.
    ASSERT_EQ(phone->size(), 2u);
    EXPECT_EQ((*phone)[0]->name, "游戏");
    EXPECT_EQ((*phone)[0]->url, "app://g");
    EXPECT_EQ((*phone)[0]->imageUrl, "http://img/sd");
    EXPECT_EQ((*phone)[1]->imageUrl, "");

    // Only the idiom is changed on a copy of the current facts. The picture is chosen anew on each
    // call, so the change shows in the next answer without any reset.
    core::DeviceFacts pad = core::device();
    pad.idiom = "pad";
    core::setDevice(pad);
    EXPECT_EQ((*util().getRemoteBusiness())[0]->imageUrl, "http://img/hd");

    ZVNetworkHostUtil::setNetworkHost("http://127.0.0.1:1/");
    core::ErrorPtr error;
    EXPECT_FALSE(util().getRemoteBusiness(&error));
    EXPECT_TRUE(error);
}

TEST_F(SystemUtilTest, NetworkTypeAndDeviceReport) {
    // The type arrives as the string "1" and is returned as a number. A reply that cannot be read
    // gives 2, so the caller gets a type in either case.
    portal().answer("getNetWorkTypeByDNS", Answer::ok({{"networkType", "1"}}));
    EXPECT_EQ(util().getNetworkTypeByDNSWithChannelId("c1", ""), 1);
    EXPECT_EQ(portal().lastRequest("getNetWorkTypeByDNS")->parameters(), (core::Json{{"channelId", "c1"}}));
    portal().answer("getNetWorkTypeByDNS", Answer::rawReturn("x"));
    EXPECT_EQ(util().getNetworkTypeByDNSWithChannelId("", "p"), 2);

    // The coordinates are sent as the strings given, with no conversion to numbers that could
    // alter their digits.
    util().uploadDeviceAndSTBInfo("sn", "ca", "addr", "120.1", "30.2");
    EXPECT_EQ(portal().lastRequest("uploadDeviceAndSTBInfo")->parameters(), (core::Json{{"serialNumber", "sn"},
                                                                                        {"caCardNumber", "ca"},
                                                                                        {"address", "addr"},
                                                                                        {"longitude", "120.1"},
                                                                                        {"latitude", "30.2"}}));
}

}  // namespace
