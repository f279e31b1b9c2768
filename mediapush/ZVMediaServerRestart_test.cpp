// The box link's resets against the real media server: each reset, whatever
// its cause, restarts the one local media server the link's first reset made.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "boxlink/testing/BoxLinkTestFixture.h"
#include "mediapush/ZVLocalMediaUtil.h"
#include "mediapush/ZVMediaBoxLink.h"
#include "mediapush/ZVPushImageUtil.h"

namespace {

using namespace boxlink_testing;

using Names = std::vector<std::string>;

// Swaps the fixture's media server hook for the real utility, so the test can see both the restart
// count and the state of an actual server.
class MediaServerRestartTest : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        // The media server that the reset restarts is the real one, made by
        // the first reset as the application wires it.
        core::settings::set(ZVPushImageUtil::kPortSetting, 0);
        // Port 0 lets the system choose a free port, so the test does not depend on a fixed one
        // being available.
        core::settings::set(ZVLocalMediaUtil::kPortSetting, 0);
        // Loopback keeps the servers off the network. The two null callbacks mean that a media
        // push would only be logged.
        ZVMediaBoxLink::install(ZVMediaBoxLink{[] { return std::string("127.0.0.1"); }, nullptr, nullptr});
        // Drops any instance left by an earlier test, so that the first reset has to make a new
        // one.
        ZVLocalMediaUtil::resetForTests();
    }
    void TearDown() override {
        // The link goes first, while the media utility and the address callback it may still use
        // are in place; the callbacks are cleared last.
        LinkTest::TearDown();
        ZVLocalMediaUtil::resetForTests();
        ZVMediaBoxLink::reset();
    }
    void restartMediaServer() override { ZVLocalMediaUtil::sharedSingleton()->restartHttpServer(); }
};

TEST_F(MediaServerRestartTest, EveryResetPostsNothingAndRestartsTheMediaServer) {
    auto ch = std::make_shared<ZVLiveInfo>();
    auto item = std::make_shared<ZVVodItem>();
    item->movieProviderID = "p";
    item->movieAssetID = "a";
    const std::string host = "127.0.0.1";
    // One way to provoke a reset. reachesTheBox says whether a datagram must arrive at the fake
    // box first, and expected lists the notifications posted by the end of the wait.
    struct Case {
        const char* name;
        std::function<void(ZVUdpUtil&)> cause;
        bool reachesTheBox;
        Names expected;  // 3 s later
    };
    const std::vector<Case> cases = {
        {"send failure: no host", [](ZVUdpUtil& l) { l.pressKey(1, ""); }, false, {"noti_udp_send_fail"}},
        {"send failure: a card number is no host",
         [](ZVUdpUtil& l) { l.pressKey(1, "100234"); },
         false,
         {"noti_udp_send_fail"}},
        {"discovery unanswered (100)", [](ZVUdpUtil& l) { l.matchServerRequest(); }, true, {}},
        {"pull unanswered (102)", [&](ZVUdpUtil& l) { l.pullScreen(host); }, true, {"noti_pull_screen_resp:TIMEOUT"}},
        {"live push unanswered (103)",
         [&](ZVUdpUtil& l) { l.pushScreen(ch, "app", 1, 0, host); },
         true,
         {"noti_push_screen_resp:TIMEOUT"}},
        {"vod push unanswered (104)",
         [&](ZVUdpUtil& l) { l.pushScreen(item, "app", 2, 9, host); },
         true,
         {"noti_push_screen_resp:TIMEOUT"}},
        {"time-shift push unanswered (105)",
         [&](ZVUdpUtil& l) { l.pushScreen(ch, "app", "t", host); },
         true,
         {"noti_push_screen_resp:TIMEOUT"}},
        {"catch-up push unanswered (106)",
         [&](ZVUdpUtil& l) { l.pushScreen(ch, "app", "s", "t", host); },
         true,
         {"noti_push_screen_resp:TIMEOUT"}},
        {"video push unanswered (107)",
         [&](ZVUdpUtil& l) { l.pushVideo("u", "app", host); },
         true,
         {"noti_push_screen_resp:TIMEOUT"}},
        {"key unanswered (108)", [&](ZVUdpUtil& l) { l.pressKey(65, host); }, true, {}},
        {"own request unanswered (117)",
         [&](ZVUdpUtil& l) {
             l.switchScreenRequest(Json{{"a", 1}}, 10, host, 117);
         },
         true,
         {}},
        {"network: mobile", [](ZVUdpUtil& l) { l.networkReachabilityChanged(1); }, false, {}},
        {"network: none", [](ZVUdpUtil& l) { l.networkReachabilityChanged(0); }, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a media utility and with a new link, so the checks below cannot
        // pass on what the previous case left behind.
        ZVLocalMediaUtil::resetForTests();
        freshLink();
        // The fake box receives but does not answer, which turns every request that reaches it
        // into a timeout.
        box.silent = true;
        link->setDeviceConnectIP(host);
        c.cause(*link);
        if (c.reachesTheBox) {
            ASSERT_TRUE(box.waitForDatagrams(1));
            // A request still waiting for its reply must not have touched the media server yet.
            EXPECT_FALSE(ZVLocalMediaUtil::hasSharedInstance()) << "made by the first reset, not before";
        }
        // Waits out the reply timeout even for causes that need no reply, so a late second reset
        // or a stray notification would show up in the checks.
        core::RunLoop::main().runFor(ZVUdpUtil::kReplyTimeout);
        EXPECT_EQ(names(), c.expected) << "the reset itself posts nothing";
        // After the reset the link has forgotten the connected box but is listening again.
        EXPECT_FALSE(link->deviceConnectIP());
        EXPECT_GT(link->listeningPort(), 0);
        // Exactly one per case, which relies on the counts starting over each round.
        EXPECT_EQ(restarts, 1);
        ASSERT_TRUE(ZVLocalMediaUtil::hasSharedInstance());
        EXPECT_TRUE(ZVLocalMediaUtil::sharedSingleton()->isServerRunning());
        EXPECT_EQ(logged("HTTP Server restart"), 1);
    }

    // One utility, restarted by each later reset whatever its cause.
    freshLink();
    // Kept to compare with the pointer after the resets: a restart must reuse this object, not
    // replace it.
    auto util = ZVLocalMediaUtil::sharedSingleton();
    box.silent = true;
    link->pressKey(1, host);
    core::RunLoop::main().runFor(ZVUdpUtil::kReplyTimeout);
    link->networkReachabilityChanged(0);
    link->pressKey(1, "");
    link->sendNotificationTopBoxNotMatch();
    // One restart for each cause above: the unanswered key, the lost network, the empty host and
    // the box mismatch.
    EXPECT_EQ(restarts, 4);
    EXPECT_EQ(logged("HTTP Server restart"), 4);
    EXPECT_EQ(ZVLocalMediaUtil::sharedSingleton(), util);
    EXPECT_TRUE(util->isServerRunning());
    EXPECT_TRUE(posted.empty());
}

}  // namespace
