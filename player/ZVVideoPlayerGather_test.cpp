/*
 * Checks the usage form that the engine builds with gatherData and posts to a collector with
 * sendGatherDataWithSeek. The fixture puts a test portal in place of the network and holds global
 * work back, so a test first triggers a send, then lets it run with runHeldGlobalWork, and then
 * reads what reached /gather. The collector's address comes from the portal's getConfig answer
 * under key 211, so a test that expects a post has to serve it first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "live/ZVLiveUtil.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/Preferences.h"
#include "platform/core/RunLoop.h"
#include "player/ZVVideoPlayer.h"
#include "player/testing/EngineTestFixture.h"
#include "shell/ZVSystemUtil.h"
#include "testing/PortalTestEnvironment.h"

namespace {

using zvtest::Answer;
using Fields = std::vector<std::pair<std::string, std::string>>;

class GatherTest : public ::testing::Test {
protected:
    void SetUp() override {
        core::RunLoop::main().resetWithVirtualClock();
        env = std::make_unique<zvtest::PortalTestEnvironment>();
        ZVSystemUtil::resetForTests();
        ZVLiveUtil::resetSharedSingleton();
        env->portal().serveHttp("/gather", Answer::http(200, "ignored"));
        // Held work waits for runHeldGlobalWork(), which lets a test look at the moment between
        // the call and the send.
        core::dispatch::setHoldGlobalWork(true);
        // The sink writes into this fixture's logs, so TearDown has to take it out before the
        // fixture is gone.
        core::log::setSink(std::function<void(std::string_view)>([this](std::string_view l) { logs.emplace_back(l); }));
    }
    void TearDown() override {
        core::dispatch::setHoldGlobalWork(false);
        core::log::resetSink();
        ZVLiveUtil::resetSharedSingleton();
        ZVSystemUtil::resetForTests();
        env.reset();
        core::RunLoop::main().resetWithVirtualClock();
    }
    void serveCollector(core::Json value) {
        env->portal().answer("getConfig", Answer::ok(core::Json{{"2", "http://box/live"}, {"211", value}}));
    }
    std::vector<zvtest::RecordedRequest> posted() {
        std::vector<zvtest::RecordedRequest> out;
        for (const auto& r : env->portal().requests())
            if (r.path == "/gather") out.push_back(r);
        return out;
    }
    static std::vector<std::string> names(const Fields& f) {
        std::vector<std::string> n;
        for (const auto& [k, v] : f) n.push_back(k);
        return n;
    }
    static std::string value(const Fields& f, const std::string& key) {
        for (const auto& [k, v] : f)
            if (k == key) return v;
        // A field that is missing reads differently from one that is there but empty; the test of
        // missing values relies on that.
        return "(absent)";
    }
    static std::shared_ptr<ZVVideoPlayer> live(double valueTimeshift) {
        auto c = std::make_shared<ZVLiveInfoWithCurrentEpg>();
        c->liveInfo->channelID = "C1";
        c->currentEpg->currentProgramName = "新闻 & 天气";
        auto e = ZVVideoPlayer::initPlayerWithLiveInfoWithCurEpg(c, 0);
        // 1 stands for the live edge, a smaller value such as 0.4 for time-shift.
        e->playerLiveController->valueTimeshift = valueTimeshift;
        return e;
    }

    std::unique_ptr<zvtest::PortalTestEnvironment> env;
    std::vector<std::string> logs;
};

TEST_F(GatherTest, FieldsInOrderWithTheTypeRules) {
    // These seven follow the fields of the media type in this order; with() puts the leading ones
    // in front.
    const std::vector<std::string> common = {"userid",  "location",     "platform", "starttime",
                                             "endtime", "serialNumber", "model"};
    auto with = [&](std::vector<std::string> head) {
        head.insert(head.end(), common.begin(), common.end());
        return head;
    };
    struct Case {
        const char* name;
        std::shared_ptr<ZVVideoPlayer> engine;
        std::optional<std::string> seek;
        std::vector<std::string> fields;
        const char* type;
    };
    auto vodItem = std::make_shared<ZVVodItem>();
    vodItem->programID = "P9";
    auto epg = std::make_shared<ZVEpg>();
    epg->programName = "Film";
    auto ch = std::make_shared<ZVLiveInfo>();
    ch->channelID = "C3";
    // For live media a position text outranks valueTimeshift: "0.0" at 0.4 still gives type 1, and
    // "12" at 1 gives type 3. Without a text, 1 gives type 1 and 0.4 gives type 3.
    const Case cases[] = {
        {"live edge", live(1), std::nullopt, with({"channelid", "epgName", "type"}), "1"},
        {"time-shift", live(0.4), std::nullopt, with({"channelid", "epgName", "type"}), "3"},
        {"position text 0.0", live(0.4), "0.0", with({"channelid", "epgName", "type"}), "1"},
        {"other position text", live(1), "12", with({"channelid", "epgName", "type"}), "3"},
        {"vod", ZVVideoPlayer::initPlayerWithProgramItemsAndPlayOffsetAndBeginPlayTime({vodItem}, 0, 0, nullptr),
         std::nullopt, with({"programid", "type"}), "2"},
        {"catch-up", ZVVideoPlayer::initPlayerWithPlaybackChannelAndPlaybackEpg(ch, epg, std::nullopt), std::nullopt,
         with({"channelid", "epgName", "type"}), "4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = c.engine->gatherData(c.seek);
        EXPECT_EQ(names(f), c.fields);
        EXPECT_EQ(value(f, "type"), c.type);
        EXPECT_EQ(value(f, "userid"), "freeuser");
        EXPECT_EQ(value(f, "platform"), "3");
    }
}

TEST_F(GatherTest, MissingValuesAreEmptyAndTheUserIsTheLoggedInOne) {
    env->logIn("alice", "T0K3N");
    core::Preferences::shared().setString("user_location_code", "0571");
    // With no live info at all, channelid and epgName must still be in the form, as empty values.
    auto bare = ZVVideoPlayer::initPlayerWithLiveInfoWithCurEpg(nullptr, 0);
    auto f = bare->gatherData(std::nullopt);
    EXPECT_EQ(value(f, "channelid"), "");
    EXPECT_EQ(value(f, "epgName"), "");
    EXPECT_EQ(value(f, "userid"), "alice");
    EXPECT_EQ(value(f, "location"), "0571");

    core::DeviceFacts pad = core::device();
    pad.idiom = "pad";
    core::setDevice(pad);
    // The platform is worked out when the form is built, so an engine made before the device
    // changed reports the new one.
    EXPECT_EQ(value(bare->gatherData(std::nullopt), "platform"), "4");
}

TEST_F(GatherTest, TheFormGoesToTheCollectorEncodedAndCarriesTheStartOfItsOwnPlay) {
    serveCollector(env->portal().address() + "gather");
    auto e = live(1);
    ZVVideoPlayerTestAccess::starttimeData(*e) = "1767225600000";
    e->sendGatherDataWithSeek(std::nullopt);
    // The form keeps the start time read when the send was called. If the held work read it, a
    // play started meanwhile would put its own time into the report of the earlier one.
    ZVVideoPlayerTestAccess::starttimeData(*e) = "1767225999000";  // a new start after gathering
    EXPECT_TRUE(posted().empty()) << "nothing is sent on the calling thread";
    core::dispatch::runHeldGlobalWork();
    auto sent = posted();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].httpMethod, "POST");
    EXPECT_EQ(sent[0].header("Content-Type").value_or(""), "application/x-www-form-urlencoded");
    const std::string& body = sent[0].body;
    // rfind from position 0 matches at the beginning only, so the order of the first fields is
    // fixed too. The ampersand in the name must become %26; a bare one would split the field in
    // two.
    EXPECT_EQ(
        body.rfind("channelid=C1&epgName=%E6%96%B0%E9%97%BB%20%26%20%E5%A4%A9%E6%B0%94&type=1&userid=freeuser&", 0), 0u)
        << body;
    EXPECT_NE(body.find("&starttime=1767225600000&endtime="), std::string::npos) << body;
    for (const auto& line : logs) EXPECT_EQ(line.find("epgName"), std::string::npos) << "the form is never logged";
}

TEST_F(GatherTest, NothingLeavesWithoutAnHttpCollector) {
    struct Case {
        const char* name;
        core::Json value;
    } cases[] = {{"missing", nullptr}, {"empty", ""}, {"not text", 5}, {"other scheme", "file:///tmp/gather"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.value.is_null()) env->portal().answer("getConfig", Answer::ok(core::Json{{"2", "http://box/live"}}));
        else serveCollector(c.value);
        live(1)->sendGatherDataWithSeek(std::nullopt);
        core::dispatch::runHeldGlobalWork();
        EXPECT_TRUE(posted().empty());
    }
    // One fetch for each of the four cases; an address kept from an earlier send would give fewer.
    EXPECT_GE(env->portal().requestsFor("getConfig").size(), 4u) << "the configuration is fetched anew each time";
}

TEST_F(GatherTest, ATransportFailureOnlyLogs) {
    // Nothing is expected to listen on port 1, so the post fails while connecting.
    serveCollector("http://127.0.0.1:1/gather");
    live(1)->sendGatherDataWithSeek(std::nullopt);
    core::dispatch::runHeldGlobalWork();
    EXPECT_EQ(std::count(logs.begin(), logs.end(), "sendGatherData is failed"), 1);
}

}  // namespace
