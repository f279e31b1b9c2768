// The family-group screens against the fake group service.
#include <gtest/gtest.h>

#include "platform/core/JsonUtil.h"
#include "shell/ZVUINavigationController.h"
#include "xmppui/ZVXmppFamilyScreens.h"
#include "xmppui/testing/SwitchScreenTestFixture.h"

using core::Json;
using zvtest::Answer;

namespace {

// The resource prefix decides the row's icon: "4_" shows the pad image and "3_" the phone image.
// The two values also differ in their tails, so bob's two devices cannot be confused.
const std::string kPad = "4_" + std::string(32, 'a') + "_";
const std::string kPhone = "3_" + std::string(32, 'b') + "_";

// An online-device record as the XMPP client keeps it, and the notification
// that announces it.
Json device(const std::string& user, const std::string& resource, const std::string& domain = "example.test") {
    // The bareJid carries the server, which lets a test make two users with the same name on
    // different domains.
    return {{"userName", user}, {"resource", resource}, {"bareJid", user + "@" + domain}};
}
// Same three fields as device(), but as the user info of a notification, so a presence built from
// the same arguments names the same device.
core::UserInfo presence(const std::string& user, const std::string& resource,
                        const std::string& domain = "example.test") {
    return {{"userName", user}, {"resource", resource}, {"bareJid", user + "@" + domain}};
}

// Sets up two groups and two members, and gives the tests the steps they share: opening the list,
// running pending work and reading rows or requests back.
class Family : public zvtest::SwitchScreenTest {
protected:
    void SetUp() override {
        SwitchScreenTest::SetUp();
        // Requests wait until settle() releases them, so a test can look at a screen, or tap
        // again, while a fetch is still under way.
        core::dispatch::setHoldGlobalWork(true);
        groups(Json::array({{{"groupID", "g1"}, {"groupName", "我家"}, {"verification", "pw1"}},
                            {{"groupID", "g2"}, {"groupName", "爷爷家"}, {"verification", "pw2"}}}));
        members({"alice", "bob"});
    }
    // Sets the answer for fetches yet to come. Rows already on screen change when something
    // triggers a reload.
    void groups(const Json& list) { portal.answer("getGroupInfoList", Answer::ok({{"groupInfo", list}})); }
    void members(const std::vector<std::string>& users) {
        Json list = Json::array();
        for (const auto& u : users) list.push_back({{"userName", u}});
        portal.answer("getFriendsByGroupID", Answer::ok({{"friendsList", list}}));
    }
    // Presents the group list as its owner does and lets its fetch answer.
    void openList() {
        list = ui::create<ZVXMPPGroupViewController>();
        listNav = ui::create<ZVUINavigationController>(list);
        home->presentViewController(listNav, false);
        settle();
    }
    // One round runs the held request and then its outcome on the main queue. An outcome can start
    // another request, as leaving a group reloads the list, so one round would stop halfway. The
    // final half second lets transitions finish.
    void settle() {
        for (int i = 0; i < 4; ++i) {
            core::dispatch::runHeldGlobalWork();
            core::RunLoop::main().runUntilIdle();
        }
        driver.advance(0.5);
    }
    // Reads visible cells, which is the whole table as long as a test keeps its list short.
    std::vector<std::string> rowTexts() const {
        std::vector<std::string> out;
        for (const auto& c : list->tableView->visibleCells()) out.push_back(c->textLabel()->text());
        return out;
    }
    // Null when another kind of screen is on top, so the result also answers whether the member
    // screen opened.
    std::shared_ptr<ZVXMPPFriendsListViewController> membersScreen() const {
        return std::dynamic_pointer_cast<ZVXMPPFriendsListViewController>(listNav->topViewController());
    }
    size_t requests(const std::string& method) const { return portal.requestsFor(method).size(); }
    // Gives a null Json when no such request was made, so a comparison with the expected
    // parameters fails instead of crashing.
    Json lastParameters(const std::string& method) const {
        auto r = portal.lastRequest(method);
        return r && r->parameters() ? *r->parameters() : Json();
    }
    std::shared_ptr<ZVXMPPGroupViewController> list;
    std::shared_ptr<ZVUINavigationController> listNav;
};

TEST_F(Family, TheGroupListShowsGroupsAndTheCreateRow) {
    openList();
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"我家", "爷爷家", "创建/加入"}));
    EXPECT_EQ(lastParameters("getGroupInfoList").value("userName", ""), "alice");
    auto create = list->tableView->visibleCells().back();
    auto plus = create->contentView()->viewWithTag(7);
    ASSERT_TRUE(plus);
    // The plus is centred in the row: (60 - 13) / 2 = 23.5 from the top for a row height of 60.
    EXPECT_EQ(plus->frame(), ui::Rect(105, 23.5, 13, 13));
    driver.writePng(zvtest::pngPath("family_groups.png"));

    // An empty answer replaces the rows; a failed one keeps them.
    groups(Json::array({{{"groupID", "g1"}, {"groupName", "我家"}}}));
    // The create notification alone makes the list fetch again; no screen is opened for it.
    post("noti_create_xmpp_group_success");
    settle();
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"我家", "创建/加入"}));
    portal.answer("getGroupInfoList", Answer::status("1", "down"));
    post("noti_jion_xmpp_group_success");
    settle();
    // One fetch for opening, one for each of the two notifications. The failed one counts, which
    // proves that the rows stayed although a reload did run.
    EXPECT_EQ(requests("getGroupInfoList"), 3u);
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"我家", "创建/加入"}));
    groups(Json::array());
    // Called directly, as the member screen does through its delegate after a successful exit.
    list->didExitXmppGroupSuccess();
    settle();
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"创建/加入"}));
}

TEST_F(Family, TheCreateRowOpensTheJoinScreenAndAGroupRowItsMembers) {
    setOnline(Json::array({device("bob", kPad)}));
    openList();
    ASSERT_TRUE(driver.tapText("创建/加入"));
    driver.advance(1);
    auto join = std::dynamic_pointer_cast<ZVXMPPCreateOrAddGroupViewController>(listNav->topViewController());
    ASSERT_TRUE(join);
    // Goes back without animation so that the list is on top again for the next tap.
    listNav->popViewControllerAnimated(false);
    driver.advance(1);

    ASSERT_TRUE(driver.tapText("爷爷家"));
    // The fetch is still held here, so the flag can be seen raised; after settle() it must be down
    // again.
    EXPECT_TRUE(list->isPushFriendList);
    settle();
    auto screen = membersScreen();
    ASSERT_TRUE(screen);
    EXPECT_EQ(lastParameters("getFriendsByGroupID").value("groupID", ""), "g2");
    EXPECT_EQ(screen->labGroupID->text(), "家庭ID:g2");
    // The password shown is the "verification" value of the tapped group, pw2 for g2.
    EXPECT_EQ(screen->labGroupPassword->text(), "密  码:pw2");
    EXPECT_FALSE(list->isPushFriendList);
    driver.writePng(zvtest::pngPath("family_members.png"));
}

// A tap while a member fetch runs waits for it; an empty fetch opens nothing
// and swallows no later tap.
TEST_F(Family, MemberFetchesOneAtATime) {
    openList();
    // Replaces the two default members with none, so the first fetch succeeds but has nothing to
    // show.
    members({});
    ASSERT_TRUE(driver.tapText("我家"));
    // This tap comes before the first fetch has run and is dropped, not queued: one request is
    // counted after settle().
    ASSERT_TRUE(driver.tapText("爷爷家"));
    settle();
    EXPECT_EQ(requests("getFriendsByGroupID"), 1u);
    EXPECT_EQ(listNav->topViewController(), list);
    members({"bob"});
    ASSERT_TRUE(driver.tapText("爷爷家"));
    settle();
    EXPECT_EQ(requests("getFriendsByGroupID"), 2u);
    EXPECT_TRUE(membersScreen());
}

// Opens group g1, whose members are alice and bob, with five devices online. Three belong to
// members; carol's device and the bob from the other server do not.
class MemberList : public Family {
protected:
    void SetUp() override {
        Family::SetUp();
        // A namesake of a member on another server is no member.
        setOnline(Json::array({device("bob", kPad), device("carol", "3_c_"), device("bob", "3_e_", "evil.test"),
                               device("bob", kPhone), device("alice", "2_x_")}));
        openList();
        ASSERT_TRUE(driver.tapText("我家"));
        settle();
        screen = membersScreen();
        ASSERT_TRUE(screen);
    }
    // Joins user and resource in the screen's own order, so a comparison checks the row order as
    // well as the contents.
    std::vector<std::string> devices() const {
        std::vector<std::string> out;
        for (const auto& e : screen->onlineDevices())
            out.push_back(core::json::stringValue(e, "userName") + " " + core::json::stringValue(e, "resource"));
        return out;
    }
    std::shared_ptr<ZVXMPPFriendsListViewController> screen;
};

TEST_F(MemberList, OnlineDevicesOfMembersFollowPresence) {
    EXPECT_EQ(devices(), (std::vector<std::string>{"bob " + kPad, "bob " + kPhone, "alice 2_x_"}));
    auto cells = screen->tableView->visibleCells();
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0]->imageView()->image() ? cells[0]->imageView()->image()->name() : "", "commen_icon_pad.png");
    EXPECT_EQ(cells[1]->imageView()->image() ? cells[1]->imageView()->image()->name() : "", "commen_icon_phone.png");

    // Four announcements that must add nothing: a device already listed, a user outside the group,
    // a namesake on another server and a record without a bareJid. The count stays at 3 after
    // them.
    post("notice_xmpp_newbuddy_online", presence("bob", kPad));
    post("notice_xmpp_newbuddy_online", presence("carol", std::string("3_z_")));
    post("notice_xmpp_newbuddy_online", presence("bob", std::string("4_q_"), "evil.test"));
    post("notice_xmpp_newbuddy_online", {{"userName", std::string("bob")}, {"resource", std::string("4_r_")}});
    EXPECT_EQ(devices().size(), 3u);
    // A new device of a member goes to the end, even though alice already has a row.
    post("notice_xmpp_newbuddy_online", presence("alice", std::string("1_n_")));
    EXPECT_EQ(devices().back(), "alice 1_n_");
    // Takes bob's pad away and leaves his phone, so removal goes by device and not by user.
    post("notice_xmpp_newbuddy_offline", presence("bob", kPad));
    EXPECT_EQ(devices(), (std::vector<std::string>{"bob " + kPhone, "alice 2_x_", "alice 1_n_"}));
    EXPECT_EQ(screen->tableView->visibleCells().size(), 3u);
}

TEST_F(MemberList, ThePullButtonOfARowAsksThatDevice) {
    // Removing the first row and adding a new one leaves phone, alice's device and 4_n_ in rows 0
    // to 2. A button still tied to its earlier row would reach the wrong device.
    post("notice_xmpp_newbuddy_offline", presence("bob", kPad));
    post("notice_xmpp_newbuddy_online", presence("bob", std::string("4_n_")));
    auto cells = screen->tableView->visibleCells();
    ASSERT_EQ(cells.size(), 3u);
    std::shared_ptr<ZVHorButton> pull;
    for (const auto& v : cells[2]->contentView()->subviews())
        if (auto b = std::dynamic_pointer_cast<ZVHorButton>(v)) pull = b;
    ASSERT_TRUE(pull);
    // 1000 + 2, the tag base plus the new device's row.
    EXPECT_EQ(pull->tag(), 1002);
    // Drops what was sent before, so the count below covers this tap alone.
    sent.clear();
    ASSERT_TRUE(driver.tap(pull));
    auto packets = sentPackets();
    ASSERT_EQ(packets.size(), 1u);
    // The target is the full address, bareJid plus "/" plus resource, so one device is asked and
    // not all of bob's.
    EXPECT_EQ(packets[0].to, "bob@example.test/4_n_");
    EXPECT_EQ(packets[0].packetType, 7);

    // Without the XMPP domain nothing is sent.
    ZVPreferenceUtil::setGlobalDictKey("config", Json{{"202", "127.0.0.1"}});
    sent.clear();
    ASSERT_TRUE(driver.tap(pull));
    EXPECT_TRUE(sentPackets().empty());
    EXPECT_EQ(linesContaining("no XMPP domain"), 1u);
}

// A refused exit leaves the member screen open with an error notice; an accepted one returns to
// the list.
TEST_F(MemberList, LeavingTheGroup) {
    portal.answer("deleteGroupRelationship", Answer::status("1", "no"));
    screen->onHitBtnExitGroup();
    settle();
    EXPECT_EQ(hudStatus(), "退出家庭组失败");
    EXPECT_EQ(listNav->topViewController(), screen);

    portal.answer("deleteGroupRelationship", Answer::ok());
    driver.advance(2.5);
    // Counted just before the exit, so the check at the end measures the single reload that the
    // exit causes.
    const size_t lists = requests("getGroupInfoList");
    ASSERT_TRUE(driver.tap(screen->btExit));
    settle();
    EXPECT_EQ(lastParameters("deleteGroupRelationship"), (Json{{"userName", "alice"}, {"groupID", "g1"}}));
    EXPECT_EQ(hudKind(), ZVProgressHud::Kind::Success);
    EXPECT_EQ(hudStatus(), "退出家庭组成功");
    EXPECT_EQ(listNav->topViewController(), list);
    EXPECT_EQ(requests("getGroupInfoList"), lists + 1);
}

class JoinScreen : public Family {
protected:
    void SetUp() override {
        Family::SetUp();
        openList();
        ASSERT_TRUE(driver.tapText("创建/加入"));
        driver.advance(1);
        join = std::dynamic_pointer_cast<ZVXMPPCreateOrAddGroupViewController>(listNav->topViewController());
        ASSERT_TRUE(join);
    }
    std::shared_ptr<ZVXMPPCreateOrAddGroupViewController> join;
};

TEST_F(JoinScreen, JoinChecksInOrderAndSendsThePasswordAsTyped) {
    // Each case lacks one thing, the signed-in user or the group ID, and must end in its own
    // notice without a request.
    struct Case {
        const char* user;
        const char* id;
        const char* notice;
    } cases[] = {{"", "g7", "请先登陆"}, {"alice", "", "家庭ID不能为空"}};
    for (const auto& c : cases) {
        ZVPreferenceUtil::setGlobalKey(zvpref::kUserCurrent, std::string(c.user));
        join->tfGroupID->setText(c.id);
        join->onHitBtnJionGroup();
        settle();
        EXPECT_EQ(hudStatus(), c.notice);
        EXPECT_EQ(requests("addGroupRelationship"), 0u);
    }
    ZVPreferenceUtil::setGlobalKey(zvpref::kUserCurrent, std::string("alice"));
    // The password field is still empty: an empty password is not refused on the screen but sent
    // as "", leaving the decision to the service.
    join->tfGroupID->setText("g7");
    portal.answer("addGroupRelationship", Answer::status("1", "no"));
    driver.advance(2.5);
    ASSERT_TRUE(driver.tap(join->btJoin));
    settle();
    EXPECT_EQ(lastParameters("addGroupRelationship"),
              (Json{{"userName", "alice"}, {"groupID", "g7"}, {"joinPassword", ""}}));
    EXPECT_EQ(hudStatus(), "加入家庭组失败");

    // After the refusal the join screen is still on top with the ID in its field, so a second tap
    // can go through with a password added.
    portal.answer("addGroupRelationship", Answer::ok());
    driver.advance(2.5);
    join->tfGroupPassword->setText("secret-typed");
    const size_t lists = requests("getGroupInfoList");
    ASSERT_TRUE(driver.tap(join->btJoin));
    settle();
    EXPECT_EQ(hudStatus(), "成功加入家庭组");
    EXPECT_EQ(listNav->topViewController(), list);
    // The list below reloaded on the notification.
    EXPECT_EQ(requests("getGroupInfoList"), lists + 1);
    // The typed password goes to the service but must not show up in the log.
    EXPECT_EQ(linesContaining("secret-typed"), 0u);
}

TEST_F(JoinScreen, CreatingAGroup) {
    // Sets a password different from the built-in default, so the request checked below shows that
    // the setting wins.
    core::settings::set(zvfamily::kJoinPasswordSetting, "4711-deploy");
    ASSERT_TRUE(driver.tap(join->btCreate));
    driver.advance(0.5);
    ASSERT_TRUE(join->createGroupView);
    auto dialog = join->createGroupView;
    EXPECT_EQ(dialog->frame().size, (ui::Size{305, 200}));
    EXPECT_EQ(dialog->labTitle->text(), "创建家庭组");
    driver.writePng(zvtest::pngPath("family_create_dialog.png"));
    // An empty name stays in the dialog.
    dialog->onHitConfirmButton(nullptr);
    EXPECT_EQ(hudStatus(), "家庭组名称不能为空");
    EXPECT_TRUE(join->createGroupView);

    // A refusal and an unreadable answer both give the failure notice. Status "2" gives no notice
    // and leaves the screen open. The success case has to come last because it pops the join
    // screen, and the loop needs that screen.
    struct Case {
        Answer answer;
        const char* notice;
        bool popped;
    } cases[] = {{Answer::status("1", "no"), "创建家庭组失败", false},
                 {Answer::rawReturn("not json"), "创建家庭组失败", false},
                 {Answer::status("2", "odd"), "", false},
                 {Answer::ok(Json{{"groupID", "g9"}}), "成功创建家庭组", true}};
    for (const auto& c : cases) {
        // Clears the notice of the round before; otherwise the third case, which expects an empty
        // status, would read the failure text of the second.
        ZVProgressHud::resetSharedSingleton();
        portal.answer("addGroupInfo", c.answer);
        // The first round reuses the dialog that the empty name left open; later rounds find it
        // closed and open a new one.
        if (!join->createGroupView) {
            join->onHitBtnCreateGroup();
            driver.advance(0.5);
        }
        ASSERT_TRUE(join->createGroupView);
        join->createGroupView->tfGroupName->setText("新家");
        join->createGroupView->onHitConfirmButton(nullptr);
        // The dialog goes before the request.
        EXPECT_FALSE(join->createGroupView);
        settle();
        EXPECT_EQ(hudStatus(), c.notice);
        // Compares two truth values: the list must be on top in the success case and must not be
        // in the others.
        EXPECT_EQ(listNav->topViewController() == list, c.popped);
    }
    EXPECT_EQ(lastParameters("addGroupInfo"), (Json{{"userName", "alice"},
                                                    {"groupName", "新家"},
                                                    {"description", ""},
                                                    {"flg", "1"},
                                                    {"joinPassword", "4711-deploy"}}));
    // The configured password must stay out of the log, just like a typed one.
    EXPECT_EQ(linesContaining("4711-deploy"), 0u);
}

TEST_F(JoinScreen, NoDialogWhileAnotherOverlayIsUp) {
    // Any overlay will do, so a small plain view stands for whatever else may be showing.
    auto other = ZVBlurModalView::initWithKeyWindow(ui::create<ui::View>(ui::Rect(0, 0, 10, 10)));
    other->show();
    join->onHitBtnCreateGroup();
    EXPECT_FALSE(join->createGroupView);
    other->hide();
    // Gives the hidden overlay time to go away before the dialog is tried again.
    driver.advance(0.5);
    // Cancel closes the dialog and sends nothing.
    join->onHitBtnCreateGroup();
    ASSERT_TRUE(join->createGroupView);
    join->createGroupView->onHitCancelButton(nullptr);
    EXPECT_FALSE(join->createGroupView);
    EXPECT_EQ(requests("addGroupInfo"), 0u);
}

}  // namespace
