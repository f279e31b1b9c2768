/*
 * Checks the link between a phone and its box on the wire and over time: which local address is
 * used, what bytes go out, which answers count and what follows when none come. Most tests share a
 * fixture in which link sends datagrams to box, a fake peer on loopback that records them, while
 * posted gathers notifications and restarts counts resets. A typical test issues a command, waits
 * for its datagram to reach the fake box, then runs the main loop past a time limit and checks the
 * outcome. Tests that loop over cases call freshLink or clear first, so that counts and the first
 * recorded datagram belong to the current case. The last test stands apart and follows the UI tree
 * to the controller on top.
 */
#include "boxlink/ZVUdpUtil.h"

#include <gtest/gtest.h>

#include "platform/core/Settings.h"

namespace {

// The running flag copies up, so a down interface in these tests is also not running, and the
// cases do not tell the two flags apart.
net::InterfaceAddress iface(std::string name, std::string address, bool up = true, bool loopback = false,
                            bool ipv6 = false) {
    net::InterfaceAddress a;
    a.name = std::move(name);
    a.address = std::move(address);
    a.up = up;
    a.running = up;
    a.loopback = loopback;
    a.ipv6 = ipv6;
    return a;
}

// The named interface wins wherever it stands in the list, provided it is up and has an IPv4
// address; otherwise the first non-loopback one that is up is taken. With {lo, en0Down, eth0} and
// "en0", en0Down fails for being down and lo for being loopback, which leaves eth0's 192.168.1.20.
TEST(ZVUdpUtilTest, ChoosesTheNamedInterfaceElseTheFirstNonLoopbackIPv4) {
    const auto lo = iface("lo", "127.0.0.1", true, true);
    const auto eth0 = iface("eth0", "192.168.1.20");
    const auto en0 = iface("en0", "10.0.0.7");
    const auto en0v6 = iface("en0", "fe80::1", true, false, true);
    const auto en0Down = iface("en0", "10.0.0.8", false);
    const auto wlan = iface("wlan0", "172.16.0.3");
    const auto wlanDown = iface("wlan0", "172.16.0.4", false);
    // An alias carries a colon suffix on its interface's name, so comparing whole names would miss
    // it and fall back to eth0 in the alias case.
    const auto en0Alias = iface("en0:1", "10.0.0.9");

    struct Case {
        const char* name;
        std::vector<net::InterfaceAddress> list;
        const char* wanted;
        const char* expected;
    };
    // List order is part of each case. In {lo, en0v6, wlan, en0} the search has to go on past the
    // IPv6 entry of the same name and past wlan, a usable fallback, before it reaches 10.0.0.7.
    const std::vector<Case> cases = {
        {"named one wins over earlier ones", {lo, eth0, en0}, "en0", "10.0.0.7"},
        {"named one's IPv6 is skipped", {lo, en0v6, wlan, en0}, "en0", "10.0.0.7"},
        {"named one down: first non-loopback", {lo, en0Down, eth0}, "en0", "192.168.1.20"},
        {"no named one: first non-loopback", {lo, eth0, wlan}, "en0", "192.168.1.20"},
        {"an interface that is down is skipped", {lo, wlanDown, wlan}, "en0", "172.16.0.3"},
        {"alias counts as its interface", {lo, eth0, en0Alias}, "en0", "10.0.0.9"},
        {"another name chosen by setting", {lo, eth0, wlan}, "wlan0", "172.16.0.3"},
        {"loopback only: nothing", {lo}, "en0", ""},
        {"loopback may be named on purpose", {lo, eth0}, "lo", "127.0.0.1"},
        {"nothing at all", {}, "en0", ""},
        {"empty name: first non-loopback", {lo, wlan}, "", "172.16.0.3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty expected string stands for no usable address, as when the list holds loopback
        // alone and another name is wanted.
        EXPECT_EQ(ZVUdpUtil::deviceIPAddress(c.list, c.wanted), c.expected);
    }
}

TEST(ZVUdpUtilTest, MachineAddressFollowsTheSetting) {
    // Reads the real interfaces of the machine, so the test needs one called lo that holds
    // 127.0.0.1.
    core::settings::set(ZVUdpUtil::kInterfaceSetting, "lo");
    EXPECT_EQ(ZVUdpUtil::deviceIPAddress(), "127.0.0.1");
    core::settings::set(ZVUdpUtil::kInterfaceSetting, "no-such-interface0");
    // The fallback address differs from machine to machine, so it is compared with what the
    // platform layer reports and not with a literal.
    EXPECT_EQ(ZVUdpUtil::deviceIPAddress(), net::firstNonLoopbackIPv4());
    // Settings outlive a single test. The checks above are EXPECTs, which do not leave the
    // function on a mismatch, so this reset runs either way.
    core::settings::reset();
}

}  // namespace

// ---- the link against a fake box on loopback ---------------------------------------

#include "boxlink/testing/BoxLinkTestFixture.h"

namespace {

using namespace boxlink_testing;

using Names = std::vector<std::string>;

// Follows one discovery from request to closed window: the answer is recorded and announced, a
// repeat is dropped, and a late answer is ignored.
TEST_F(LinkTest, DiscoveryRecordsTheAnsweringBoxOnceWhileItListens) {
    box.deviceName = "客厅";
    link->matchServerRequest();
    ASSERT_TRUE(waitFor([&] { return link->arrDeviceInfoList().size() == 1; }));
    ASSERT_EQ(box.received().size(), 1u);
    // The expected frame is given as tag, type and body. The body here is the number 1 as four
    // bytes, most significant first: 00 00 00 01.
    EXPECT_EQ(hexOf(box.received()[0].bytes), expectFrame(100, 1, FakeBox::numberBody(1)));
    const auto& found = *link->arrDeviceInfoList()[0];
    EXPECT_EQ(found.deviceHostIp, "127.0.0.1");
    EXPECT_EQ(found.deviceType, 8);
    EXPECT_EQ(found.deviceName, "客厅");
    EXPECT_FALSE(link->isReplyTimerRunning(100));
    // No box address was stored beforehand, so finding a box lists it without connecting to it.
    EXPECT_FALSE(link->deviceConnectIP()) << "pairs only with the stored box";
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(*core::infoGet<std::string>(posted[0].userInfo, "serverIP"), "127.0.0.1");

    // The same box again within the window is not announced twice.
    box.sendPacket(100, 129, FakeBox::numberBody(1) + "{}", "127.0.0.1", link->defaultSocketPort());
    core::RunLoop::main().runFor(3.0);
    EXPECT_EQ(names(), Names{"noti_server_matched:YES"});

    // Once the window is over, a match answer is nobody's answer.
    link->setArrDeviceInfoList({});
    // Together with the 3 s above this makes 5.5 s since the box was found, by which time the
    // window has closed.
    core::RunLoop::main().runFor(2.5);
    box.sendPacket(100, 129, FakeBox::numberBody(1) + "{}", "127.0.0.1", link->defaultSocketPort());
    // The condition is never true, so this simply gives the datagram 0.2 s to arrive. Without the
    // wait the list would be empty whether or not the answer was ignored.
    core::RunLoop::main().runUntil([] { return false; }, 0.2);
    EXPECT_TRUE(link->arrDeviceInfoList().empty());
}

TEST_F(LinkTest, DiscoveryPairsWithTheStoredBoxAndNeedsAWifiName) {
    // The stored address is what turns a found box into the connected one; the same address was
    // found in the test above and stayed unconnected without it.
    ZVPreferenceUtil::setGlobalKey("LocalizedMatchedDeviceIP", "127.0.0.1");
    link->matchServerRequest();
    ASSERT_TRUE(waitFor([&] { return link->deviceConnectIP().has_value(); }));
    EXPECT_EQ(*link->deviceConnectIP(), "127.0.0.1");

    freshLink();
    // With no Wi-Fi name, both forms of discovery must give up before they send anything or touch
    // the list.
    ssid.clear();
    // One placeholder entry lets the test see that the list was left alone; an empty list could
    // not show the difference.
    auto before = std::vector<ZVMatchedDeviceInfoPtr>{std::make_shared<ZVMatchedDeviceInfo>()};
    link->setArrDeviceInfoList(before);
    link->matchServerRequest();
    link->newMatchServerRequest();
    core::RunLoop::main().runFor(5.0);
    EXPECT_TRUE(box.received().empty());
    EXPECT_EQ(link->arrDeviceInfoList().size(), 1u);
    EXPECT_TRUE(posted.empty());
}

// An answer stops the timer and keeps the connection. A missing answer clears the connected
// address and restarts once, and for pulls and pushes it also posts TIMEOUT. Commands that await
// no answer do neither, even when the box stays silent.
TEST_F(LinkTest, ReplyTimerOutcomesByCommand) {
    struct Case {
        const char* name;
        std::function<void(ZVUdpUtil&)> send;
        bool silent;
        // The number the fake box returns for a push: 1 is posted as YES, while 0 posts nothing
        // yet still counts as an answer, so the connection stays.
        int pushResult;
        Names expected;  // after 3 s
        // True when the connected address must be gone and exactly one restart counted.
        bool lost;
    };
    auto ch = std::make_shared<ZVLiveInfo>();
    const std::vector<Case> cases = {
        {"key answered", [](ZVUdpUtil& l) { l.pressKey(65, "127.0.0.1"); }, false, 1, {}, false},
        {"key unanswered: a silent reset", [](ZVUdpUtil& l) { l.pressKey(65, "127.0.0.1"); }, true, 1, {}, true},
        {"pull answered",
         [](ZVUdpUtil& l) { l.pullScreen("127.0.0.1"); },
         false,
         1,
         {"noti_pull_screen_resp:NOPLAY"},
         false},
        {"pull unanswered",
         [](ZVUdpUtil& l) { l.pullScreen("127.0.0.1"); },
         true,
         1,
         {"noti_pull_screen_resp:TIMEOUT"},
         true},
        {"live push accepted",
         [&](ZVUdpUtil& l) { l.pushScreen(ch, "app", 1, 0, "127.0.0.1"); },
         false,
         1,
         {"noti_push_screen_resp:YES"},
         false},
        {"live push refused", [&](ZVUdpUtil& l) { l.pushScreen(ch, "app", 1, 0, "127.0.0.1"); }, false, 0, {}, false},
        {"picture push unanswered",
         [](ZVUdpUtil& l) { l.pushPicture("u", "app", "127.0.0.1"); },
         true,
         1,
         {"noti_push_screen_resp:TIMEOUT"},
         true},
        {"catch-up push unanswered",
         [&](ZVUdpUtil& l) { l.pushScreen(ch, "app", "s", "t", "127.0.0.1"); },
         true,
         1,
         {"noti_push_screen_resp:TIMEOUT"},
         true},
        {"text is not awaited", [](ZVUdpUtil& l) { l.sendMessage("hi", "127.0.0.1"); }, true, 1, {}, false},
        {"card number is not awaited", [](ZVUdpUtil& l) { l.getCACardNumber("127.0.0.1"); }, true, 1, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshLink();
        box.silent = c.silent;
        box.pushResult = c.pushResult;
        link->setDeviceConnectIP("127.0.0.1");
        c.send(*link);
        // The datagram has to be in before its tag is read on the next lines, since indexing an
        // empty list would be undefined.
        ASSERT_TRUE(box.waitForDatagrams(1));
        // The answer is in once the reply timer stopped (or nothing was awaited).
        const long long tag = box.received()[0].tag();
        // Silent cases skip this wait, because their timer stops by running out, which is what the
        // next step brings about.
        if (!c.silent) {
            ASSERT_TRUE(waitFor([&] { return !link->isReplyTimerRunning(tag); }));
        }
        // Answered cases run the full limit too, so a timer that was not really stopped would show
        // up as a TIMEOUT or a restart.
        core::RunLoop::main().runFor(ZVUdpUtil::kReplyTimeout);
        EXPECT_EQ(names(), c.expected);
        EXPECT_EQ(!link->deviceConnectIP().has_value(), c.lost);
        EXPECT_EQ(restarts, c.lost ? 1 : 0);
    }
}

// Timers are kept by tag. The push (107) starts at 0 s and the key (108) at 1 s; at 3 s the push
// must time out, though the key has waited only 2 s. A single shared timer would have been put off
// to 4 s by the key.
TEST_F(LinkTest, EachOutstandingRequestKeepsItsOwnTimeOut) {
    box.silent = true;
    link->pushPicture("u", "app", "127.0.0.1");
    core::RunLoop::main().runFor(1.0);
    link->pressKey(1, "127.0.0.1");
    ASSERT_TRUE(box.waitForDatagrams(2));
    EXPECT_TRUE(link->isReplyTimerRunning(107));
    EXPECT_TRUE(link->isReplyTimerRunning(108));
    core::RunLoop::main().runFor(2.0);
    // Fatal on purpose: the next line indexes the first name.
    ASSERT_FALSE(posted.empty());
    EXPECT_EQ(names()[0], "noti_push_screen_resp:TIMEOUT");
}

TEST_F(LinkTest, SendTimerAndSendFailures) {
    link->setDeviceConnectIP("127.0.0.1");
    // Holding sends keeps the datagram from being reported as sent, which is the state the send
    // timer watches for.
    link->setHoldSendsForTests(true);
    link->pressKey(1, "127.0.0.1");
    // Stops 0.01 s short of the limit, and the 0.02 s step below ends 0.01 s beyond it, so the
    // limit is checked from both sides.
    core::RunLoop::main().runFor(ZVUdpUtil::kSendTimeout - 0.01);
    EXPECT_TRUE(posted.empty());
    core::RunLoop::main().runFor(0.02);
    EXPECT_EQ(names(), Names{"noti_udp_send_fail"});
    EXPECT_TRUE(link->deviceConnectIP()) << "a slow send resets nothing";
    // The held datagram still goes out once released: a send that timed out was reported, not
    // discarded.
    link->setHoldSendsForTests(false);
    ASSERT_TRUE(box.waitForDatagrams(1));

    // A datagram that cannot go resets the link at once; its send timer
    // still runs out, as for a datagram the socket never reported sent.
    freshLink();
    link->setDeviceConnectIP("127.0.0.1");
    // An empty address gives the send nowhere to go, which makes it fail at once.
    link->pressKey(1, "");
    EXPECT_TRUE(posted.empty());
    EXPECT_FALSE(link->deviceConnectIP());
    EXPECT_EQ(restarts, 1);
    core::RunLoop::main().runFor(ZVUdpUtil::kSendTimeout);
    EXPECT_EQ(names(), Names{"noti_udp_send_fail"});
    // The send timer running out only posts its notification; the count stays at the one restart
    // caused by the failure itself.
    EXPECT_EQ(restarts, 1);
}

// A second request with the same tag moves the deadline. The first key would end at 3 s; the
// second, sent at 2 s, moves that to 5 s, so the timer still runs at 4 s and has ended after one
// more second.
TEST_F(LinkTest, AReplyTimerRunsFromTheLatestRequestOfItsTag) {
    box.silent = true;
    link->pressKey(1, "127.0.0.1");
    ASSERT_TRUE(box.waitForDatagrams(1));
    core::RunLoop::main().runFor(2.0);
    link->pressKey(2, "127.0.0.1");
    ASSERT_TRUE(box.waitForDatagrams(2));
    core::RunLoop::main().runFor(2.0);  // 4 s after the first, 2 s after the second
    EXPECT_TRUE(link->isReplyTimerRunning(108));
    EXPECT_EQ(restarts, 0);
    core::RunLoop::main().runFor(1.0);
    EXPECT_FALSE(link->isReplyTimerRunning(108));
    EXPECT_EQ(restarts, 1);

    // An answered request's timer never fires, nor does a stopped one that
    // a later request of another tag outlives.
    freshLink();
    box.silent = false;
    link->pressKey(1, "127.0.0.1");
    ASSERT_TRUE(waitFor([&] { return box.received().size() == 1 && !link->isReplyTimerRunning(108); }));
    core::RunLoop::main().runFor(1.0);
    box.silent = true;
    link->pullScreen("127.0.0.1");
    // The pull went out 1 s after the key was answered, so this point is 3.5 s past the key and
    // 2.5 s past the pull. A leftover key timer would have fired at 3 s and raised restarts.
    core::RunLoop::main().runFor(2.5);
    EXPECT_EQ(restarts, 0);
    EXPECT_TRUE(link->isReplyTimerRunning(102));
    // Completes the pull's own 3 s, so the one restart and the TIMEOUT both belong to tag 102.
    core::RunLoop::main().runFor(0.5);
    EXPECT_EQ(names(), Names{"noti_pull_screen_resp:TIMEOUT"});
    EXPECT_EQ(restarts, 1);
}

TEST_F(LinkTest, EachOfManyBoxesGetsItsOwnDatagrams) {
    // More destinations than the link keeps resolved: each still gets what
    // was sent to it, in turn and again. One port, a box on each address.
    std::vector<std::unique_ptr<FakeBox>> boxes;
    for (int i = 2; i <= 25; ++i) {
        auto b = std::make_unique<FakeBox>();
        // The first box passes 0 and lets the system pick a port; the others must bind that same
        // port, since the link sends to one port whatever the address.
        ASSERT_TRUE(b->start("127.0.0." + std::to_string(i), boxes.empty() ? 0 : boxes[0]->port()));
        b->silent = true;
        boxes.push_back(std::move(b));
    }
    // pressKey takes an address but no port, so the shared port has to reach the link through this
    // setting.
    core::settings::set(ZVUdpUtil::kBoxPortSetting, boxes[0]->port());
    // In the second round 23 other destinations have come between two sends to the same box, so an
    // address dropped from the link's store has to be resolved again correctly.
    for (int round = 0; round < 2; ++round)
        for (size_t i = 0; i < boxes.size(); ++i)
            link->pressKey(static_cast<long long>(i), "127.0.0." + std::to_string(i + 2));
    for (size_t i = 0; i < boxes.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(boxes[i]->waitForDatagrams(2));
        for (const auto& d : boxes[i]->received()) EXPECT_EQ(d.body(), FakeBox::numberBody(static_cast<int32_t>(i)));
    }
}

TEST_F(LinkTest, OneLostKeyPressLeavesTheBoxInUse) {
    // The remote screen keeps the box it was told of; after the silent reset
    // its next key goes out on the new socket and is answered.
    link->setDeviceConnectIP("127.0.0.1");
    // The box still records the next datagram but leaves it unanswered, which is why the wait
    // below succeeds and the reply timer nevertheless runs out.
    box.dropNext = 1;
    link->pressKey(1, "127.0.0.1");
    ASSERT_TRUE(box.waitForDatagrams(1));
    core::RunLoop::main().runFor(ZVUdpUtil::kReplyTimeout);
    EXPECT_EQ(restarts, 1);
    EXPECT_TRUE(posted.empty());
    link->pressKey(2, "127.0.0.1");
    ASSERT_TRUE(box.waitForDatagrams(2));
    // The port is read after the restart, so a match shows that the second key left from the
    // replacement socket.
    EXPECT_EQ(box.received()[1].fromPort, link->defaultSocketPort());
    ASSERT_TRUE(waitFor([&] { return !link->isReplyTimerRunning(108); }));
    // A full limit without a second restart shows that the answer really ended the wait.
    core::RunLoop::main().runFor(ZVUdpUtil::kReplyTimeout);
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(restarts, 1);
}

// When the body cannot be built, a command must stop before it starts a timer. A send timer left
// running would later report a failure, and a reply timer would drop a working connection.
TEST_F(LinkTest, ACommandWhoseBodyCannotBeBuiltSendsNothing) {
    // The byte 0xff cannot occur in UTF-8, so neither the JSON bodies nor the converted text can
    // be made from it. The length 4 covers the three letters and that byte.
    const std::string bad("app\xff", 4);
    const std::string host = "127.0.0.1";
    auto ch = std::make_shared<ZVLiveInfo>();
    struct Case {
        const char* name;
        std::function<void(ZVUdpUtil&)> call;
        // The operation name the log must carry in brackets, checked to appear exactly once.
        const char* operation;
        // The tag the command would have used, needed to ask whether its reply timer was started.
        long long tag;
    };
    const std::vector<Case> cases = {
        {"picture push", [&](ZVUdpUtil& l) { l.pushPicture("u", bad, host); }, "pushPicture:appUrl:hostIp:", 107},
        {"video push", [&](ZVUdpUtil& l) { l.pushVideo(bad, "app", host); }, "pushVideo:appUrl:hostIp:", 107},
        {"live push", [&](ZVUdpUtil& l) { l.pushScreen(ch, bad, 1, 0, host); },
         "pushScreen:appUrl:type:offset_time:hostIp:", 103},
        {"time-shift push", [&](ZVUdpUtil& l) { l.pushScreen(ch, "app", bad, host); },
         "pushScreen:appUrl:absoluteTime:hostIp:", 105},
        {"share", [&](ZVUdpUtil& l) { l.sharePicture("u", bad, "d", "app", host); },
         "sharePicture:videoName:videoDes:appUrl:hostIp:", 118},
        {"service", [&](ZVUdpUtil& l) { l.showBusiness(bad, host); }, "showBusiness:hostIp:", 109},
        {"text", [&](ZVUdpUtil& l) { l.sendMessage(bad, host); }, "sendMessage:hostIp:", 110},
        {"sensor",
         [&](ZVUdpUtil& l) {
             l.sendSensor(Json{{"type", bad}}, host);
         },
         "sendSensor:hostIP:", 112},
        {"own request",
         [&](ZVUdpUtil& l) {
             l.switchScreenRequest(Json{{"a", bad}}, 6, host, 103);
         },
         "switchScreenRequest:type:hostIp:udpSocketTag:", 103},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshLink();
        link->setDeviceConnectIP(host);
        c.call(*link);
        EXPECT_FALSE(link->isSendTimerRunning());
        EXPECT_FALSE(link->isReplyTimerRunning(c.tag));
        EXPECT_EQ(logged(std::string("[ ") + c.operation + " ]"), 1);
        // Leaves early if a datagram does turn up; otherwise 0.2 s without one is taken as nothing
        // sent.
        core::RunLoop::main().runUntil([&] { return !box.received().empty(); }, 0.2);
        EXPECT_TRUE(box.received().empty());
        // Outlasts the reply limit, so a timer started under some other tag would also be noticed
        // here.
        core::RunLoop::main().runFor(ZVUdpUtil::kReplyTimeout);
        EXPECT_TRUE(posted.empty());
        EXPECT_TRUE(link->deviceConnectIP());
        EXPECT_EQ(restarts, 0);
    }
}

// A frame that is too short, fails its check code or claims more bytes than it has is dropped, and
// the pull times out as if the box were silent. JSON written with single quotes is still read and
// gives the normal answer.
TEST_F(LinkTest, CorruptAnswersAreNoAnswers) {
    struct Case {
        FakeBox::Corruption corruption;
        Names expected;
    };
    const std::vector<Case> cases = {
        {FakeBox::Corruption::Short, {"noti_pull_screen_resp:TIMEOUT"}},
        {FakeBox::Corruption::BadSum, {"noti_pull_screen_resp:TIMEOUT"}},
        {FakeBox::Corruption::LengthPastEnd, {"noti_pull_screen_resp:TIMEOUT"}},
        {FakeBox::Corruption::SingleQuotes, {"noti_pull_screen_resp:NOPLAY"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.corruption));
        freshLink();
        box.corruption = c.corruption;
        link->pullScreen("127.0.0.1");
        ASSERT_TRUE(box.waitForDatagrams(1));
        // The readable answer is awaited by its notification. The broken ones cause none, so they
        // get 0.3 s to arrive before the clock moves on to the timeout.
        if (c.corruption == FakeBox::Corruption::SingleQuotes) {
            ASSERT_TRUE(waitFor([&] { return !posted.empty(); }));
        } else {
            core::RunLoop::main().runUntil([] { return false; }, 0.3);
        }
        // Also run for the readable answer, to show that no TIMEOUT follows it.
        core::RunLoop::main().runFor(ZVUdpUtil::kReplyTimeout);
        EXPECT_EQ(names(), c.expected);
    }
}

// An answer counts only if both address and port match the box that was asked. On the listening
// port, the sender must be the connected box and must stay within a rate.
TEST_F(LinkTest, DatagramsFromHostsNotTalkedToAreIgnored) {
    FakeBox intruder;
    ASSERT_TRUE(intruder.start("127.0.0.2", 0));
    box.silent = true;
    link->pressKey(1, "127.0.0.1");
    ASSERT_TRUE(box.waitForDatagrams(1));
    // A forged key answer with the right tag from elsewhere stops nothing.
    intruder.sendPacket(108, 130, FakeBox::numberBody(1), "127.0.0.1", link->defaultSocketPort());
    // Nor does the right box answering from another port.
    FakeBox samehost;
    ASSERT_TRUE(samehost.start("127.0.0.1", 0));
    // Same address as the box but a port of its own, so comparing addresses alone would wrongly
    // stop the key's timer.
    samehost.sendPacket(108, 130, FakeBox::numberBody(1), "127.0.0.1", link->defaultSocketPort());
    core::RunLoop::main().runUntil([] { return false; }, 0.2);
    EXPECT_TRUE(link->isReplyTimerRunning(108));

    // Unsolicited pushes to the listening port count only from a known box.
    freshLink();
    link->setDeviceConnectIP("127.0.0.1");
    const std::string push = Json{{"command", 1}, {"parameters", {{"type", 1}}}}.dump();
    // Sent before the box's two pushes, so if it were accepted there would be three notifications
    // below.
    intruder.sendPacket(6, 6, push, "127.0.0.1", link->listeningPort());
    box.sendPacket(6, 6, push, "127.0.0.1", link->listeningPort());
    box.sendPacket(7, 6, push, "127.0.0.1", link->listeningPort());
    ASSERT_TRUE(waitFor([&] { return posted.size() >= 2; }));
    core::RunLoop::main().runUntil([] { return false; }, 0.2);
    EXPECT_EQ(names(), (Names{"noti_push_screen_requ", "noti_push_screen_requ"})) << "every datagram is read";
    // byteSync holds the tag of the last accepted packet, most significant byte first. The two
    // pushes carried 6 and then 7, so it ends as 0, 0, 0, 7.
    EXPECT_EQ(link->byteSync(), (std::array<uint8_t, 4>{0, 0, 0, 7}));

    // A known box is still held to a rate.
    freshLink();
    link->setDeviceConnectIP("127.0.0.1");
    core::settings::set(ZVUdpUtil::kMaxUnsolicitedSetting, 3);
    for (int i = 0; i < 5; ++i) box.sendPacket(6, 6, push, "127.0.0.1", link->listeningPort());
    ASSERT_TRUE(waitFor([&] { return posted.size() >= 3; }));
    // Waits for a fourth notification that must not come: five pushes were sent and the setting
    // allows three.
    core::RunLoop::main().runUntil([&] { return posted.size() > 3; }, 0.3);
    EXPECT_EQ(posted.size(), 3u);
    // After a pause of 1 s the allowance is open again, so the next push is accepted as the
    // fourth.
    core::RunLoop::main().runFor(1.0);
    box.sendPacket(6, 6, push, "127.0.0.1", link->listeningPort());
    EXPECT_TRUE(waitFor([&] { return posted.size() == 4; }));
}

// Frames are compared byte for byte, so the order of JSON keys and the lack of spaces count as
// much as the values. Pull, pull couple and live info share type 7 and the same body, which leaves
// the tag as the only difference between them.
TEST_F(LinkTest, EveryCommandHasItsTypeTagBodyAndPath) {
    FakeBox backDoor;
    ASSERT_TRUE(backDoor.start("127.0.0.2", 0));
    backDoor.silent = true;
    box.silent = true;
    // With this switch on, commands marked requestPath go to the address and port set below,
    // although the caller names 127.0.0.1. The others keep to the caller's address.
    ZVPreferenceUtil::setGlobalBoolKey("KeyUdpBackDoorSwitch", true);
    const std::string pull = R"({"command":2,"parameters":{}})";
    auto ch = std::make_shared<ZVLiveInfo>();
    // The programme number is text here but a bare 7 in the JSON; fields left unset come out as 0.
    ch->programNumber = "7";
    const std::string tuning =
        R"("tv_freq":0,"tv_SymbolRate":0,"tv_Modulation":0,"tv_ProgramNumber":7,"tv_VideoPID":0,"tv_AudioPID":0)";
    struct Case {
        const char* name;
        std::function<void(ZVUdpUtil&)> call;
        uint8_t type;
        uint32_t tag;
        std::string body;
        bool requestPath;  // redirected by the back door
    };
    const std::string host = "127.0.0.1";
    // Key 65 is 0x41 in four bytes; its length is given explicitly because the leading zero bytes
    // would end a C string. Text is sent in GBK, where 好 is ba c3, and not as UTF-8.
    const std::vector<Case> cases = {
        {"key", [&](ZVUdpUtil& l) { l.pressKey(65, host); }, 2, 108, std::string("\0\0\0\x41", 4), true},
        {"text", [&](ZVUdpUtil& l) { l.sendMessage("好", host); }, 3, 110, "\xba\xc3", true},
        {"live push", [&](ZVUdpUtil& l) { l.pushScreen(ch, "app", 1, 0, host); }, 6, 103,
         R"({"command":1,"appUrl":"app","parameters":{"type":1,)" + tuning + "}}", true},
        {"time-shift push", [&](ZVUdpUtil& l) { l.pushScreen(ch, "app", "t", host); }, 6, 105,
         R"({"command":1,"appUrl":"app","parameters":{"type":5,)" + tuning + R"(,"absoluteTime":"t"}})", true},
        {"pull", [&](ZVUdpUtil& l) { l.pullScreen(host); }, 7, 102, pull, true},
        {"pull couple", [&](ZVUdpUtil& l) { l.pullCoupleScreen(host); }, 7, 114, pull, true},
        {"live info", [&](ZVUdpUtil& l) { l.getLiveInfo(host); }, 7, 113, pull, true},
        {"share", [&](ZVUdpUtil& l) { l.shareMedia("u", "n", "d", "app", host); }, 6, 118,
         R"({"command":"1","appUrl":"app","parameters":{"type":"8","name":"n","description":"d",)"
         R"("user":"freeuser","url":"u","other":""}})",
         true},
        {"service", [&](ZVUdpUtil& l) { l.showBusiness("s", host); }, 109, 109,
         R"({"command":3,"appUrl":"s","parameters":{}})", true},
        {"box mark", [&](ZVUdpUtil& l) { l.noticeBoxShowMarkInfo(host); }, 9, 115, "", true},
        {"own request",
         [&](ZVUdpUtil& l) {
             l.switchScreenRequest(Json{{"a", 1}}, 6, host, 116);
         },
         6, 116, R"({"a":1})", true},
        {"card number", [&](ZVUdpUtil& l) { l.getCACardNumber(host); }, 7, 101, pull, false},
        {"own card number request", [&](ZVUdpUtil& l) { l.sendGetCACardNumberRequest(Json::object(), 7, host); }, 7,
         101, "{}", false},
        {"touch",
         [&](ZVUdpUtil& l) {
             l.sendTouches(Json{{"x", 1}}, host);
         },
         8, 111, R"({"x":1})", false},
        {"sensor",
         [&](ZVUdpUtil& l) {
             l.sendSensor(Json{{"z", 2}}, host);
         },
         4, 112, R"({"z":2})", false},
    };
    link->setBackDoorDeviceIP("127.0.0.2");
    link->setBackDoorDevicePort(static_cast<uint16_t>(backDoor.port()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both boxes are emptied before the call, so the first datagram found afterwards is this
        // command's own.
        box.clear();
        backDoor.clear();
        c.call(*link);
        FakeBox& target = c.requestPath ? backDoor : box;
        ASSERT_TRUE(target.waitForDatagrams(1));
        EXPECT_EQ(hexOf(target.received()[0].bytes), expectFrame(c.tag, c.type, c.body));
        EXPECT_EQ(target.received()[0].fromPort, link->defaultSocketPort());
        // The other box must stay empty, or a command sent to both places would pass.
        EXPECT_TRUE((c.requestPath ? box : backDoor).received().empty());
    }
    // Content of the wrong kind, or a push type other than live or VOD, sends nothing.
    box.clear();
    backDoor.clear();
    // A channel is the wrong content for type 2, which is VOD. Type 3 is neither live nor VOD, and
    // the monostate two lines down is no content at all.
    link->pushScreen(ch, "app", 2, 0, host);
    link->pushScreen(ch, "app", 3, 0, host);
    link->pushScreen(std::monostate{}, "app", "t", host);
    core::RunLoop::main().runUntil([] { return false; }, 0.2);
    EXPECT_TRUE(box.received().empty());
    EXPECT_TRUE(backDoor.received().empty());
}

TEST_F(LinkTest, ThePhonesAnswersLeaveFromTheListeningPort) {
    // Needed before the box's question is sent, since the listening port takes unsolicited packets
    // only from a known box.
    link->setDeviceConnectIP("127.0.0.1");
    // The box asks; its packet tag is echoed in every answer.
    const std::string ask = FakeBox::frame(0x01020304, 7, FakeBox::numberBody(9), "boxid");
    box.sendRaw(ask, "127.0.0.1", link->listeningPort());
    // Answers copy the tag from byteSync, so none may be built until the question is in. Its tag
    // 0x01020304 ends in 4, hence the test on the last byte.
    ASSERT_TRUE(waitFor([&] { return link->byteSync()[3] == 4; }));
    const uint32_t echoed = 0x01020304;
    auto ch = std::make_shared<ZVLiveInfo>();
    auto item = std::make_shared<ZVVodItem>();
    item->movieProviderID = "p";
    item->movieAssetID = "a";
    const std::string tuning =
        R"("tv_freq":0,"tv_SymbolRate":0,"tv_Modulation":0,"tv_ProgramNumber":0,"tv_VideoPID":0,"tv_AudioPID":0)";
    // The phone has no card: six digits stand in its place.
    const std::string tail = R"(,"result":1,"massege":"OK","caCardNo":"100000"}})";
    const uint16_t port = static_cast<uint16_t>(box.port());
    struct Case {
        const char* name;
        std::function<void(ZVUdpUtil&)> call;
        uint8_t type;
        std::string body;  // empty: nothing is sent
    };
    std::string patched = ask;
    // The expected packet is the box's own with a few bytes replaced: the phone's id from offset
    // 6, the type at 38 and the four-byte number at 43.
    std::copy(id.begin(), id.end(), patched.begin() + 6);
    patched[38] = static_cast<char>(130);
    patched.replace(43, 4, FakeBox::numberBody(1));
    // Comes last because the check code covers the 47 bytes before it, including those just
    // replaced.
    patched.back() = static_cast<char>(ZVUdpUtil::getCheckCode(std::string_view(patched).substr(0, 47)));
    // The last argument of a push answer decides its result: 103 is accepted, 107 is not
    // supported. For what plays, the type picks the fields: catch-up (3) carries startTime and
    // absoluteTime, time-shift (5) only absoluteTime and live (1) neither, though all three calls
    // pass "s" and "t".
    const std::vector<Case> cases = {
        {"push accepted", [&](ZVUdpUtil& l) { l.pushScreenResponse("127.0.0.1", port, 103); }, 134,
         R"({"command":1,"parameters":{"result":1,"message":"OK"}})"},
        {"picture push not supported", [&](ZVUdpUtil& l) { l.pushScreenResponse("127.0.0.1", port, 107); }, 134,
         R"({"command":1,"parameters":{"result":0,"message":"not support"}})"},
        {"what plays: live", [&](ZVUdpUtil& l) { l.pullScreenResponse(ch, "app", 1, "127.0.0.1", port, "s", "t", 0); },
         135, R"({"command":2,"appUrl":"app","parameters":{"type":1,)" + tuning + tail},
        {"what plays: vod", [&](ZVUdpUtil& l) { l.pullScreenResponse(item, "app", 2, "127.0.0.1", port, "", "", 9); },
         135,
         R"({"command":2,"appUrl":"app","parameters":{"type":2,"providerID":"p","assetID":"a","offset_time":9)" + tail},
        {"what plays: catch-up",
         [&](ZVUdpUtil& l) { l.pullScreenResponse(ch, "app", 3, "127.0.0.1", port, "s", "t", 0); }, 135,
         R"({"command":2,"appUrl":"app","parameters":{"type":3,)" + tuning + R"(,"startTime":"s","absoluteTime":"t")" +
             tail},
        {"what plays: time-shift",
         [&](ZVUdpUtil& l) { l.pullScreenResponse(ch, "app", 5, "127.0.0.1", port, "s", "t", 0); }, 135,
         R"({"command":2,"appUrl":"app","parameters":{"type":5,)" + tuning + R"(,"absoluteTime":"t")" + tail},
        {"what plays: a picture is never told",
         [&](ZVUdpUtil& l) { l.pullScreenResponse(ch, "app", 4, "127.0.0.1", port, "s", "t", 0); }, 0, ""},
        {"what plays: vod of a channel",
         [&](ZVUdpUtil& l) { l.pullScreenResponse(ch, "app", 2, "127.0.0.1", port, "", "", 0); }, 0, ""},
        {"a pull result",
         [&](ZVUdpUtil& l) {
             l.pullResultResponse(Json{{"x", 1}}, "127.0.0.1", port, 102);
         },
         135, R"({"x":1})"},
        {"integer answer of a short packet",
         [&](ZVUdpUtil& l) { l.sendNOJSONCommandResponse(ask.substr(0, 47), 130, 1, "127.0.0.1", port, 108); }, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        box.clear();
        c.call(*link);
        // Skips the frame checks, which would index a datagram that must not exist. The short
        // packet falls here: 47 bytes, one less than the question has with its check code.
        if (c.body.empty()) {
            core::RunLoop::main().runUntil([&] { return !box.received().empty(); }, 0.2);
            EXPECT_TRUE(box.received().empty());
            continue;
        }
        ASSERT_TRUE(box.waitForDatagrams(1));
        // The frame carries the tag of the box's question, whatever tag the caller passed.
        EXPECT_EQ(hexOf(box.received()[0].bytes), expectFrame(echoed, c.type, c.body));
        EXPECT_EQ(box.received()[0].fromPort, link->listeningPort());
    }

    // The integer answer patches the box's own packet.
    box.clear();
    link->sendNOJSONCommandResponse(ask, 130, 1, "127.0.0.1", port, 108);
    ASSERT_TRUE(box.waitForDatagrams(1));
    EXPECT_EQ(hexOf(box.received()[0].bytes), hexOf(patched));

    // The new-match answer leaves from the request socket and awaits nothing.
    box.clear();
    // Type 138 is the second discovery request's type 10 plus 128.
    link->newMatchCommandResponse("127.0.0.1", port);
    ASSERT_TRUE(box.waitForDatagrams(1));
    EXPECT_EQ(hexOf(box.received()[0].bytes),
              expectFrame(echoed, 138,
                          R"({"deviceType":"4","deviceID":")" + id +
                              R"(","deviceName":"phone1","supportCommandList":["1","6","7","10"],"result":1})"));
    EXPECT_EQ(box.received()[0].fromPort, link->defaultSocketPort());
    EXPECT_FALSE(link->isReplyTimerRunning(117));
}

// Status 0 and 1 reset the link, even if nothing is connected any more; 2 starts discovery, and an
// unknown value such as 7 changes nothing.
TEST_F(LinkTest, NetworkChangesResetOrDiscover) {
    link->setDeviceConnectIP("127.0.0.1");
    link->networkReachabilityChanged(1);
    EXPECT_FALSE(link->deviceConnectIP());
    EXPECT_EQ(restarts, 1);
    link->networkReachabilityChanged(0);
    EXPECT_EQ(restarts, 2);
    link->networkReachabilityChanged(7);
    EXPECT_EQ(restarts, 2);
    link->networkReachabilityChanged(2);
    ASSERT_TRUE(box.waitForDatagrams(1));
    EXPECT_EQ(box.received()[0].type(), 1);

    // The second form of discovery leaves from the listening port.
    box.clear();
    link->newMatchServerRequest();
    ASSERT_TRUE(box.waitForDatagrams(1));
    // Type 10 and tag 117 set this form apart from the first, which uses type 1 and tag 100.
    EXPECT_EQ(box.received()[0].type(), 10);
    EXPECT_EQ(box.received()[0].tag(), 117u);
    EXPECT_EQ(box.received()[0].fromPort, link->listeningPort());
}

}  // namespace

namespace {

// The search goes from the key window's root through the selected tab to the top of its navigation
// stack, or to what a plain controller presents.
TEST(ZVUdpUtilScreensTest, TopControllerFollowsTabsNavigationAndPresentations) {
    core::RunLoop::main().resetWithVirtualClock();
    // The application state is shared, so a window left by another test could otherwise be taken
    // for the key window.
    ui::Application::reset();
    auto tabs = std::make_shared<ui::TabBarController>();
    auto first = std::make_shared<ui::ViewController>();
    auto pushed = std::make_shared<ui::ViewController>();
    auto nav = std::make_shared<ui::NavigationController>(first);
    tabs->setViewControllers({std::make_shared<ui::ViewController>(), nav});
    // The navigation stack sits in the second tab. The first holds a bare controller, so a search
    // that ignored the selection would end there.
    tabs->setSelectedIndex(1);
    nav->pushViewController(pushed, false);
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(tabs);
    window->makeKeyAndVisible();
    // Lets work queued by showing the window finish before the tree is searched.
    core::RunLoop::main().runUntilIdle();
    EXPECT_EQ(ZVUdpUtil::topViewController(), pushed);

    // A plain root shows what it presents.
    ui::Application::reset();
    auto base = std::make_shared<ui::ViewController>();
    auto window2 = std::make_shared<ui::Window>();
    window2->setRootViewController(base);
    window2->makeKeyAndVisible();
    core::RunLoop::main().runUntilIdle();
    auto modal = std::make_shared<ui::ViewController>();
    base->presentViewController(modal, false);
    core::RunLoop::main().runUntilIdle();
    EXPECT_EQ(ZVUdpUtil::topViewController(), modal);
    // A null root gives null back, so callers have to be ready for having no controller.
    EXPECT_EQ(ZVUdpUtil::topViewControllerWithRootViewController(nullptr), nullptr);
    ui::Application::reset();
}

}  // namespace
