// The coordinator with a real engine: pushes of what plays to the box and to
// a family device, re-targets by what arrives, and what the phone tells a
// device that asks what it plays.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "foundation/ZVTimeUtil.h"
#include "live/ZVLiveUtil.h"
#include "mediapush/ZVMediaBoxLink.h"
#include "mediapush/ZVPushImageUtil.h"
#include "platform/core/Clock.h"
#include "platform/core/JsonUtil.h"
#include "platform/media/testing/FakeBackend.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Image.h"
#include "vod/ZVVodUtil.h"
#include "xmppui/testing/SwitchScreenTestFixture.h"

using core::Json;
using zvtest::Answer;

namespace {

// The packet type of a push, the same on both routes: the box's datagrams and the XMPP packets.
// What kind of content is pushed shows in the datagram's tag or in the packet's "type" parameter.
constexpr int kPushType = 6;

// Builds a channel whose name and address follow from its id, so that C1, C2 and C3 can be told
// apart. The address is on the loopback, so playing it reaches nothing beyond this machine.
ZVLiveInfoWithCurrentEpgPtr channel(const std::string& id) {
    auto c = std::make_shared<ZVLiveInfoWithCurrentEpg>();
    c->liveInfo->channelID = id;
    c->liveInfo->channelName = "Channel " + id;
    c->liveInfo->freq = 411;
    c->liveInfo->programNumber = "105";
    c->liveInfo->channelUrl = Json{{"hd", "http://127.0.0.1:9/" + id + ".m3u8"}};
    return c;
}

// The two ids are optional so that a test can tell a missing id from an empty one.
ZVVodItemPtr item(const std::optional<std::string>& provider, const std::optional<std::string>& asset) {
    auto v = std::make_shared<ZVVodItem>();
    v->programItemID = "i1";
    v->programID = "p1";
    v->movieProviderID = provider;
    v->movieAssetID = asset;
    v->movieUrl = "http://127.0.0.1:9/v.m3u8";
    return v;
}

// With sin_port left at zero, bind picks a free loopback port and getsockname writes it back into
// addr. It comes in network byte order, hence ntohs. The socket is closed before returning so that
// the caller can bind the port itself.
int freePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// Puts real engines on a fake media backend behind the switch-screen fixture. The box is paired in
// the set-up, so a push that names no device has somewhere to go.
class EngineSwitch : public zvtest::SwitchScreenTest {
protected:
    void SetUp() override {
        SwitchScreenTest::SetUp();
        // The singletons are reset and the backend is put in place before a test body builds its
        // engine, so that nothing from an earlier test is picked up.
        ZVLiveUtil::resetSharedSingleton();
        ZVVodUtil::resetSharedSingleton();
        backend = std::make_shared<media::FakeBackend>();
        media::Backend::setCurrent(backend);
        portal.answer("getConfig",
                      Answer::ok({{"1", "http://app/vod"}, {"2", "http://app/live"}, {"203", "example.test"}}));
        pairBox();
    }
    void TearDown() override {
        // What the engines start as they go (play records) runs here, not after the test.
        core::dispatch::setHoldGlobalWork(true);
        // Dropping the player may queue more work, so this comes after the hold and before the
        // held work is run. The main loop is drained last, for what that work sends back to it.
        coordinator().setPlayer(nullptr);
        core::dispatch::runHeldGlobalWork();
        core::RunLoop::main().runUntilIdle();
        SwitchScreenTest::TearDown();
        // The backend and the singletons go after the base tear-down and in the reverse order of
        // the set-up, so the work run above still finds them.
        media::Backend::setCurrent(nullptr);
        ZVVodUtil::resetSharedSingleton();
        ZVLiveUtil::resetSharedSingleton();
    }
    // Seats a live engine on channel C1 as the coordinator's player. A valueTimeshift of 1 is the
    // live edge and a smaller value a time-shift, as the cases of the first test show.
    std::shared_ptr<ZVVideoPlayer> live(double valueTimeshift = 1) {
        auto e = ZVVideoPlayer::initPlayerWithLiveInfoWithCurEpg(channel("C1"), 0);
        e->playerLiveController->valueTimeshift = valueTimeshift;
        coordinator().setPlayer(e);
        return e;
    }
    // Lets the engine's look-ups run on their queue and answer on the main one.
    void settle() {
        core::RunLoop::main().runUntil([] { return false; }, 0.3);
        core::RunLoop::main().runUntilIdle();
    }
    std::shared_ptr<media::FakeBackend> backend;
};

TEST_F(EngineSwitch, APushChosenForTheBoxCarriesWhatPlays) {
    // Both cases push the same channel; the position alone turns tag 103 into 105.
    struct Case {
        const char* name;
        double value;
        uint32_t tag;
    } cases[] = {{"live edge", 1, 103}, {"time-shift", 0.5, 105}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the wait in the second case would be met by the push of the first one.
        box.clear();
        live(c.value);
        // No "deviceHostIp": the paired box.
        post("notice_udp_switch_screen", {{"commandType", std::string("push")}});
        ASSERT_TRUE(waitForBox(kPushType));
        EXPECT_EQ(box.received().back().tag(), c.tag);
        EXPECT_NE(box.received().back().body().find("\"appUrl\":\"http://app/live\""), std::string::npos);
    }
}

TEST_F(EngineSwitch, VodAndCatchUpPushesCarryTheirTags) {
    // The look-up spells the key "movieAssertID", while the pushed body names the same id
    // "assetID".
    portal.answer(
        "getProgramInfoItem",
        Answer::ok({{"programItems",
                     Json::array({{{"programItemID", "i1"}, {"movieAssertID", "as"}, {"movieProviderID", "pr"}}})}}));
    auto v = ZVVideoPlayer::initPlayerWithProgramItemsAndPlayOffsetAndBeginPlayTime({item("pr", "as")}, 0, 0, nullptr);
    coordinator().setPlayer(v);
    post("notice_udp_switch_screen", {{"commandType", std::string("push")}});
    ASSERT_TRUE(waitForBox(kPushType));
    EXPECT_EQ(box.received().back().tag(), 104u);
    EXPECT_NE(box.received().back().body().find("\"assetID\":\"as\""), std::string::npos)
        << box.received().back().body();

    auto programme = std::make_shared<ZVEpg>();
    programme->programName = "回看";
    programme->startTime = "20260101060000";
    programme->endTime = "20260101070000";
    auto p =
        ZVVideoPlayer::initPlayerWithPlaybackChannelAndPlaybackEpg(channel("C1")->liveInfo, programme, std::nullopt);
    coordinator().setPlayer(p);
    post("notice_udp_switch_screen", {{"commandType", std::string("push")}});
    // The box was not cleared after the VOD push, so back() is the catch-up push only once a
    // second one has arrived.
    ASSERT_TRUE(waitForBox(kPushType, 2));
    EXPECT_EQ(box.received().back().tag(), 106u);
    // The local engines are released as the body ends, which is before the tear-down sets its
    // hold. Holding from here keeps what they start until the tear-down runs it.
    core::dispatch::setHoldGlobalWork(true);
}

TEST_F(EngineSwitch, APushChosenForADeviceGoesOverXmppThroughTheEnginePushes) {
    live();
    // The "jid" sends this push to a family device instead of the paired box.
    post("notice_xmpp_switch_screen",
         {{"commandType", std::string("push")}, {"jid", std::string("bob@example.test/4_x_")}});
    auto packets = sentPackets();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].to, "bob@example.test/4_x_");
    EXPECT_EQ(packets[0].packetType, kPushType);
    const Json& params = packets[0].body["parameters"];
    EXPECT_EQ(params.value("type", 0), 1);
    EXPECT_EQ(core::json::stringValue(params, "appUrl"), "");
}

TEST_F(EngineSwitch, WhatArrivesReTargetsTheEngineOnScreenAndOpensNoScreen) {
    core::dispatch::setHoldGlobalWork(true);
    auto e = live();
    auto other = channel("C2");
    // The answer to a pull brings the channel as an object, and the engine takes over that very
    // object, so the check compares pointers.
    post("noti_xmpp_pull_screen_resp", {{"result", std::string("YES")}, {"type", std::string("1")}, {"live", other}});
    EXPECT_EQ(e->playerLiveController->curLiveInfoWithCurEpg, other);
    EXPECT_TRUE(screens.player.empty());

    // The value means "play directly". With it the push below moves the engine within the post
    // itself, as the check right after it relies on.
    ZVPreferenceUtil::setGlobalKey("xmpp_auto_pushScreen_settings", std::string("直接播放"));
    auto third = channel("C3");
    // Type 5 is a time-shifted channel, so the wall-clock time to play comes with it, here 300
    // seconds before now.
    post("noti_get_xmpp_push_screen",
         {{"from", std::string("bob@example.test/4_x_")},
          {"id", std::string("i")},
          {"type", std::string("5")},
          {"live", third},
          {"absoluteTime", Json(ZVTimeUtil::formatFullDateFromDate(core::nowWall() - 300))}});
    EXPECT_EQ(e->playerLiveController->curLiveInfoWithCurEpg, third);
    EXPECT_TRUE(screens.player.empty());
}

TEST_F(EngineSwitch, TheScreensSeatIsTheCoordinatorsPlayer) {
    auto e = live();
    EXPECT_EQ(coordinator().player(), e);
    coordinator().setPlayer(nullptr);
    post("notice_udp_switch_screen", {{"commandType", std::string("push")}});
    // The absence of a push can't be waited for, so the loop runs for a fixed 0.2 seconds before
    // the datagrams are counted.
    core::RunLoop::main().runFor(0.2);
    EXPECT_EQ(boxDatagrams(kPushType), 0u);
}

TEST_F(EngineSwitch, APicturePushReachesTheBoxAndItsAddressServesThePicture) {
    // A port of its own: the pushed address names the configured port.
    core::settings::set(ZVPushImageUtil::kPortSetting, freePort());
    // The reset follows the change of the setting, so that the instance made next starts out with
    // the new port.
    ZVPushImageUtil::resetForTests();
    // Names the loopback as the box's address and sends the picture push over UDP, so it ends up
    // at the test's own box.
    ZVMediaBoxLink::install(
        ZVMediaBoxLink{[] { return std::string("127.0.0.1"); },
                       [](const std::string& url, const std::string& appUrl, const std::string& hostIp) {
                           ZVUdpUtil::sharedSingleton().pushPicture(url, appUrl, hostIp);
                       },
                       nullptr});
    // Index 2 ties the steps together: the picture is stored under it, the notification names it,
    // and the served file is 2_imagePush.jpg.
    ZVPushImageUtil::sharedSingleton()->cpoyImageToDirImageWithImageIndex(ui::Image::solid(64, 32, {200, 10, 10, 255}),
                                                                          2);
    // Called for its effect: the coordinator has to exist before the notification is posted in
    // order to act on it.
    coordinator();
    post("noti_udp_push_picture", {{"commandType", std::string("pushPicture")}, {"indexPushImage", 2LL}});
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return !box.received().empty(); }, 5));
    const std::string body = box.received().back().body();
    // The port isn't known to the check, so the address is cut out of the JSON text, from its
    // fixed beginning up to the closing quote.
    const auto start = body.find("http://127.0.0.1:");
    ASSERT_NE(start, std::string::npos) << body;
    const auto end = body.find('"', start);
    const std::string url = body.substr(start, end - start);
    EXPECT_NE(url.find("2_imagePush.jpg"), std::string::npos) << url;
    net::HttpRequest r;
    r.url = url;
    r.timeoutSeconds = 10;
    auto page = net::HttpClient::perform(r);
    ASSERT_EQ(page.status, 200) << url << " port " << ZVPushImageUtil::sharedSingleton()->serverPort() << " "
                                << ZVPushImageUtil::sharedSingleton()->serverInterface();
    auto decoded = ui::Image::fromData(page.body);
    ASSERT_TRUE(decoded);
    // The stored picture is 64 wide, so an equal width after decoding shows that the address
    // serves that picture and not just some page.
    EXPECT_EQ(decoded->pixelWidth(), 64);
    // The link and the picture server are shared beyond this test, so they are put back here.
    ZVMediaBoxLink::reset();
    ZVPushImageUtil::resetForTests();
}

// ---- what the phone plays -------------------------------------------------------

std::set<std::string> keysOf(const core::UserInfo& info) {
    std::set<std::string> out;
    for (const auto& [k, v] : info) out.insert(k);
    return out;
}

TEST_F(EngineSwitch, WhatThePhonePlaysCarriesOnlyTheEnginesState) {
    // Engines released here start their records on a global queue: they run in the tear-down.
    core::dispatch::setHoldGlobalWork(true);
    // Nothing held: nothing playing.
    EXPECT_TRUE(coordinator().getCurrentPlayingInfo().empty());

    // Live edge.
    auto e = live();
    auto info = coordinator().getCurrentPlayingInfo();
    // Comparing the whole key set fails on an extra key as well as on a missing one.
    EXPECT_EQ(keysOf(info), (std::set<std::string>{"type", "data"}));
    EXPECT_EQ(*core::infoGet<long long>(info, "type"), 1);
    EXPECT_EQ(*core::infoGet<ZVLiveInfoWithCurrentEpgPtr>(info, "data"),
              e->playerLiveController->curLiveInfoWithCurEpg);

    // Ten minutes back.
    e->playerLiveController->timeMoveBetweenNow = 600;
    info = coordinator().getCurrentPlayingInfo();
    // Being 600 seconds behind turns type 1 into type 5, and "data" changes from the channel
    // object to a dictionary of channel and time.
    EXPECT_EQ(*core::infoGet<long long>(info, "type"), 5);
    auto data = *core::infoGet<core::UserInfo>(info, "data");
    EXPECT_EQ(keysOf(data), (std::set<std::string>{"live", "absoluteTime"}));
    EXPECT_EQ(*core::infoGet<std::string>(data, "absoluteTime"),
              ZVTimeUtil::formatFullDateFromDate(core::nowWall() - 600));

    // A channel-less live engine (a web channel) names nothing.
    e->playerLiveController->curLiveInfoWithCurEpg = nullptr;
    EXPECT_TRUE(coordinator().getCurrentPlayingInfo().empty());

    // A portal VOD item: its ids and the whole seconds played.
    auto v = ZVVideoPlayer::initPlayerWithProgramItemsAndPlayOffsetAndBeginPlayTime({item("pr", "as")}, 0, 0, nullptr);
    coordinator().setPlayer(v);
    info = coordinator().getCurrentPlayingInfo();
    EXPECT_EQ(*core::infoGet<long long>(info, "type"), 2);
    data = *core::infoGet<core::UserInfo>(info, "data");
    EXPECT_EQ(keysOf(data), (std::set<std::string>{"vodItem", "seektime"}));
    EXPECT_EQ(*core::infoGet<long long>(data, "seektime"), 0);

    // A file of the media library has no portal ids: nothing playing.
    for (auto [provider, asset] : {std::pair<const char*, const char*>{nullptr, "as"}, {"pr", nullptr}, {"", "as"}}) {
        // The three rounds leave out the provider, leave out the asset and give an empty provider:
        // one unusable id is enough to name nothing.
        auto f = ZVVideoPlayer::initPlayerWithProgramItemsAndPlayOffsetAndBeginPlayTime(
            {item(provider ? std::optional<std::string>(provider) : std::nullopt,
                  asset ? std::optional<std::string>(asset) : std::nullopt)},
            0, 0, nullptr);
        coordinator().setPlayer(f);
        EXPECT_TRUE(coordinator().getCurrentPlayingInfo().empty());
    }

    // Catch-up: the programme's start plus what was played of the recording.
    auto programme = std::make_shared<ZVEpg>();
    programme->programName = "回看";
    programme->startTime = "20260101060000";
    programme->endTime = "20260101070000";
    auto p =
        ZVVideoPlayer::initPlayerWithPlaybackChannelAndPlaybackEpg(channel("C1")->liveInfo, programme, std::nullopt);
    p->playerPlaybackController->seeBackBeginTimeBetFileName = 30;
    coordinator().setPlayer(p);
    info = coordinator().getCurrentPlayingInfo();
    EXPECT_EQ(*core::infoGet<long long>(info, "type"), 3);
    data = *core::infoGet<core::UserInfo>(info, "data");
    EXPECT_EQ(keysOf(data), (std::set<std::string>{"playbackChannel", "playbackEpg", "absoluteDate"}));
    // The 30 set above is taken off the programme's start: 06:00:00 becomes 05:59:30, given as a
    // number of seconds.
    EXPECT_DOUBLE_EQ(*core::infoGet<double>(data, "absoluteDate"),
                     *ZVTimeUtil::fullDateForTimeString("20260101060000") - 30);

    // Without its programme: nothing playing.
    p->playerPlaybackController->curPlaybackEpg = nullptr;
    EXPECT_TRUE(coordinator().getCurrentPlayingInfo().empty());
}

TEST_F(EngineSwitch, APullRequestIsAnsweredByTheSharingSwitch) {
    live();
    // Asks as a device would and returns the parameters of the latest answer, or null JSON if none
    // went out. Clearing the sent packets first keeps an earlier answer from being read again.
    auto ask = [&] {
        sent.clear();
        post("noti_get_xmpp_pull_screen", {{"from", std::string("bob@example.test/4_x_")}, {"id", std::string("q1")}});
        auto packets = sentPackets();
        return packets.empty() ? Json() : packets.back().body["parameters"];
    };
    // Off (the default): not shared.
    Json p = ask();
    // Both refusals have result 0 and differ in the message: "2" means that sharing is off, "1"
    // further down that nothing plays.
    EXPECT_EQ(core::json::stringValue(p, "message"), "2");
    EXPECT_EQ(p.value("result", -1), 0);
    ZVPreferenceUtil::setGlobalBoolKey("xmpp_auto_pullScreen_on", true);
    p = ask();
    EXPECT_EQ(p.value("result", -1), 1);
    EXPECT_EQ(p.value("type", 0), 1);
    EXPECT_EQ(sentPackets().back().to, "bob@example.test/4_x_");
    // No screen: shared, but nothing plays.
    coordinator().setPlayer(nullptr);
    p = ask();
    EXPECT_EQ(p.value("result", -1), 0);
    EXPECT_EQ(core::json::stringValue(p, "message"), "1");
}

}  // namespace
