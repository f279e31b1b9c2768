// Against a real server: login, presence of the user's other devices, the
// IQ round trip between two of our clients, the login failures and logout.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "boxlink/ZVInteractDataUtil.h"
#include "foundation/ZVBase64.h"
#include "platform/core/JsonUtil.h"
#include "testing/FakePortal.h"
#include "testing/ProsodyServer.h"
#include "testing/XmppTestPeer.h"
#include "xmpp/testing/XmppTestFixture.h"

using core::Json;
using net::XmppElement;
using zvtest::ProsodyServer;
using zvtest::XmppTestPeer;

namespace {

// Both the server account and the client logins use this constant, so the search through log lines
// and preferences at the end of the first test looks for the very text that was sent.
constexpr const char* kAlicePassword = "alice-Secret-4711";

// Keeps the callbacks in order as text, so one vector comparison checks what was called and how
// often. The client holds the delegate through a weak_ptr; a test has to keep its own shared_ptr
// for as long as it expects calls.
class Delegate : public ZVXMPPServerUtilDelegate {
public:
    std::vector<std::string> events;
    void loginSuccess() override { events.push_back("loginSuccess"); }
    void didReceiveMessage(const std::string& body, const std::string& from) override {
        events.push_back("message " + body + " " + from);
    }
};

// Finds what is asked for in a fixed list, without a portal.
class FixedSource : public ZVBoxContentSource {
public:
    std::vector<ZVLiveInfoPtr> list;
    ZVVodItemPtr item;
    std::vector<ZVLiveInfoPtr> channels() override { return list; }
    std::vector<ZVCurrentEpgPtr> currentEpgs() override { return {}; }
    std::vector<ZVEpgPtr> epgs(const std::optional<std::string>&, double, double) override { return {}; }
    // Both ids have to match, and an unset item gives nullptr. With asset-7 and prov-1 stored, a
    // caller that swapped the two arguments would find nothing.
    ZVVodItemPtr vodItem(const std::string& assetId, const std::string& providerId) override {
        return item && item->movieAssetID == assetId && item->movieProviderID == providerId ? item : nullptr;
    }
};

// Builds a new object on each call, so the channel in the source's list and the one pushed later
// have equal content but are different pointers.
ZVLiveInfoPtr channel() {
    auto c = std::make_shared<ZVLiveInfo>();
    c->channelID = "ch9";
    c->freq = 411;
    c->programNumber = "105";
    c->symbolRate = "6875";
    c->modulation = "3";
    c->videoPID = "512";
    c->audioPID = "650";
    c->channelUrl = Json{{"hd", "http://x/1.m3u8"}};
    return c;
}

const std::string kTablet = "4_" + std::string(32, 'a') + "_";
const std::string kBobPhone = "3_" + std::string(32, 'b') + "_";

class ProsodyTest : public zvtest::XmppTestFixture {
protected:
    // Carol has an account but is left out of the group, which makes her the sender who can log in
    // yet isn't family. The portal answers in SetUp name the same two members; the client's member
    // set and the server's group have to agree for bob to be listed.
    ProsodyServer::Config config() {
        ProsodyServer::Config c;
        c.tls = ProsodyServer::Tls::Required;
        c.accounts = {{"alice", kAlicePassword}, {"bob", "bob-pw"}, {"carol", "carol-pw"}};
        c.groups = {{"Family", {"alice", "bob"}}};
        return c;
    }
    void SetUp() override {
        XmppTestFixture::SetUp();
        // The group service lists alice and bob as one family.
        portal.answer(
            "getGroupInfoList",
            zvtest::Answer::ok(Json{{"groupInfo", Json::array({Json{{"groupID", "g1"}, {"groupName", "Home"}}})}}));
        portal.answer("getFriendsByGroupID",
                      zvtest::Answer::ok(Json{
                          {"friendsList", Json::array({Json{{"userName", "alice"}}, Json{{"userName", "bob"}}})}}));
    }
    // Has to run before connectWithUserName, and after the server has started, since the port and
    // the authority file are read from the server object.
    void useServer(const ProsodyServer& s) {
        core::settings::set("xmpp.port", s.port());
        core::settings::set("xmpp.caFile", s.caFile());
    }
    // Turns the main run loop while waiting, because the stream's thread hands its events to that
    // loop; a plain sleep would hold up the very events waited for. The null check covers the time
    // before a stream exists.
    bool waitOnline() {
        return core::RunLoop::main().runUntil(
            [&] { return client().xmppStream() && client().xmppStream()->isOnline(); });
    }
    // The count is a total over what has been posted since the last clear, not the number of new
    // ones. Waiting for a second notification of the same name therefore takes 2, as the padded
    // pull request below does.
    bool waitFor(const std::string& name, size_t count = 1) {
        return core::RunLoop::main().runUntil([&] { return named(name).size() >= count; });
    }
    ProsodyServer server;
};

TEST_F(ProsodyTest, SessionPresenceRoundTripAndLogout) {
    ZV_START_PROSODY_OR_SKIP(server, config());
    useServer(server);
    auto source = std::make_shared<FixedSource>();
    source->list = {channel()};
    source->item = std::make_shared<ZVVodItem>();
    source->item->movieAssetID = "asset-7";
    source->item->movieProviderID = "prov-1";
    client().setContentSource(source);

    // Both peers are logged in before the client connects, so the client has to learn of devices
    // that were already there.
    XmppTestPeer tablet("alice", kAlicePassword, kTablet, server.port(), server.caFile());
    ASSERT_TRUE(tablet.login()) << server.logTail();
    XmppTestPeer bob("bob", "bob-pw", kBobPhone, server.port(), server.caFile());
    ASSERT_TRUE(bob.login()) << server.logTail();

    auto delegate = std::make_shared<Delegate>();
    client().setDelegate(delegate);
    // The capital A is deliberate input: the account is alice, and the bound address checked below
    // has to come out in lower case.
    ASSERT_TRUE(client().connectWithUserName(std::string("Alice"), std::string(kAlicePassword)));
    ASSERT_TRUE(waitOnline()) << server.logTail();
    EXPECT_TRUE(client().xmppStream()->isSecured());
    EXPECT_EQ(delegate->events, std::vector<std::string>{"loginSuccess"});
    // A copy, because the logout check still compares against this address after the session has
    // ended.
    const std::string me = client().xmppStream()->boundJid();
    EXPECT_EQ(me, "alice@example.test/" + client().ownResource());

    // The tablet (own account) and the family member's phone come online.
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] {
        // The list is an empty optional before the first connection. Bob's presence may be held
        // until the member fetch has named him as family, so his entry can come later than the
        // tablet's; hence the wait for two.
        return client().arrOnLineFriends() && client().arrOnLineFriends()->size() >= 2;
    })) << server.logTail();
    auto stored = ZVPreferenceUtil::getGlobalArrayKey(zvpref::kXmppFriendList);
    ASSERT_TRUE(stored);
    // Searched rather than indexed, since the order in which the two presences arrive isn't fixed.
    // The whole object is compared, so a missing or extra key fails too.
    EXPECT_NE(std::find(stored->begin(), stored->end(),
                        Json({{"userName", "alice"}, {"resource", kTablet}, {"bareJid", "alice@example.test"}})),
              stored->end());
    EXPECT_NE(std::find(stored->begin(), stored->end(),
                        Json({{"userName", "bob"}, {"resource", kBobPhone}, {"bareJid", "bob@example.test"}})),
              stored->end());
    // Our available presence reached the tablet.
    EXPECT_TRUE(tablet.waitFor([&](const XmppElement& e) { return e.name() == "presence" && e.attr("from") == me; }));

    // Push: the tablet answers with an accepted result.
    tablet.setResponder([](XmppTestPeer& peer, const XmppElement& iq) {
        uint8_t type = 0;
        Json body;
        // An IQ without a readable packet gets no answer from this peer.
        if (!XmppTestPeer::readPacket(iq, type, body)) return;
        if (type == REQUEST_COMMAND_PUSH_SCREEN) {
            Json answer = {{"command", 1}, {"parameters", {{"result", 1}, {"message", ""}}}};
            // The answer goes back to the asking address under the request's id. The client
            // matches a reply by id and sender, and would ignore it if either differed.
            peer.send(XmppTestPeer::iq("result", iq.attr("from"), iq.attr("id"),
                                       {XmppTestPeer::packet(RESPONSE_COMMAND_PUSH_SCREEN, answer)}));
        } else if (type == REQUEST_COMMAND_CURRENT_APP) {
            // Type 2 is a VOD item, and the two ids are those of the item in the FixedSource, so
            // the client can look it up there.
            Json answer = {{"command", 2},
                           {"parameters",
                            {{"result", 1},
                             {"message", ""},
                             {"type", 2},
                             {"providerID", "prov-1"},
                             {"assetID", "asset-7"},
                             {"offset_time", 42},
                             {"caCardNo", ""}}}};
            peer.send(XmppTestPeer::iq("result", iq.attr("from"), iq.attr("id"),
                                       {XmppTestPeer::packet(RESPONSE_COMMAND_CURRENT_APP, answer)}));
        }
    });
    client().xmppPushScreen(ZVBoxContent(channel()), "", 1, 0, tablet.jid());
    ASSERT_TRUE(waitFor(zvxmpp::kPushScreenResp)) << server.logTail();
    auto push = named(zvxmpp::kPushScreenResp)[0].userInfo;
    // The peer sent the number 1; the notification carries it as the text YES.
    EXPECT_EQ(*core::infoGet<std::string>(push, "result"), "YES");
    EXPECT_EQ(*core::infoGet<std::string>(push, "from"), tablet.jid());
    // What the tablet received: one query in our namespace from our bound address.
    const XmppElement& request = tablet.received().back();
    EXPECT_EQ(request.attr("from"), me);
    EXPECT_EQ(request.attr("type"), "get");
    // The matched answer stops the command's timer and removes it from the table. An entry left
    // here would later be reported as a reply time-out.
    EXPECT_TRUE(client().sendCommandTimeoutList()->empty());

    // Pull: the tablet plays a VOD item.
    client().xmppPullScreenWithFriend(tablet.jid());
    ASSERT_TRUE(waitFor(zvxmpp::kPullScreenResp)) << server.logTail();
    auto pull = named(zvxmpp::kPullScreenResp)[0].userInfo;
    EXPECT_EQ(*core::infoGet<std::string>(pull, "result"), "YES");
    // The type was sent as the number 2 and is posted as text, while the offset below keeps its
    // JSON number.
    EXPECT_EQ(*core::infoGet<std::string>(pull, "type"), "2");
    EXPECT_EQ(*core::infoGet<ZVVodItemPtr>(pull, "vod"), source->item);
    EXPECT_EQ(*core::infoGet<Json>(pull, "offsetTime"), Json(42));

    // An account outside the family may not pull: forbidden, nothing posted.
    XmppTestPeer carol("carol", "carol-pw", "3_" + std::string(32, 'c') + "_", server.port(), server.caFile());
    ASSERT_TRUE(carol.login());
    carol.send(
        XmppTestPeer::iq("get", me, "c1", {XmppTestPeer::packet(REQUEST_COMMAND_CURRENT_APP, Json{{"command", 2}})}));
    EXPECT_TRUE(carol.waitFor([](const XmppElement& e) { return e.attr("id") == "c1" && e.attr("type") == "error"; }));
    // Checked only after carol's error has arrived. By then her request has been decided, so an
    // empty list means refused and not merely still on its way.
    EXPECT_TRUE(named(zvxmpp::kGetPullScreen).empty());
    // A family member may.
    bob.send(
        XmppTestPeer::iq("get", me, "b1", {XmppTestPeer::packet(REQUEST_COMMAND_CURRENT_APP, Json{{"command", 2}})}));
    ASSERT_TRUE(waitFor(zvxmpp::kGetPullScreen)) << server.logTail();
    EXPECT_EQ(*core::infoGet<std::string>(named(zvxmpp::kGetPullScreen)[0].userInfo, "from"), bob.jid());

    // A large request crosses several TLS records and still arrives whole;
    // an oversized one is refused with an error to the asker.
    Json padded = {{"command", 2}, {"parameters", Json::object()}, {"padding", std::string(40 * 1024, 'p')}};
    bob.send(XmppTestPeer::iq("get", me, "b2", {XmppTestPeer::packet(REQUEST_COMMAND_CURRENT_APP, padded)}));
    ASSERT_TRUE(waitFor(zvxmpp::kGetPullScreen, 2)) << server.logTail();
    // 70 * 1024 is 71,680 characters, above the 65,536 limit.
    bob.send(XmppTestPeer::iq("get", me, "b3", {std::string(70 * 1024, 'A')}));
    EXPECT_TRUE(bob.waitFor([](const XmppElement& e) {
        const XmppElement* error = e.child("error");
        return e.attr("id") == "b3" && error && error->child("bad-request");
    }));

    // Logout: the tablet sees us go, the remote is cleared, no retry.
    client().setCurrentXMPPRemoteJID(std::string("alice@example.test/8_x"));
    client().disconnect();
    EXPECT_FALSE(client().currentXMPPRemoteJID());
    EXPECT_TRUE(tablet.waitFor([&](const XmppElement& e) {
        return e.name() == "presence" && e.attr("from") == me && e.attr("type") == "unavailable";
    }));
    // A delay of 0 means that no reconnect is planned.
    EXPECT_EQ(client().xmppStream()->plannedRetryDelay(), 0);
    EXPECT_FALSE(client().hasPassword());

    // The password went into no log line and no preference.
    for (const auto& l : logLines) EXPECT_EQ(l.find(kAlicePassword), std::string::npos) << l;
    // Written out first, because the file can lag behind the values in memory and the search would
    // then read old content.
    core::Preferences::shared().flush();
    std::ifstream prefs(core::Preferences::shared().filePath());
    std::stringstream ss;
    ss << prefs.rdbuf();
    EXPECT_EQ(ss.str().find(kAlicePassword), std::string::npos);
}

TEST_F(ProsodyTest, LoginFailuresAndReconnect) {
    ZV_START_PROSODY_OR_SKIP(server, config());
    useServer(server);
    // `accepted` is the return value of connectWithUserName; `failed` tells whether a login-failed
    // notification follows.
    struct Case {
        const char* name;
        std::optional<std::string> user, password;
        bool accepted;
        bool failed;
    };
    // Only the server can reject a wrong password, so that attempt is accepted and fails later.
    // The other rows are turned down before the stream starts: it stays Idle and nothing is
    // posted.
    const Case cases[] = {
        {"wrong password", "alice", "nope", true, true},
        {"no password", "alice", std::nullopt, false, false},
        {"user with a space", "al ice", "x", false, false},
        {"user with @", "al@ice", "x", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        posted.clear();
        EXPECT_EQ(client().connectWithUserName(c.user, c.password), c.accepted);
        if (c.failed) {
            EXPECT_TRUE(waitFor(zvxmpp::kLoginFailed)) << server.logTail();
            EXPECT_EQ(client().xmppStream()->plannedRetryDelay(), 0);
        } else {
            // Lets queued events run first, so that a late notification would be caught by the
            // check that there is none.
            core::RunLoop::main().runUntilIdle();
            EXPECT_TRUE(named(zvxmpp::kLoginFailed).empty());
            EXPECT_EQ(client().xmppStream()->state(), net::XmppStream::State::Idle);
        }
    }

    // A session lost by accident comes back once the server does.
    posted.clear();
    ASSERT_TRUE(client().connectWithUserName(std::string("alice"), std::string(kAlicePassword)));
    ASSERT_TRUE(waitOnline()) << server.logTail();
    server.stop();
    ASSERT_TRUE(waitFor(zvxmpp::kLoginFailed));
    EXPECT_EQ(client().xmppStream()->plannedRetryDelay(), 2);
    // The server is still down when the 2 s retry fires. That attempt fails, and the next delay is
    // 4 s.
    core::RunLoop::main().runFor(2);
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return client().xmppStream()->plannedRetryDelay() == 4; }))
        << ::testing::PrintToString(logLines);
    // Has to be back before the 4 s retry, which is the attempt expected to succeed.
    ASSERT_TRUE(server.restart()) << server.logTail();
    core::RunLoop::main().runFor(4);
    EXPECT_TRUE(waitOnline()) << server.logTail();

    // Another session takes this device's resource: no retry, or the two
    // would throw each other out for ever.
    posted.clear();
    // Same account and same resource as the client, hence the same full address, which only one
    // session can hold.
    XmppTestPeer thief("alice", kAlicePassword, client().ownResource(), server.port(), server.caFile());
    ASSERT_TRUE(thief.login()) << server.logTail();
    ASSERT_TRUE(waitFor(zvxmpp::kLoginFailed)) << server.logTail();
    EXPECT_EQ(client().xmppStream()->plannedRetryDelay(), 0);
    EXPECT_EQ(linesContaining("(conflict)"), 1u) << ::testing::PrintToString(logLines);
}

}  // namespace

namespace {

// TLS is used whenever offered and verified against the configured
// authority; a server without TLS is used only when plain connections are
// allowed.
TEST_F(ProsodyTest, TransportSecurityTable) {
    struct Server {
        ProsodyServer::Tls tls;
        const char* certificateName;
    };
    // The first two fields are the client settings of the row, the rest is what should come of
    // them.
    struct Row {
        bool rightCa, allowPlain;
        bool online, secured;
        bool certificateLine;
    };
    // TLS mode and certificate name are fixed when a server starts, so each group has its own
    // server and its rows vary only the client. In the second group the certificate is for
    // other.test: the right authority doesn't help, and neither does allowing plain connections.
    // Without TLS, the outcome depends on allowPlain alone and no certificate line is logged.
    struct Group {
        Server server;
        std::vector<Row> rows;
    } groups[] = {
        {{ProsodyServer::Tls::Required, ProsodyServer::kDomain},
         {{true, false, true, true, false}, {false, false, false, false, true}, {true, true, true, true, false}}},
        {{ProsodyServer::Tls::Offered, "other.test"},
         {{true, false, false, false, true}, {true, true, false, false, true}}},
        {{ProsodyServer::Tls::None, ""}, {{false, false, false, false, false}, {false, true, true, false, false}}},
    };
    for (auto& g : groups) {
        ProsodyServer s;
        auto c = config();
        c.tls = g.server.tls;
        c.certificateName = g.server.certificateName;
        ZV_START_PROSODY_OR_SKIP(s, c);
        for (const auto& r : g.rows) {
            SCOPED_TRACE(std::string(g.server.certificateName) + " tls " + std::to_string(int(g.server.tls)) +
                         (r.rightCa ? " ca" : " no-ca") + (r.allowPlain ? " plain" : " tls-only"));
            // Both are emptied per row, because the wait ends on any login failure in the list and
            // the certificate line is counted exactly.
            posted.clear();
            logLines.clear();
            // Each row writes all three settings, so no value carries over from the row before.
            core::settings::set("xmpp.port", s.port());
            core::settings::set("xmpp.caFile", r.rightCa ? s.caFile() : "");
            core::settings::set("xmpp.allowPlainConnection", r.allowPlain);
            ASSERT_TRUE(client().connectWithUserName(std::string("alice"), std::string(kAlicePassword)));
            // Ends on either outcome, so a row that expects a refusal doesn't have to run into a
            // time limit.
            ASSERT_TRUE(core::RunLoop::main().runUntil([&] {
                return client().xmppStream()->isOnline() || !named(zvxmpp::kLoginFailed).empty();
            })) << s.logTail();
            EXPECT_EQ(client().xmppStream()->isOnline(), r.online) << s.logTail();
            if (r.online) {
                EXPECT_EQ(client().xmppStream()->isSecured(), r.secured);
            }
            EXPECT_EQ(linesContaining("server certificate refused"), r.certificateLine ? 1u : 0u)
                << ::testing::PrintToString(logLines);
            // Ends the session before the next row changes the settings, and before the local
            // server goes out of scope.
            client().disconnect();
        }
    }
}

}  // namespace
