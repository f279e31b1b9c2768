// The switch-target picker against the fake group service.
#include <gtest/gtest.h>

#include "shell/ZVThemeManager.h"
#include "xmppui/ZVXMPPGroupAndFriendsView.h"
#include "xmppui/testing/SwitchScreenTestFixture.h"

using core::Json;
using zvtest::Answer;

namespace {

// The prefix decides the image: 4_ falls to the pad, while 3_ below is one of the two phone
// prefixes.
const std::string kPad = "4_" + std::string(32, 'a') + "_";
const std::string kPhone = "3_" + std::string(32, 'b') + "_";

// Opens real pickers over canned service answers. Global work is held, so a fetch runs only when a
// test releases it, which makes the order of answers and selections controllable.
class Picker : public zvtest::SwitchScreenTest {
protected:
    // Group IDs count up from g1; the first group has its own name and all later ones share the
    // other. A count of 0 answers with an empty list rather than an error.
    void answerGroups(int count) {
        Json groups = Json::array();
        for (int i = 0; i < count; ++i)
            groups.push_back({{"groupID", "g" + std::to_string(i + 1)}, {"groupName", i ? "爷爷家" : "我家"}});
        portal.answer("getGroupInfoList", Answer::ok({{"groupInfo", groups}}));
    }
    void answerMembers(const std::vector<std::string>& users) {
        Json list = Json::array();
        for (const auto& u : users) list.push_back({{"userName", u}});
        portal.answer("getFriendsByGroupID", Answer::ok({{"friendsList", list}}));
    }
    // The frame passed in is deliberately not the picker's size, so the size check shows that
    // init() sets its own. The command type can be set after creation because the group fetch
    // started by init() is still held.
    std::shared_ptr<ZVXMPPGroupAndFriendsView> open(int64_t type, bool showBox) {
        auto p = ui::create<ZVXMPPGroupAndFriendsView>(ui::Rect(5, 5, 10, 10));
        p->setCommandType(type, showBox);
        auto blur = ZVBlurModalView::initWithKeyWindow(p);
        blur->show();
        settle(p);
        return p;
    }
    void SetUp() override {
        SwitchScreenTest::SetUp();
        core::dispatch::setHoldGlobalWork(true);
    }
    // Runs the held fetches and hands their answers to the main queue.
    void settle(const std::shared_ptr<ZVXMPPGroupAndFriendsView>&) {
        // One round is not enough: the group answer may select a tab, which queues a member fetch
        // that needs a round of its own. Rounds with nothing left to do are harmless.
        for (int i = 0; i < 4; ++i) {
            core::dispatch::runHeldGlobalWork();
            core::RunLoop::main().runUntilIdle();
        }
        // Longer than the triangle's 0.5 second move, so frames read afterwards are final.
        driver.advance(0.6);
    }
    std::vector<std::string> tabTitles(const ZVXMPPGroupAndFriendsView& p) const {
        std::vector<std::string> out;
        for (const auto& t : p.tabs()) out.push_back(t->currentTitle() + "#" + std::to_string(t->tag()));
        return out;
    }
    size_t fetches = 0;
};

// Covers both tag layouts with and without groups. In the last case there is no tab to select, so
// the selected tag keeps its initial -1.
TEST_F(Picker, TabsFollowTheBoxFlagAndTheGroups) {
    struct Case {
        bool showBox;
        int groups;
        std::vector<std::string> tabs;
        int selected;
    } cases[] = {
        {true, 2, {"默认#0", "我家#1", "爷爷家#2"}, 0},
        {false, 2, {"我家#0", "爷爷家#1"}, 0},
        {true, 0, {"默认#0"}, 0},
        {false, 0, {}, -1},
    };
    // Needed for the case without the local tab, where the first group is selected by itself and
    // its members are fetched.
    answerMembers({});
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.showBox) + " " + std::to_string(c.groups));
        ZVBlurModalView::resetForTests();
        answerGroups(c.groups);
        auto p = open(zvswitch::kCommandPush, c.showBox);
        EXPECT_EQ(tabTitles(*p), c.tabs);
        EXPECT_EQ(p->selectedTag(), c.selected);
        EXPECT_EQ(p->frame().size, (ui::Size{320, 120}));
        // Tabs are as wide as their title in 15 points plus 40, side by side.
        double x = 0;
        for (const auto& t : p->tabs()) {
            const double w = ui::measureText(t->currentTitle(), ui::Font::systemFont(15), ui::Size{200, 35}).width + 40;
            EXPECT_DOUBLE_EQ(t->frame().origin.x, x);
            EXPECT_DOUBLE_EQ(t->frame().size.width, w);
            x += w;
        }
        // The triangle sits under the first tab, or at the left end.
        ASSERT_TRUE(p->triangle());
        const auto f = p->triangle()->frame();
        // Without tabs the triangle stands at x 0, so its centre is half its own width.
        const double centre = p->tabs().empty() ? f.size.width / 2
                                                : p->tabs()[0]->frame().origin.x + p->tabs()[0]->frame().size.width / 2;
        EXPECT_DOUBLE_EQ(f.origin.x + f.size.width / 2, centre);
        EXPECT_DOUBLE_EQ(f.origin.y + f.size.height, 35);
        // The local tab shows the TV only.
        if (c.showBox) {
            auto devices = p->deviceButtons();
            ASSERT_EQ(devices.size(), 1u);
            EXPECT_EQ(devices[0]->tag(), 1000);
            EXPECT_EQ(devices[0]->myType, "TV");
            EXPECT_EQ(devices[0]->frame(), ui::Rect(10, 20, 100, 60));
        }
    }
}

// Type 4 is neither push nor pull: the notification is still posted, but with no commandType
// entry.
TEST_F(Picker, TheTvPostsTheBoxChoiceByCommandType) {
    answerGroups(0);
    struct Case {
        int64_t type;
        const char* command;
    } cases[] = {{1, "push"}, {2, "pull"}, {4, nullptr}};
    for (const auto& c : cases) {
        ZVBlurModalView::resetForTests();
        auto p = open(c.type, true);
        std::vector<core::UserInfo> seen;
        auto token = core::NotificationCenter::defaultCenter().addObserver(
            this, "notice_udp_switch_screen", [&](const core::Notification& n) { seen.push_back(n.userInfo); });
        ASSERT_TRUE(driver.tap(p->deviceButtons()[0]));
        // The handler refers to seen, which ends with this pass of the loop, so it must be removed
        // before the next picker posts.
        core::NotificationCenter::defaultCenter().removeObserver(token);
        ASSERT_EQ(seen.size(), 1u);
        if (c.command) {
            EXPECT_EQ(seen[0].size(), 1u);
            EXPECT_EQ(*core::infoGet<std::string>(seen[0], "commandType"), c.command);
        } else {
            EXPECT_TRUE(seen[0].empty());
        }
    }
}

// Follows one device from the online list to the posted address, then takes it offline. The list
// holds two devices of bob and, between them, one of carol, who is not in the group.
TEST_F(Picker, AGroupTabShowsItsOnlineMembersDevicesAndAChoicePostsTheirAddress) {
    answerGroups(2);
    answerMembers({"alice", "bob"});
    setOnline(Json::array({{{"userName", "bob"}, {"resource", kPad}},
                           {{"userName", "carol"}, {"resource", "3_c_"}},
                           {{"userName", "bob"}, {"resource", kPhone}}}));
    auto p = open(zvswitch::kCommandPull, true);
    // Tab 0 is the local one, so index 1 is the first group.
    ASSERT_TRUE(driver.tap(p->tabs()[1]));
    fetches = 1;
    settle(p);
    auto devices = p->deviceButtons();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0]->myType, kPad);
    EXPECT_EQ(devices[0]->tag(), 0);
    EXPECT_EQ(devices[0]->frame(), ui::Rect(10, 20, 100, 60));
    // Carol's entry is skipped but still counted, so bob's second device has tag 2. Its x leaves
    // no gap for her: the first button ends at 110, plus 10 gives 120.
    EXPECT_EQ(devices[1]->tag(), 2);
    EXPECT_EQ(devices[1]->frame(), ui::Rect(120, 20, 100, 60));
    EXPECT_EQ(devices[0]->currentTitle(), "bob");
    EXPECT_EQ(devices[1]->currentTitle(), "bob");
    // The triangle moved under the tab.
    const auto tab = p->tabs()[1]->frame();
    const auto tri = p->triangle()->frame();
    EXPECT_DOUBLE_EQ(tri.origin.x + tri.size.width / 2, tab.origin.x + tab.size.width / 2);
    driver.writePng(zvtest::pngPath("switch_picker_devices.png"));

    std::vector<core::UserInfo> seen;
    core::NotificationCenter::defaultCenter().addObserver(
        this, "notice_xmpp_switch_screen", [&](const core::Notification& n) { seen.push_back(n.userInfo); });
    ASSERT_TRUE(driver.tap(devices[1]));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(*core::infoGet<std::string>(seen[0], "jid"), "bob@example.test/" + kPhone);
    EXPECT_EQ(*core::infoGet<std::string>(seen[0], "commandType"), "pull");

    // The phone went offline since: told so, and the row is rebuilt.
    setOnline(Json::array({{{"userName", "bob"}, {"resource", kPad}}}));
    ASSERT_TRUE(driver.tap(devices[1]));
    EXPECT_EQ(seen.size(), 1u);
    ASSERT_TRUE(ZVHudNotify::sharedSingleton()->currentHud());
    EXPECT_EQ(ZVHudNotify::sharedSingleton()->currentHud()->labelText(), "该好友不在线");
    // The old row stays while the notice is up.
    EXPECT_EQ(p->deviceButtons().size(), 2u);
    // Once the notice has been read, the row is rebuilt from the current list.
    driver.advance(1.0);
    settle(p);
    EXPECT_EQ(p->deviceButtons().size(), 1u);
}

TEST_F(Picker, WithoutAnXmppDomainNothingIsSent) {
    answerGroups(1);
    answerMembers({"bob"});
    setOnline(Json::array({{{"userName", "bob"}, {"resource", kPad}}}));
    fetches = 1;
    // Without the local tab the only group is selected on opening, so its device is there without
    // a tap.
    auto p = open(zvswitch::kCommandPush, false);
    ASSERT_EQ(p->deviceButtons().size(), 1u);
    // Replaces the configuration with one that lacks entry 203. Doing it after opening works
    // because the domain is read at the moment of the tap.
    ZVPreferenceUtil::setGlobalDictKey("config", Json{{"202", "127.0.0.1"}});
    size_t seen = 0;
    core::NotificationCenter::defaultCenter().addObserver(this, "notice_xmpp_switch_screen",
                                                          [&](const core::Notification&) { ++seen; });
    ASSERT_TRUE(driver.tap(p->deviceButtons()[0]));
    EXPECT_EQ(seen, 0u);
    EXPECT_EQ(linesContaining("no XMPP domain"), 1u) << ::testing::PrintToString(logLines);
}

// The first part opens a group with no members, whose row stays empty; the second lets two member
// fetches overlap.
TEST_F(Picker, EmptyOrLateMemberFetchesLeaveTheStripAsTheCurrentTabWants) {
    answerGroups(2);
    answerMembers({});
    fetches = 1;
    auto p = open(zvswitch::kCommandPush, false);
    EXPECT_TRUE(p->deviceButtons().empty());

    // A member list that arrives for an earlier tab is not shown under the current one.
    answerMembers({"bob"});
    setOnline(Json::array({{{"userName", "bob"}, {"resource", kPad}}}));
    // Both selections are made while global work is held, so the first fetch is already outdated
    // when it gets to run.
    p->onHitBtnGroup(p->tabs()[1].get());
    p->onHitBtnGroup(p->tabs()[0].get());
    core::dispatch::runHeldGlobalWork();
    core::dispatch::runHeldGlobalWork();
    core::RunLoop::main().runUntilIdle();
    // Layout appends without clearing, so showing both answers would put bob in the row twice; a
    // single button proves that one was dropped.
    EXPECT_EQ(p->deviceButtons().size(), 1u);
    EXPECT_EQ(p->selectedTag(), 0);
}

TEST_F(Picker, ReloadsDuringAFetchDoNothingAndTheLocalReloadNeedsNoFetch) {
    answerGroups(1);
    auto p = ui::create<ZVXMPPGroupAndFriendsView>(ui::Rect());
    p->setCommandType(1, true);
    // Creation alone has started the group fetch, so both reloads below find the lock taken and
    // return.
    EXPECT_TRUE(p->isFetchingGroups());
    p->reloadGroupData();
    p->onlyReloadUDPGroupData();
    // Exactly one job was queued, which shows that neither reload started another fetch.
    EXPECT_EQ(core::dispatch::runHeldGlobalWork(), 1u);
    core::RunLoop::main().runUntilIdle();
    EXPECT_EQ(portal.requestsFor("getGroupInfoList").size(), 1u);
    EXPECT_EQ(tabTitles(*p), (std::vector<std::string>{"默认#0", "我家#1"}));
    p->onlyReloadUDPGroupData();
    EXPECT_EQ(tabTitles(*p), (std::vector<std::string>{"默认#0"}));
    // The local tab draws the TV directly, so selecting it queues no member fetch either.
    EXPECT_EQ(core::dispatch::runHeldGlobalWork(), 0u);
    EXPECT_EQ(p->selectedTag(), 0);
    EXPECT_EQ(p->deviceButtons().size(), 1u);
}

// Each response must show its own text, stay for two seconds and then leave the window. Message 2
// has no text of its own, so the title appears with empty details.
TEST_F(Picker, PushOutcomes) {
    answerGroups(2);
    auto p = open(zvswitch::kCommandPush, true);
    driver.writePng(zvtest::pngPath("switch_picker.png"));
    EXPECT_EQ(ZVThemeManager::sharedSingleton().standInsDrawn(), 0u)
        << ZVThemeManager::sharedSingleton().standInSummary();
    struct Case {
        const char* result;
        const char* message;
        const char* detail;
    } cases[] = {{"YES", "", "切屏成功"},
                 {"NO", "3", "当前用户设置忽略或忽略了视频分享"},
                 {"NO", "4", "切屏消息格式错误"},
                 {"NO", "2", ""}};
    for (const auto& c : cases) {
        // The result is sent as a plain string and the message as JSON, so both ways of reading a
        // value are exercised.
        post("noti_xmpp_push_screen_resp", {{"result", std::string(c.result)}, {"message", Json(c.message)}});
        auto hud = std::dynamic_pointer_cast<ZVHudView>(driver.findClass("ZVHudView"));
        ASSERT_TRUE(hud);
        EXPECT_EQ(hud->labelText(), "提示");
        EXPECT_EQ(hud->detailsLabelText(), c.detail);
        EXPECT_DOUBLE_EQ(hud->margin(), 10);
        if (std::string(c.result) == "YES") driver.writePng(zvtest::pngPath("switch_picker_outcome.png"));
        // 1.9 seconds is just short of the 2.0 second display time; the further 0.5 brings the
        // total to 2.4, past it.
        driver.advance(1.9);
        EXPECT_TRUE(hud->superview());
        driver.advance(0.5);
        EXPECT_FALSE(hud->superview());
    }
    // A destroyed picker no longer listens.
    const size_t before = core::NotificationCenter::defaultCenter().observerCount("noti_xmpp_push_screen_resp");
    auto q = ui::create<ZVXMPPGroupAndFriendsView>(ui::Rect());
    EXPECT_EQ(core::NotificationCenter::defaultCenter().observerCount("noti_xmpp_push_screen_resp"), before + 1);
    // Runs the fetch begun by the new picker, so none of its work is still held when it is
    // released.
    settle(q);
    // Drops the last strong pointer. The count can fall back only if the destructor runs, so this
    // also shows that neither the observer nor the finished fetch keeps the picker alive.
    q.reset();
    EXPECT_EQ(core::NotificationCenter::defaultCenter().observerCount("noti_xmpp_push_screen_resp"), before);
}

}  // namespace
