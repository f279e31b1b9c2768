// Invitations, pull answers and what the phone plays, as the XMPP client
// announces them; answers read back from what the client hands its stream.
#include <gtest/gtest.h>

#include "foundation/ZVBase64.h"
#include "foundation/ZVTimeUtil.h"
#include "live/ZVLiveUtil.h"
#include "platform/core/Clock.h"
#include "platform/core/JsonUtil.h"
#include "platform/media/testing/FakeBackend.h"
#include "vod/ZVVodUtil.h"
#include "xmppui/testing/SwitchScreenTestFixture.h"

using core::Json;
using zvtest::Answer;
using zvtest::SwitchScreenTest;

namespace {

// Every answer to an invitation leaves the client as this packet type, so answers() can pick those
// out of whatever else was sent.
constexpr uint8_t kPushAnswer = 134;
constexpr uint8_t kPlayingAnswer = 135;
// A sender address is user@host, a slash, "4_", 32 characters, an underscore and the nickname in
// Base64. The space in "Bob Pad" is deliberate: prompts show the name without it, as
// "BobPad(bob)".
const std::string kTablet =
    "bob@example.test/4_" + std::string(32, 'b') + "_" + ZVBase64::encodeBase64String("Bob Pad");

// The programme name given here is what a live invitation's prompt quotes. The end time, 09:00,
// lies an hour after the fixture's 08:00.
ZVLiveInfoWithCurrentEpgPtr channel(const std::string& id = "ch1", const std::string& programme = "新闻联播") {
    auto c = std::make_shared<ZVLiveInfoWithCurrentEpg>();
    c->liveInfo->channelID = id;
    c->liveInfo->channelName = "CCTV-1";
    c->currentEpg->currentProgramName = programme;
    c->currentEpg->currentEndTime = "20260101090000";
    return c;
}

// The programme is "p1", the one the portal knows in SetUp. Its items there are "i1" and "i2", so
// itemId alone decides whether the look-up finds the item.
ZVVodItemPtr vodItem(const std::string& itemId) {
    auto v = std::make_shared<ZVVodItem>();
    v->programItemID = itemId;
    v->programID = "p1";
    v->titleName = "大片";
    v->movieAssetID = "a1";
    v->movieProviderID = "pr1";
    return v;
}

ZVEpgPtr epg(const std::string& name, const std::string& start, const std::string& end) {
    auto e = std::make_shared<ZVEpg>();
    e->programName = name;
    e->startTime = start;
    e->endTime = end;
    return e;
}

// The wall clock of the fixture starts at 2026-01-01 00:00:00 UTC, 08:00 in Shanghai.
std::string localStamp(double secondsFromNow) {
    // Gives the same 14-digit local form as the literal stamps. With the clock at 08:00,
    // localStamp(-600) is "20260101075000".
    return ZVTimeUtil::formatFullDateFromDate(core::nowWall() + secondsFromNow);
}

// Builds the payload as the client posts it: type 1 is live, 2 VOD, 3 catch-up and 5 time shift.
// An empty type gives an invitation with addresses and id but no type or content, which the
// handler must refuse.
core::UserInfo invitation(const std::string& type, const std::string& id = "inv1") {
    core::UserInfo info{{"from", kTablet}, {"to", std::string("alice@example.test/3_me_")}, {"id", id}};
    if (type.empty()) return info;
    info["type"] = type;
    // Catch-up and time shift need the channel as well as their own time, so all three types carry
    // it.
    if (type == "1" || type == "3" || type == "5") info["live"] = channel();
    if (type == "2") {
        info["vod"] = vodItem("i2");
        info["offsetTime"] = Json(120);
    }
    if (type == "3") {
        info["epg"] = epg("天气预报", "20260101063000", "20260101070000");
        // 06:40 falls inside the 06:30 to 07:00 programme set just above.
        info["absoluteTime"] = Json("20260101064000");
    }
    if (type == "5") info["absoluteTime"] = Json(localStamp(-600));
    return info;
}

// Drives the handler through posted notifications and button calls, then reads three results: the
// packets sent, the prompt on screen and the player screens opened.
class Invitations : public SwitchScreenTest {
protected:
    void SetUp() override {
        SwitchScreenTest::SetUp();
        // Both look-up singletons are reset before and after each test, so nothing they hold
        // carries over from one test to the next.
        ZVVodUtil::resetSharedSingleton();
        ZVLiveUtil::resetSharedSingleton();
        portal.answer("getProgramInfo",
                      Answer::ok({{"programinfos", Json::array({{{"programID", "p1"}, {"programName", "大片"}}})}}));
        portal.answer(
            "getProgramInfoItem",
            Answer::ok({{"programItems", Json::array({{{"programItemID", "i1"}}, {{"programItemID", "i2"}}})}}));
        // Called for its effect alone, ahead of the test body, because most tests post a
        // notification as their first step.
        coordinator();
    }
    void TearDown() override {
        SwitchScreenTest::TearDown();
        ZVVodUtil::resetSharedSingleton();
        ZVLiveUtil::resetSharedSingleton();
    }
    // A null pointer leaves the preference unset, which is a case of its own and not the same as
    // storing some text.
    void policy(const char* p) {
        if (p) ZVPreferenceUtil::setGlobalKey("xmpp_auto_pushScreen_settings", std::string(p));
    }
    // The answers sent to invitations: "result/message" per answer.
    std::vector<std::string> answers() const {
        std::vector<std::string> out;
        for (const auto& p : sentPackets()) {
            if (p.packetType != kPushAnswer) continue;
            const Json& params = p.body["parameters"];
            // An acceptance with no message reads "1/", a refusal "0/3", and an invitation without
            // content "0/4".
            out.push_back(core::json::stringValue(params["result"]) + "/" + core::json::stringValue(params["message"]));
        }
        return out;
    }
    // Reads the alert's text whether or not it is visible, so tests that care about visibility
    // check promptUp() too. Without an alert it is empty.
    std::string promptText() const {
        auto a = coordinator_().alertView();
        return a && a->labMessage ? a->labMessage->text() : "";
    }
    ZVXmppSingletonMessageHandler& coordinator_() const { return ZVXmppSingletonMessageHandler::sharedSingleton(); }
    bool promptUp() const {
        auto b = coordinator_().blurAlertView();
        return b && b->isVisible();
    }
    // Lets the VOD look-up run and its answer reach the main queue.
    void settleLookups() {
        // A look-up ends in one of two ways, a player opened or an error notice, and either stops
        // the wait. If one is already there the wait ends at once; if neither comes, it gives up
        // at the limit of 5.
        core::RunLoop::main().runUntil(
            [&] { return !screens.player.empty() || hudKind() == ZVProgressHud::Kind::Error; }, 5);
        driver.advance(0);
    }
    // Lists the player calls in order. Live and time shift both read "live"; only the seconds
    // recorded with the call tell them apart.
    std::vector<std::string> plays() const {
        std::vector<std::string> out;
        for (const auto& e : screens.player) out.push_back(e.call);
        return out;
    }
};

// One row of the policy table. The two "AtOnce" lists hold what must have happened before any
// button is pressed, so both are empty for a row that prompts.
struct PolicyCase {
    const char* name;
    const char* policy;  // nullptr: none stored
    const char* type;    // "" : no content found
    bool prompts;
    std::vector<std::string> answersAtOnce;
    std::vector<std::string> playsAtOnce;
};

class PolicyTable : public Invitations, public ::testing::WithParamInterface<PolicyCase> {};

// Runs each row in two stages: first what the invitation does by itself, then, only if it
// prompted, what confirming adds.
TEST_P(PolicyTable, PolicyAndContentDecidePromptAnswerAndPlay) {
    const auto& c = GetParam();
    policy(c.policy);
    post("noti_get_xmpp_push_screen", invitation(c.type));
    // Only a VOD row that plays without asking has a look-up under way here. An ignored or
    // prompted one would have nothing to wait for and would run to the limit.
    if (std::string(c.type) == "2" && !c.playsAtOnce.empty()) settleLookups();
    EXPECT_EQ(promptUp(), c.prompts);
    EXPECT_EQ(answers(), c.answersAtOnce);
    EXPECT_EQ(plays(), c.playsAtOnce);
    if (!c.prompts) return;
    // Confirming answers at once and plays once the prompt has gone.
    coordinator().onHitConfirmBtn();
    EXPECT_EQ(answers(), std::vector<std::string>{"1/"});
    // The answer goes out on the tap, but the player waits for the prompt to finish hiding, which
    // the 0.3 step below covers.
    EXPECT_TRUE(plays().empty());
    driver.advance(0.3);
    // For VOD the look-up starts only after the hide, so it needs its own wait before the play can
    // be counted.
    if (std::string(c.type) == "2") settleLookups();
    EXPECT_EQ(plays().size(), 1u);
    EXPECT_FALSE(promptUp());
}

const std::vector<std::string> kNone;
// "直接播放" plays and answers "1/", "忽略" refuses with "0/3", and an unset policy, "提示" or unknown
// text such as "whatever" prompts. Missing content overrides them all with "0/4".
INSTANTIATE_TEST_SUITE_P(Cases, PolicyTable,
                         ::testing::Values(PolicyCase{"UnsetLive", nullptr, "1", true, kNone, kNone},
                                           PolicyCase{"AskVod", "提示", "2", true, kNone, kNone},
                                           PolicyCase{"OtherTextCatchUp", "whatever", "3", true, kNone, kNone},
                                           PolicyCase{"AskTimeShift", "提示", "5", true, kNone, kNone},
                                           PolicyCase{"PlayLive", "直接播放", "1", false, {"1/"}, {"live"}},
                                           PolicyCase{"PlayVod", "直接播放", "2", false, {"1/"}, {"vod"}},
                                           PolicyCase{"PlayCatchUp", "直接播放", "3", false, {"1/"}, {"playback"}},
                                           PolicyCase{"PlayTimeShift", "直接播放", "5", false, {"1/"}, {"live"}},
                                           PolicyCase{"IgnoreLive", "忽略", "1", false, {"0/3"}, kNone},
                                           PolicyCase{"IgnoreVod", "忽略", "2", false, {"0/3"}, kNone},
                                           // No content: never prompted or played, whatever the policy.
                                           PolicyCase{"NoContentUnset", nullptr, "", false, {"0/4"}, kNone},
                                           PolicyCase{"NoContentPlay", "直接播放", "", false, {"0/4"}, kNone},
                                           PolicyCase{"NoContentIgnore", "忽略", "", false, {"0/4"}, kNone}),
                         [](const auto& info) { return std::string(info.param.name); });

// The name is the decoded nickname without spaces, followed by the user part of the address in
// brackets. The programme is the channel's current one.
TEST_F(Invitations, ThePromptNamesSenderAndProgramme) {
    post("noti_get_xmpp_push_screen", invitation("1"));
    EXPECT_EQ(promptText(), "BobPad(bob)邀请您共同观看新闻联播，是否跳转?");
    EXPECT_EQ(coordinator().alertView()->labTitle->text(), "提示");
    driver.writePng(zvtest::pngPath("switch-invitation-prompt.png"));
}

// A usable nickname is stripped of spaces, cut to 32 characters and followed by the user name in
// brackets. Any other falls back to the user name alone, and an empty address gives an empty name.
TEST_F(Invitations, SenderNames) {
    auto from = [](const std::string& nickname) {
        return "bob@example.test/4_" + std::string(32, 'b') + "_" + ZVBase64::encodeBase64String(nickname);
    };
    // The fallback rows cover a control character (\x07), the two-byte control character U+0085,
    // bytes that are not valid UTF-8, an empty nickname, text that is not Base64 and an address
    // with no resource part. The U+0085 literal is split because "b" is a hex digit and would
    // otherwise join the escape.
    struct Case {
        std::string from, name;
    } cases[] = {
        {from("Bob"), "Bob(bob)"},
        {from("B o b"), "Bob(bob)"},
        {from("小明的平板"), "小明的平板(bob)"},
        {from("evil\x07name"), "bob"},
        {from("a\xc2\x85"
              "b"),
         "bob"},
        {from(std::string(40, 'x')), std::string(32, 'x') + "(bob)"},
        {from(std::string(40, '\xe4')), "bob"},
        {"bob@example.test/4_" + std::string(32, 'b') + "_", "bob"},
        {"bob@example.test/4_" + std::string(32, 'b') + "_!!notbase64", "bob"},
        {"bob@example.test", "bob"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ZVXmppSingletonMessageHandler::senderNameForPrompt(c.from), c.name) << c.from;
}

TEST_F(Invitations, CancelAnswersRefusedAndPlaysNothing) {
    post("noti_get_xmpp_push_screen", invitation("1"));
    coordinator().onHitCancelBtn();
    // Goes well past the hide, so a play that was merely delayed would show up in the check below.
    driver.advance(1);
    EXPECT_EQ(answers(), std::vector<std::string>{"0/3"});
    EXPECT_TRUE(plays().empty());
    EXPECT_FALSE(promptUp());
}

// The first invitation is refused when the second arrives, and the handler then acts on the second
// alone. The two have different types so that the player call shows which one was confirmed.
TEST_F(Invitations, ASecondInvitationDisplacesTheFirstWhichHearsSo) {
    post("noti_get_xmpp_push_screen", invitation("1", "first"));
    auto second = invitation("3", "second");
    post("noti_get_xmpp_push_screen", second);
    // One answer only: the first has been refused while the second still waits for the user.
    EXPECT_EQ(answers(), std::vector<std::string>{"0/3"});
    EXPECT_EQ(sentPackets().back().to, kTablet);
    // The second prompt is checked only after the first has had time to hide.
    driver.advance(0.3);
    ASSERT_TRUE(promptUp());
    EXPECT_EQ(promptText(), "BobPad(bob)邀请您共同观看天气预报，是否跳转?");
    coordinator().onHitConfirmBtn();
    driver.advance(0.3);
    // "playback" belongs to the second, catch-up invitation; the first would have given "live".
    EXPECT_EQ(plays(), std::vector<std::string>{"playback"});
}

TEST_F(Invitations, AnotherOverlayUpRefusesTheInvitation) {
    // This overlay is not the handler's own prompt. Unlike an earlier invitation it is not
    // displaced: the newcomer is refused instead.
    auto other = ZVBlurModalView::initWithKeyWindow(ui::create<ui::View>(ui::Rect(0, 0, 50, 50)));
    other->show();
    post("noti_get_xmpp_push_screen", invitation("1"));
    EXPECT_FALSE(promptUp());
    EXPECT_EQ(answers(), std::vector<std::string>{"0/3"});
}

TEST_F(Invitations, ATapOutsideThePromptCountsAsCancel) {
    post("noti_get_xmpp_push_screen", invitation("1"));
    ASSERT_TRUE(promptUp());
    // Hides the overlay directly, as an outside tap does, without going through onHitCancelBtn().
    // The sender must still get exactly one refusal.
    coordinator().blurAlertView()->hide();
    driver.advance(1);
    EXPECT_EQ(answers(), std::vector<std::string>{"0/3"});
    EXPECT_TRUE(plays().empty());
}

// An invitation during the confirmed prompt's hide does not change what plays.
TEST_F(Invitations, TheConfirmedInvitationPlaysEvenIfAnotherArrivesDuringTheHide) {
    post("noti_get_xmpp_push_screen", invitation("3", "confirmed"));
    coordinator().onHitConfirmBtn();
    // 0.1 is still within the hide, so the confirmed invitation has not started playing when the
    // next one arrives.
    driver.advance(0.1);
    post("noti_get_xmpp_push_screen", invitation("1", "later"));
    driver.advance(0.3);
    ASSERT_FALSE(screens.player.empty());
    EXPECT_EQ(screens.player[0].call, "playback");
    // The programme is checked as well as the call, since the later invitation must not replace
    // the content captured at confirmation.
    EXPECT_EQ(screens.player[0].epg->programName, "天气预报");
    // The later one is prompted on its own.
    EXPECT_TRUE(promptUp());
    // The later invitation is still on screen and so unanswered; the single answer belongs to the
    // confirmed one.
    EXPECT_EQ(answers(), std::vector<std::string>{"1/"});
}

TEST_F(Invitations, TheTimeShiftTitleComesFromTodaysGuideForItsOwnPromptOnly) {
    // Holding background work keeps the guide fetch pending, so the prompt can be read both before
    // and after its result arrives.
    core::dispatch::setHoldGlobalWork(true);
    auto at = localStamp(-600);  // 07:50 local
    // The shared time is 07:50, inside the first programme (07:00 to 08:00) and before the second,
    // so the title must become "早间新闻".
    portal.answer(
        "getEPGInfoList",
        Answer::ok(
            {{"epgs",
              Json::array(
                  {{{"programName", "早间新闻"}, {"startTime", "20260101070000"}, {"endTime", "20260101080000"}},
                   {{"programName", "朝闻天下"}, {"startTime", "20260101080000"}, {"endTime", "20260101090000"}}})}}));
    post("noti_get_xmpp_push_screen", invitation("5"));
    // The prompt does not wait for the guide: it appears at once with the generic word "节目".
    EXPECT_EQ(promptText(), "BobPad(bob)邀请您共同观看节目，是否跳转?");
    core::dispatch::runHeldGlobalWork();
    // The fetched title reaches the prompt through the main queue, so that has to be drained
    // before the text is read again.
    core::RunLoop::main().runUntilIdle();
    EXPECT_EQ(promptText(), "BobPad(bob)邀请您共同观看(早间新闻)，是否跳转?");
    (void)at;

    // No programme holds the time: the generic name.
    coordinator().onHitCancelBtn();
    driver.advance(1);
    // With an empty guide the fetch still completes, and the text changes from the first
    // placeholder to "时移节目".
    portal.answer("getEPGInfoList", Answer::ok({{"epgs", Json::array()}}));
    post("noti_get_xmpp_push_screen", invitation("5", "two"));
    core::dispatch::runHeldGlobalWork();
    core::RunLoop::main().runUntilIdle();
    EXPECT_EQ(promptText(), "BobPad(bob)邀请您共同观看(时移节目)，是否跳转?");

    // A fetch that returns after its prompt was replaced changes nothing.
    coordinator().onHitCancelBtn();
    driver.advance(1);
    post("noti_get_xmpp_push_screen", invitation("5", "stale"));
    // Displaces the time-shift prompt while its fetch is still held. The fetch is released only
    // once the live prompt is up, so a late title would overwrite the wrong text.
    post("noti_get_xmpp_push_screen", invitation("1", "fresh"));
    driver.advance(0.3);
    core::dispatch::runHeldGlobalWork();
    core::RunLoop::main().runUntilIdle();
    EXPECT_EQ(promptText(), "BobPad(bob)邀请您共同观看新闻联播，是否跳转?");
}

// The start position is the shared time minus now, capped at 0. A stamp 600 seconds ago gives
// -600; one 300 seconds ahead gives 0.
TEST_F(Invitations, TimeShiftOffsetsAreSecondsBackAndTheFutureIsTheLiveEdge) {
    policy("直接播放");
    auto past = invitation("5");
    post("noti_get_xmpp_push_screen", past);
    auto future = invitation("5", "f");
    future["absoluteTime"] = Json(localStamp(300));
    post("noti_get_xmpp_push_screen", future);
    ASSERT_EQ(screens.player.size(), 2u);
    EXPECT_DOUBLE_EQ(screens.player[0].seconds, -600);
    EXPECT_DOUBLE_EQ(screens.player[1].seconds, 0);
}

// The look-up asks for the items of "p1" and gets "i1" and "i2", so "missing" matches neither and
// the progress notice turns into an error.
TEST_F(Invitations, AVodItemNotAmongItsProgrammesItemsIsNotPlayed) {
    policy("直接播放");
    auto info = invitation("2");
    info["vod"] = vodItem("missing");
    post("noti_get_xmpp_push_screen", info);
    EXPECT_EQ(hudKind(), ZVProgressHud::Kind::Progress);
    EXPECT_EQ(hudStatus(), "正在获取节目信息");
    settleLookups();
    EXPECT_EQ(hudStatus(), "暂不支持此节目切屏");
    EXPECT_TRUE(plays().empty());
    // K4: the answer was already "played".
    EXPECT_EQ(answers(), std::vector<std::string>{"1/"});
}

// The position is an index into the programme's items: "i2" is second of two, so the offset is 1.
// The 120 seconds come from the invitation's offsetTime.
TEST_F(Invitations, AVodInvitationOpensThePlayerAtTheItemAndTime) {
    policy("直接播放");
    post("noti_get_xmpp_push_screen", invitation("2"));
    settleLookups();
    ASSERT_EQ(screens.player.size(), 1u);
    const auto& e = screens.player[0];
    EXPECT_EQ(e.offset, 1);
    EXPECT_DOUBLE_EQ(e.seconds, 120);
    ASSERT_EQ(e.items.size(), 2u);
    ASSERT_TRUE(e.info);
    EXPECT_EQ(e.info->programID, "p1");
    // Plays from an invitation name no presenting controller, whereas those from a box's answer
    // pass the navigation controller.
    EXPECT_FALSE(e.presenting);
    // Presented from the top controller.
    driver.advance(1);
    // Either home or the navigation controller may report the presented screen, so both are tried.
    EXPECT_EQ(home->presentedViewController() ? home->presentedViewController() : nav->presentedViewController(),
              e.screen);
}

// ---- another device's answer to the phone's pull ---------------------------------------

struct PullAnswerCase {
    const char* name;
    core::UserInfo info;
    const char* notice;
    std::vector<std::string> plays;
};

class PullAnswers : public Invitations, public ::testing::WithParamInterface<PullAnswerCase> {};

// None of the rows is VOD, so the plays can be read straight after the post without waiting for a
// look-up.
TEST_P(PullAnswers, RefusalsAreToldAndContentPlays) {
    const auto& c = GetParam();
    post("noti_xmpp_pull_screen_resp", c.info);
    if (*c.notice) {
        EXPECT_EQ(hudKind(), ZVProgressHud::Kind::Error);
        EXPECT_EQ(hudStatus(), c.notice);
    } else {
        EXPECT_NE(hudKind(), ZVProgressHud::Kind::Error);
    }
    EXPECT_EQ(plays(), c.plays);
}

// Takes the payload by value, so an invitation becomes a pull answer without changing the caller's
// copy.
core::UserInfo withResult(core::UserInfo info, const char* result) {
    info["result"] = std::string(result);
    return info;
}

// On "NO" the message picks the notice: "2" for not shared, "1" for nothing playing, and none at
// all if it is absent. "YES" with type "11" means the other user is watching nothing, which is an
// error notice and no play.
INSTANTIATE_TEST_SUITE_P(
    Cases, PullAnswers,
    ::testing::Values(
        PullAnswerCase{
            "NotShared", {{"result", std::string("NO")}, {"message", Json("2")}}, "当前用户设置播放节目不分享", {}},
        PullAnswerCase{
            "NothingPlays", {{"result", std::string("NO")}, {"message", Json("1")}}, "当前用户未播放内容", {}},
        PullAnswerCase{"RefusedWithoutMessage", {{"result", std::string("NO")}}, "", {}},
        PullAnswerCase{"Live", withResult(invitation("1"), "YES"), "", {"live"}},
        PullAnswerCase{"CatchUp", withResult(invitation("3"), "YES"), "", {"playback"}},
        PullAnswerCase{"TimeShift", withResult(invitation("5"), "YES"), "", {"live"}},
        PullAnswerCase{"WatchesNothing",
                       {{"result", std::string("YES")}, {"type", std::string("11")}},
                       "用户当前未观看任何节目",
                       {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The look-up fails just as it does for an invitation, but the notice speaks of pulling (拉屏) and
// not of switching (切屏).
TEST_F(Invitations, AVodPullAnswerNotAmongTheItemsSaysSo) {
    auto info = withResult(invitation("2"), "YES");
    info["vod"] = vodItem("missing");
    post("noti_xmpp_pull_screen_resp", info);
    settleLookups();
    EXPECT_EQ(hudStatus(), "暂不支持此节目拉屏");
    EXPECT_TRUE(plays().empty());
}

TEST_F(Invitations, PlayingClosesThePickerOverlay) {
    pairBox();
    post("notice_show_switch_device_list", {{"commandType", std::string("pull")}});
    // Proves the picker was really open; otherwise the last check would pass without anything
    // having been closed.
    ASSERT_TRUE(coordinator().blurXmppGroupAndFriendsView());
    post("noti_xmpp_pull_screen_resp", withResult(invitation("1"), "YES"));
    EXPECT_FALSE(coordinator().blurXmppGroupAndFriendsView());
}

// ---- a box's answer to a pull -------------------------------------------------------

struct BoxAnswerCase {
    const char* name;
    core::UserInfo info;
    ZVProgressHud::Kind kind;
    const char* notice;
    std::vector<std::string> plays;
};

class BoxAnswers : public Invitations, public ::testing::WithParamInterface<BoxAnswerCase> {};

TEST_P(BoxAnswers, ResultAndTypeDecideNoticeAndScreen) {
    const auto& c = GetParam();
    coordinator().didGetUdpPullScreenResponse(core::Notification{"noti_pull_screen_resp", {}, c.info});
    // A VOD answer without content already shows its error, so this wait ends at once; one with
    // content waits for the player.
    if (core::infoGet<std::string>(c.info, "type") && *core::infoGet<std::string>(c.info, "type") == "2")
        settleLookups();
    EXPECT_EQ(hudKind(), c.kind);
    EXPECT_EQ(hudStatus(), c.notice);
    EXPECT_EQ(plays(), c.plays);
    for (const auto& e : screens.player) EXPECT_EQ(e.presenting, nav);
}

// With content false only the result and type are set, which gives a "YES" that has nothing to
// play.
core::UserInfo boxAnswer(const std::string& type, bool content = true) {
    core::UserInfo info = content ? invitation(type) : core::UserInfo{};
    info["result"] = std::string("YES");
    info["type"] = type;
    return info;
}

// A result other than "YES" gets its own notice, and an unknown one is ignored without any. A
// "YES" needs both a known type and its content; type "9" fails as "拉屏失败", while missing content
// has a different text.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoxAnswers,
    ::testing::Values(
        BoxAnswerCase{
            "Refused", {{"result", std::string("NO")}}, ZVProgressHud::Kind::Error, "该节目在移动终端暂时无法播放", {}},
        BoxAnswerCase{"TimedOut", {{"result", std::string("TIMEOUT")}}, ZVProgressHud::Kind::Error, "拉屏超时", {}},
        BoxAnswerCase{
            "NoPlay", {{"result", std::string("NOPLAY")}}, ZVProgressHud::Kind::Error, "机顶盒无播放内容", {}},
        BoxAnswerCase{"Other", {{"result", std::string("MAYBE")}}, ZVProgressHud::Kind::None, "", {}},
        BoxAnswerCase{"Live", boxAnswer("1"), ZVProgressHud::Kind::Success, "拉屏成功", {"live"}},
        BoxAnswerCase{"LiveWithoutContent",
                      boxAnswer("1", false),
                      ZVProgressHud::Kind::Error,
                      "该节目在移动终端暂时无法播放",
                      {}},
        BoxAnswerCase{"Vod", boxAnswer("2"), ZVProgressHud::Kind::Success, "拉屏成功", {"vod"}},
        BoxAnswerCase{
            "VodWithoutContent", boxAnswer("2", false), ZVProgressHud::Kind::Error, "该节目在移动终端暂时无法播放", {}},
        BoxAnswerCase{"CatchUp", boxAnswer("3"), ZVProgressHud::Kind::Success, "拉屏成功", {"playback"}},
        BoxAnswerCase{"CatchUpWithoutContent",
                      boxAnswer("3", false),
                      ZVProgressHud::Kind::Error,
                      "该节目在移动终端暂时无法播放",
                      {}},
        BoxAnswerCase{"TimeShift", boxAnswer("5"), ZVProgressHud::Kind::Success, "拉屏成功", {"live"}},
        BoxAnswerCase{"UnknownType", boxAnswer("9", false), ZVProgressHud::Kind::Error, "拉屏失败", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// For a box's answer an unmatched item falls back to index 0. An invitation or another device's
// answer with the same item plays nothing.
TEST_F(Invitations, ABoxVodAnswerForAMissingItemPlaysTheFirst) {
    auto info = boxAnswer("2");
    info["vod"] = vodItem("missing");
    coordinator().didGetUdpPullScreenResponse(core::Notification{"noti_pull_screen_resp", {}, info});
    settleLookups();
    ASSERT_EQ(screens.player.size(), 1u);
    EXPECT_EQ(screens.player[0].offset, 0);
}

// The same cap as for invitations: a stamp 900 seconds ahead starts at 0.
TEST_F(Invitations, ABoxTimeShiftInTheFutureStartsAtTheLiveEdge) {
    auto info = boxAnswer("5");
    info["absoluteTime"] = Json(localStamp(900));
    coordinator().didGetUdpPullScreenResponse(core::Notification{"noti_pull_screen_resp", {}, info});
    ASSERT_EQ(screens.player.size(), 1u);
    EXPECT_DOUBLE_EQ(screens.player[0].seconds, 0);
}

}  // namespace
