// The coordinator behind a real XMPP server: a family member's invitation is
// answered and played, an outsider's changes nothing, and the engine's push
// and the phone's pull reach the other device.
#include <gtest/gtest.h>

#include "boxlink/ZVInteractDataUtil.h"
#include "live/ZVLiveUtil.h"
#include "platform/core/JsonUtil.h"
#include "platform/media/testing/FakeBackend.h"
#include "testing/ProsodyServer.h"
#include "xmppui/testing/SwitchScreenTestFixture.h"

using core::Json;
using net::XmppElement;
using zvtest::ProsodyServer;
using zvtest::XmppTestPeer;

namespace {

constexpr const char* kAlicePassword = "alice-Secret-4711";
const std::string kBobPhone = "3_" + std::string(32, 'b') + "_";
const std::string kCarolPhone = "3_" + std::string(32, 'c') + "_";

// The one channel of these tests: the content source lists it, packets name it by its tuning and
// the engine plays it. Finding ch9 on the player screen shows that a received tuning led back to
// it.
ZVLiveInfoPtr tunedChannel() {
    auto c = std::make_shared<ZVLiveInfo>();
    c->channelID = "ch9";
    c->channelName = "CCTV-9";
    c->freq = 411;
    c->programNumber = "105";
    c->symbolRate = "6875";
    c->modulation = "3";
    c->videoPID = "512";
    c->audioPID = "650";
    c->channelUrl = Json{{"hd", "http://127.0.0.1:9/ch9.m3u8"}};
    return c;
}

// The channel's tuning as a box or another device names it.
Json tuning() {
    Json p = {{"type", 1}, {"offset_time", 0}};
    ZVInteractDataUtil::addTuningFields(p, *tunedChannel());
    return p;
}

// Lists just the one channel; a live invitation needs no guide or VOD data, so the rest returns
// empty or null.
class Source : public ZVBoxContentSource {
public:
    std::vector<ZVLiveInfoPtr> channels() override { return {tunedChannel()}; }
    std::vector<ZVCurrentEpgPtr> currentEpgs() override { return {}; }
    std::vector<ZVEpgPtr> epgs(const std::optional<std::string>&, double, double) override { return {}; }
    ZVVodItemPtr vodItem(const std::string&, const std::string&) override { return nullptr; }
};

class SwitchProsody : public zvtest::SwitchScreenTest {
protected:
    void SetUp() override {
        SwitchScreenTest::SetUp();
        // Portal and server agree on the family: group g1 here and the Family group in config()
        // both hold alice and bob and leave carol out.
        portal.answer(
            "getGroupInfoList",
            zvtest::Answer::ok(Json{{"groupInfo", Json::array({Json{{"groupID", "g1"}, {"groupName", "Home"}}})}}));
        portal.answer("getFriendsByGroupID",
                      zvtest::Answer::ok(Json{
                          {"friendsList", Json::array({Json{{"userName", "alice"}}, Json{{"userName", "bob"}}})}}));
        client().setContentSource(std::make_shared<Source>());
        backend = std::make_shared<media::FakeBackend>();
        media::Backend::setCurrent(backend);
        // Created before the login, so its observers are in place when the first invitation comes
        // in.
        coordinator();
    }
    void TearDown() override {
        SwitchScreenTest::TearDown();
        // The base teardown runs first, while the fake backend is still current, so what is torn
        // down there still has a backend.
        media::Backend::setCurrent(nullptr);
    }
    ProsodyServer::Config config() {
        ProsodyServer::Config c;
        c.accounts = {{"alice", kAlicePassword}, {"bob", "bob-pw"}, {"carol", "carol-pw"}};
        c.groups = {{"Family", {"alice", "bob"}}};
        return c;
    }
    void login() {
        // Both settings come from the test server and must be in place before the client connects.
        core::settings::set("xmpp.port", server.port());
        core::settings::set("xmpp.caFile", server.caFile());
        ASSERT_TRUE(client().connectWithUserName(std::string("alice"), std::string(kAlicePassword)));
        ASSERT_TRUE(core::RunLoop::main().runUntil([&] {
            return client().xmppStream() && client().xmppStream()->isOnline();
        })) << server.logTail();
        // The full address with its resource is known only once the stream is online; the peers
        // send their requests to it.
        me = client().xmppStream()->boundJid();
        // The family is loaded apart from the login. Without this wait bob's invitation could
        // arrive before he is known as a member.
        ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return !client().isRefreshingFamilyMembers(); }));
    }
    static std::string livePushPacket() {
        Json body = {{"command", 1}, {"appUrl", ""}, {"parameters", tuning()}};
        return XmppTestPeer::packet(REQUEST_COMMAND_PUSH_SCREEN, body);
    }
    // An error reply to the same iq shares its id, so the id alone is not enough: the packet
    // inside must be readable and of the push answer type.
    static bool isPushAnswer(const XmppElement& e, const std::string& id) {
        uint8_t type = 0;
        Json body;
        return e.name() == "iq" && e.attr("id") == id && XmppTestPeer::readPacket(e, type, body) &&
               type == RESPONSE_COMMAND_PUSH_SCREEN;
    }
    ProsodyServer server;
    std::shared_ptr<media::FakeBackend> backend;
    std::string me;
};

TEST_F(SwitchProsody, AFamilyInvitationIsPlayedAndAnOutsidersChangesNothing) {
    ZV_START_PROSODY_OR_SKIP(server, config());
    // This policy plays without asking, so no prompt has to be answered. It is set before the
    // login so that it holds for the first invitation.
    ZVPreferenceUtil::setGlobalKey("xmpp_auto_pushScreen_settings", std::string("直接播放"));
    login();
    XmppTestPeer bob("bob", "bob-pw", kBobPhone, server.port(), server.caFile());
    ASSERT_TRUE(bob.login()) << server.logTail();
    XmppTestPeer carol("carol", "carol-pw", kCarolPhone, server.port(), server.caFile());
    ASSERT_TRUE(carol.login()) << server.logTail();

    // An account of no family: refused below the coordinator, no answer of its own.
    carol.send(XmppTestPeer::iq("get", me, "c1", {livePushPacket()}));
    ASSERT_TRUE(carol.waitFor([](const XmppElement& e) { return e.attr("id") == "c1" && e.attr("type") == "error"; }));
    // There is no event to wait for when nothing should happen, so the loop runs on briefly to
    // give a late prompt or screen the time to show.
    core::RunLoop::main().runFor(0.2);
    EXPECT_TRUE(screens.player.empty());
    EXPECT_FALSE(coordinator().alertView());
    // The error reply is among what carol received; what must be missing is an answer packet of
    // the coordinator.
    for (const auto& e : carol.received()) EXPECT_FALSE(isPushAnswer(e, "c1"));

    // A family member: played at once and answered "1".
    bob.send(XmppTestPeer::iq("get", me, "b1", {livePushPacket()}));
    ASSERT_TRUE(bob.waitFor([](const XmppElement& e) { return isPushAnswer(e, "b1"); })) << server.logTail();
    // Bob's receipt of the answer does not prove that the player screen is up yet, so the screen
    // gets its own wait.
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return !screens.player.empty(); }));
    // Index 0 is bob's, because carol's invitation left the list empty.
    EXPECT_EQ(screens.player[0].call, "live");
    EXPECT_EQ(screens.player[0].live->liveInfo->channelID, "ch9");
    for (const auto& e : bob.received()) {
        uint8_t type = 0;
        Json body;
        if (isPushAnswer(e, "b1") && XmppTestPeer::readPacket(e, type, body)) {
            EXPECT_EQ(core::json::stringValue(body["parameters"], "result"), "1");
        }
    }
}

TEST_F(SwitchProsody, TheEnginesPushReachesTheDeviceAndItsPullAnswerPlays) {
    ZV_START_PROSODY_OR_SKIP(server, config());
    login();
    XmppTestPeer bob("bob", "bob-pw", kBobPhone, server.port(), server.caFile());
    // Bob plays the other device. He answers only a request for his current app, reusing its id
    // and sending to its sender so that the pull finds its answer. The push he gets in the first
    // half goes unanswered.
    bob.setResponder([](XmppTestPeer& peer, const XmppElement& iq) {
        uint8_t type = 0;
        Json body;
        if (!XmppTestPeer::readPacket(iq, type, body) || type != REQUEST_COMMAND_CURRENT_APP) return;
        Json params = tuning();
        params["result"] = 1;
        params["message"] = "";
        Json answer = {{"command", 2}, {"parameters", params}};
        peer.send(XmppTestPeer::iq("result", iq.attr("from"), iq.attr("id"),
                                   {XmppTestPeer::packet(RESPONSE_COMMAND_CURRENT_APP, answer)}));
    });
    ASSERT_TRUE(bob.login()) << server.logTail();

    // The engine on screen pushes what it plays to bob's phone.
    auto live = std::make_shared<ZVLiveInfoWithCurrentEpg>();
    live->liveInfo = tunedChannel();
    auto engine = ZVVideoPlayer::initPlayerWithLiveInfoWithCurEpg(live, 0);
    coordinator().setPlayer(engine);
    post("notice_xmpp_switch_screen", {{"commandType", std::string("push")}, {"jid", bob.jid()}});
    // Type 1 is what tuning() gives a live channel, so this checks that the engine described live
    // content and not only that a push arrived.
    ASSERT_TRUE(bob.waitFor([](const XmppElement& e) {
        uint8_t type = 0;
        Json body;
        return XmppTestPeer::readPacket(e, type, body) && type == REQUEST_COMMAND_PUSH_SCREEN &&
               body["parameters"].value("type", 0) == 1;
    })) << server.logTail();

    // The phone pulls from bob with no screen up: a new player screen opens on the answer.
    coordinator().setPlayer(nullptr);
    post("notice_xmpp_switch_screen", {{"commandType", std::string("pull")}, {"jid", bob.jid()}});
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return !screens.player.empty(); })) << server.logTail();
    EXPECT_EQ(screens.player[0].call, "live");
    EXPECT_EQ(screens.player[0].live->liveInfo->channelID, "ch9");
}

}  // namespace
