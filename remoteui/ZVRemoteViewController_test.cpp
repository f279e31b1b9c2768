/*
 * Drives the remote screen with taps, flings and notifications and checks the bytes that reach a
 * fake box on the loopback network, along with the state of the pairing indicator. The shared
 * fixture opens the screen either paired or not. Clearing the box's record before an action makes
 * the next datagram belong to that action, and where nothing may be sent the tests read
 * receivedBeforeMarker instead of waiting for a count. Time moves through the driver, so a test
 * has to step past a prompt or the link's receive window before the same action can have its
 * effect again.
 */
#include "remoteui/ZVRemoteViewController.h"

#include <gtest/gtest.h>

#include "platform/core/Text.h"
#include "remote/ZVRemoteKeyCodes.h"
#include "remoteui/testing/RemoteTestFixture.h"
#include "shell/UIImage+ZVThemeManager.h"
#include "shell/ZVPreferenceUtil.h"
#include "shell/ZVShellNotifications.h"

namespace {

using namespace zvremotetest;
using core::Json;

// Wraps raw bytes in a datagram so that the fake box's own decoder reads the type;
// receivedBeforeMarker hands back plain strings, which have no type().
int typeOf(const std::string& bytes) {
    FakeBox::Datagram d;
    d.bytes = bytes;
    return d.type();
}

// ---- keys and texts to the box ----------------------------------------------------------

class RemoteKeysTest : public RemoteTest {
protected:
    std::shared_ptr<ZVRemoteTraditionModeView> pad() const { return remote->viewTraditionMode(); }
    // Turns the pad to a page counted from 0, one fling at a time, and lets each scroll settle for
    // a second before the page control is read again. Pages are 320 wide, so page 2 must end at
    // offset 640. A failed assertion here leaves only this helper, not the test that called it.
    void showPage(int page) {
        auto sv = pad()->scrollView();
        while (pad()->pageControl()->currentPage() < page) {
            driver.fling(sv, {-200, 0});
            driver.advance(1.0);
        }
        while (pad()->pageControl()->currentPage() > page) {
            driver.fling(sv, {200, 0});
            driver.advance(1.0);
        }
        ASSERT_EQ(sv->contentOffset().x, page * 320.0);
    }
};

// Taps each key where the user finds it and compares the whole packet in hex, so a failure shows
// which byte differs.
TEST_F(RemoteKeysTest, EveryKeyOfThePadSendsItsCodeByteForByte) {
    openPaired();
    struct Case {
        const char* key;
        // Counts pages from 1, unlike showPage: Num1 has 2 here, which becomes showPage(1) and
        // offset 320.
        int page;  // 0: the fixed bar
        int code;
    };
    // Digits 1 to 9 run from 2 to 10 with one exception: 7 would fall on 8, which is the code of
    // Return, and sends 264 instead. Digit 0 follows with 11.
    const std::vector<Case> cases = {
        {"Mute", 0, 67},
        {"VolumeIncrease", 0, 61},
        {"VolumeDecrease", 0, 45},
        {"Home", 1, 102},
        {"Menu", 1, 72},
        {"Return", 1, 8},
        {"Exit", 1, 27},
        {"ChannelAdd", 1, 261},
        {"ChannelSub", 1, 262},
        {"Confirm", 1, 13},
        {"Up", 1, 87},
        {"Down", 1, 83},
        {"Left", 1, 65},
        {"Right", 1, 68},
        {"Num1", 2, 2},
        {"Num2", 2, 3},
        {"Num3", 2, 4},
        {"Num4", 2, 5},
        {"Num5", 2, 6},
        {"Num6", 2, 7},
        {"Num7", 2, 264},
        {"Num8", 2, 9},
        {"Num9", 2, 10},
        {"Num0", 2, 11},
        {"NumJ", 2, 228},
        {"NumX", 2, 227},
        {"Tv", 3, 257},
        {"Information", 3, 258},
        {"Email", 3, 259},
        {"Favourite", 3, 260},
        {"Red", 3, 320},
        {"Green", 3, 321},
        {"Yellow", 3, 322},
        {"Blue", 3, 323},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        if (c.page > 0) showPage(c.page - 1);
        // Dropping the previous key's packet makes received()[0] the packet of this key.
        box.clear();
        ASSERT_TRUE(driver.tap(pad()->button(c.key)));
        ASSERT_TRUE(box.waitForDatagrams(1));
        EXPECT_EQ(core::text::hex(box.received()[0].bytes), core::text::hex(keyPacket(c.code)));
    }
    // Digit 7 is not Return.
    EXPECT_EQ(zvremote::key::kDigit[7], 264);
}

// The bar with these keys lies outside the scrolled pages, so both taps must land whichever page
// is showing. Comparing the full list also fixes the order, 67 before 61, and rules out extra
// packets.
TEST_F(RemoteKeysTest, MuteAndVolumeStayUsableOnEveryPage) {
    openPaired();
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(page);
        showPage(page);
        box.clear();
        ASSERT_TRUE(driver.tap(pad()->button("Mute")));
        ASSERT_TRUE(driver.tap(pad()->button("VolumeIncrease")));
        ASSERT_TRUE(box.waitForDatagrams(2));
        EXPECT_EQ(received(), (std::vector<std::string>{keyPacket(67), keyPacket(61)}));
    }
}

// Covers both directions: flings move the page control, and taps on the page control move the
// pages.
TEST_F(RemoteKeysTest, PageControlAndPagesFollowEachOther) {
    openPaired();
    auto pc = pad()->pageControl();
    showPage(2);
    EXPECT_EQ(pc->currentPage(), 2);
    // A tap on the left half of the page control goes back one page.
    auto left = driver.centerInWindow(*pc);
    // Twenty points left of the centre counts as a step back: the first tap goes from page 2 to 1
    // (offset 320), the second from 1 to 0.
    left.x -= 20;
    driver.tapAt(left);
    driver.advance(0.5);
    EXPECT_EQ(pc->currentPage(), 1);
    EXPECT_EQ(pad()->scrollView()->contentOffset().x, 320.0);
    driver.tapAt(left);
    driver.advance(0.5);
    EXPECT_EQ(pad()->scrollView()->contentOffset().x, 0.0);
}

// The field keeps its text after sending, so the same text can be sent again without typing.
TEST_F(RemoteKeysTest, SendTypesTheTextAndKeepsIt) {
    openPaired();
    showPage(2);
    ASSERT_TRUE(driver.tap(pad()->tfMessage()));
    driver.advance(0.5);
    ASSERT_TRUE(driver.type("abc"));
    ASSERT_TRUE(driver.tap(pad()->sendButton()));
    ASSERT_TRUE(box.waitForDatagrams(1));
    EXPECT_EQ(received()[0], packet(110, 3, "abc"));
    EXPECT_EQ(pad()->tfMessage()->text(), "abc");

    box.clear();
    pad()->tfMessage()->setText("你好");
    ASSERT_TRUE(driver.tap(pad()->sendButton()));
    ASSERT_TRUE(box.waitForDatagrams(1));
    // The body is GBK, two bytes for each of these characters: c4e3 and bac3. UTF-8 would give six
    // bytes.
    EXPECT_EQ(core::text::hex(box.received()[0].body()), "c4e3bac3");

    box.clear();
    pad()->tfMessage()->setText("");
    ASSERT_TRUE(driver.tap(pad()->sendButton()));
    // An empty field sends no packet at all, not one with an empty body.
    EXPECT_TRUE(receivedBeforeMarker().empty());
}

// Follows one receive window from start to end. Creating the screen already uses up the window's
// discovery, so the first keys show the prompt but send nothing.
TEST_F(RemoteKeysTest, WithoutABoxKeysDiscoverOncePerWindowAndPromptOnce) {
    box.silent = true;
    openRemote();
    // The screen's own discovery at creation.
    ASSERT_TRUE(box.waitForDatagrams(1));
    EXPECT_EQ(box.received()[0].type(), 1);
    box.clear();
    driver.advance(1);
    // The prompt covers the pad while it shows, so the taps come between prompts.
    ASSERT_TRUE(driver.tap(pad()->button("Confirm")));
    EXPECT_TRUE(showsText("请打开机顶盒"));
    // Two more keys inside the same window must neither discover nor prompt again.
    remote->sendPressKeyValue(zvremote::key::kHome);
    remote->sendPressKeyValue(zvremote::key::kUp);
    // Typed text sends nothing and discovers nothing.
    remote->sendStringMessage("abc");
    auto got = receivedBeforeMarker();
    EXPECT_TRUE(got.empty()) << got.size();
    // The prompt lasts 1.5 seconds, so 1.6 takes it off the pad and the next tap reaches the key.
    driver.advance(1.6);
    EXPECT_FALSE(showsText("请打开机顶盒"));
    // Still within the window: no second discovery, no second prompt.
    ASSERT_TRUE(driver.tap(pad()->button("Confirm")));
    EXPECT_FALSE(showsText("请打开机顶盒"));
    box.clear();
    EXPECT_TRUE(receivedBeforeMarker().empty());
    // The next window of both: one more discovery and one more prompt.
    box.clear();
    // With the 1 and 1.6 seconds before, about 6.1 have passed since the screen's discovery and
    // 5.1 since the first prompt, which puts both limits behind.
    driver.advance(3.5);
    ASSERT_TRUE(driver.tap(pad()->button("Confirm")));
    EXPECT_TRUE(showsText("请打开机顶盒"));
    // Confirm has already used the new window, so this second key adds nothing and the count stays
    // at one.
    remote->sendPressKeyValue(zvremote::key::kHome);
    got = receivedBeforeMarker();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(typeOf(got[0]), 1);
}

// The pull is asked for by notification, not through the screen's own controls. Without a box it
// turns into a discovery of type 1; with one it becomes a packet of type 7 with tag 102.
TEST_F(RemoteKeysTest, TheWindowsTvButtonPullsFromTheBoxOrDiscovers) {
    box.silent = true;
    openRemote();
    ASSERT_TRUE(box.waitForDatagrams(1));
    box.clear();
    // The discovery made at creation still holds its window; until that is over the notification
    // would send nothing.
    driver.advance(ZVUdpUtil::kReceiveWindow);
    core::NotificationCenter::defaultCenter().post(kSendPullScreenWholeApp);
    auto got = receivedBeforeMarker();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(typeOf(got[0]), 1);

    box.silent = false;
    box.clear();
    ZVUdpUtil::sharedSingleton().matchServerRequest();
    ASSERT_TRUE(waitFor([&] { return remote->deviecConnectIP().has_value(); }));
    // Drops the discovery that led to the pairing, so the first packet afterwards is the pull.
    box.clear();
    core::NotificationCenter::defaultCenter().post(kSendPullScreenWholeApp);
    ASSERT_TRUE(box.waitForDatagrams(1));
    EXPECT_EQ(box.received()[0].type(), 7);
    EXPECT_EQ(box.received()[0].tag(), 102u);
}

// A missing URL sends nothing even though a box is paired. A URL from the pad's service view
// travels inside the body of a type 109 packet.
TEST_F(RemoteKeysTest, AServiceUrlGoesToTheBoxOnlyWhenThereIsOne) {
    openPaired();
    remote->sendPushServiceCommend(std::nullopt);
    EXPECT_TRUE(receivedBeforeMarker().empty());
    box.clear();
    remote->onHitServiceAtomViewInTraditionMode("http://box/app");
    ASSERT_TRUE(box.waitForDatagrams(1));
    EXPECT_EQ(box.received()[0].type(), 109);
    EXPECT_NE(box.received()[0].body().find("http://box/app"), std::string::npos);
}

// ---- pairing ---------------------------------------------------------------------------------

class RemotePairingTest : public RemoteTest {
protected:
    // Posts the link's match notification directly, which lets a test claim a match that the link
    // itself never made.
    void post(core::UserInfo info) {
        core::NotificationCenter::defaultCenter().post("noti_server_matched", {}, std::move(info));
    }
    std::string imageName() const {
        auto img = remote->remoteButton()->currentImage();
        return img ? img->name() : "";
    }
    // Tag and picture have to agree, so an indicator that was only half updated counts as neither
    // paired nor unpaired.
    bool paired() const { return remote->remoteButton()->tag() == 1 && imageName() == "commen_remote_control.png"; }
    bool unpaired() const { return remote->remoteButton()->tag() == 0 && imageName() == "commen_remote_nocontrol.png"; }
};

// A YES leaves the box in use as it is when its address is missing, is not text or belongs to a
// box the link has not found. Any other result, or none, unpairs.
TEST_F(RemotePairingTest, OnlyAnAnswerTheLinkRecordedPairs) {
    openPaired();
    ASSERT_EQ(remote->deviecConnectIP(), std::optional<std::string>(kBoxHost));
    EXPECT_TRUE(paired());

    struct Case {
        const char* name;
        core::UserInfo info;
        bool keeps;
    };
    const std::vector<Case> cases = {
        {"YES without an address", {{"result", std::string("YES")}}, true},
        {"YES with an address that is no text", {{"result", std::string("YES")}, {"serverIP", 7}}, true},
        {"YES for a box the link never found",
         {{"result", std::string("YES")}, {"serverIP", std::string("127.0.0.9")}},
         true},
        {"YES for the box itself", {{"result", std::string("YES")}, {"serverIP", std::string(kBoxHost)}}, true},
        {"NO", {{"result", std::string("NO")}}, false},
        {"no user info", {}, false},
        {"another result", {{"result", std::string("MAYBE")}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Pairs again before every case, because an earlier case may have removed the box.
        remote->setDeviecConnectIP(std::string(kBoxHost));
        post(c.info);
        if (c.keeps) {
            EXPECT_EQ(remote->deviecConnectIP(), std::optional<std::string>(kBoxHost));
            EXPECT_TRUE(paired());
        } else {
            EXPECT_FALSE(remote->deviecConnectIP().has_value());
            EXPECT_TRUE(unpaired());
        }
    }
    // Unpaired, a key only discovers.
    box.clear();
    // The last case left the screen unpaired; once the window is over, a key press may discover
    // again.
    driver.advance(ZVUdpUtil::kReceiveWindow);
    remote->sendPressKeyValue(13);
    auto got = receivedBeforeMarker();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(typeOf(got[0]), 1);
}

// Two boxes share a port on different loopback hosts. The first to answer a round is used, and a
// later answer replaces it only when it comes from the host stored in the preferences.
TEST_F(RemotePairingTest, TheFirstBoxOfARoundStaysUnlessTheStoredOneAnswers) {
    FakeBox second;
    ASSERT_TRUE(second.start("127.0.0.2", box.port()));
    openPaired();
    ASSERT_EQ(remote->deviecConnectIP(), std::optional<std::string>(kBoxHost));
    auto& link = ZVUdpUtil::sharedSingleton();
    // The second box answers the same round.
    second.sendPacket(129, 129, FakeBox::numberBody(1), "127.0.0.1", link.defaultSocketPort());
    ASSERT_TRUE(waitFor([&] { return link.arrDeviceInfoList().size() == 2; }));
    EXPECT_EQ(remote->deviecConnectIP(), std::optional<std::string>(kBoxHost));
    remote->sendPressKeyValue(13);
    ASSERT_TRUE(box.waitForDatagrams(1));
    EXPECT_TRUE(second.received().empty());

    // Next round, with the second box stored as the paired one: it wins
    // although it answers after the first.
    ZVPreferenceUtil::setGlobalKey("LocalizedMatchedDeviceIP", "127.0.0.2");
    box.clear();
    driver.advance(ZVUdpUtil::kReceiveWindow + 0.1);
    link.matchServerRequest();
    // The list held two boxes, so a size of one shows that the new round started from an empty
    // list and that the first box has answered it.
    ASSERT_TRUE(waitFor([&] { return link.arrDeviceInfoList().size() == 1; }));
    EXPECT_EQ(remote->deviecConnectIP(), std::optional<std::string>(kBoxHost));
    second.sendPacket(129, 129, FakeBox::numberBody(1), "127.0.0.1", link.defaultSocketPort());
    ASSERT_TRUE(waitFor([&] { return remote->deviecConnectIP() == std::optional<std::string>("127.0.0.2"); }));
    EXPECT_TRUE(paired());
    box.clear();
    remote->sendPressKeyValue(102);
    ASSERT_TRUE(second.waitForDatagrams(1));
    EXPECT_EQ(second.received()[0].bytes, keyPacket(102));
    second.stop();
}

// A box set directly needs no recorded answer: the fake box stays silent, yet the indicator
// changes and keys go to it at once. Setting no box switches the indicator back.
TEST_F(RemotePairingTest, TheCoordinatorsChoiceShowsAsPairedAndTakesTheKeys) {
    box.silent = true;
    openRemote();
    EXPECT_TRUE(unpaired());
    remote->setDeviecConnectIP(std::string(kBoxHost));
    EXPECT_TRUE(paired());
    box.clear();
    remote->sendPressKeyValue(83);
    ASSERT_TRUE(box.waitForDatagrams(1));
    EXPECT_EQ(box.received()[0].bytes, keyPacket(83));
    remote->setDeviecConnectIP(std::nullopt);
    EXPECT_TRUE(unpaired());
}

}  // namespace
