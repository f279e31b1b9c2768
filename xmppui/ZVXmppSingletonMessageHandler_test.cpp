// The coordinator's picker and routing against the fake box and the XMPP
// client's send side.
#include <gtest/gtest.h>

#include "mediapush/ZVLocalMediaUtil.h"
#include "shell/ZVUIWindow.h"
#include "xmppui/testing/SwitchScreenTestFixture.h"

using core::Json;
using zvtest::SwitchScreenTest;

namespace {

// The packet types the fake box is asked about below: a discovery goes out when no box is known, a
// pull when an address was found.
constexpr int kDiscoveryType = 1;
constexpr int kPullType = 7;

using Coordinator = SwitchScreenTest;

// The names are spelled out instead of taken from the header's constants, so a constant whose text
// changes fails here.
TEST_F(Coordinator, RegistersItsThirteenObserversOnceAtCreation) {
    const char* names[] = {"notice_show_switch_device_list",
                           "notice_show_udp_matched_boxs_and_devices_view",
                           "notice_show_xmpp_group_friends_view",
                           "notice_show_xmpp_and_all_udp_devices_view",
                           "notice_udp_switch_screen",
                           "notice_xmpp_switch_screen",
                           "noti_udp_vod_detail_push_screen",
                           "noti_udp_push_picture",
                           "noti_udp_push_video",
                           "noti_play_video_current_device",
                           "noti_get_xmpp_push_screen",
                           "noti_get_xmpp_pull_screen",
                           "noti_xmpp_pull_screen_resp"};
    auto& center = core::NotificationCenter::defaultCenter();
    EXPECT_FALSE(ZVXmppSingletonMessageHandler::exists());
    coordinator();
    // The second call has to hand back the existing object. If it registered again, the counts
    // below would read 2 and one notification would be handled twice.
    coordinator();
    for (const char* name : names) EXPECT_EQ(center.observerCount(name), 1u) << name;
    // Dropping the coordinator must take its observers along. Left behind, they would add to the
    // counts of a later test in the same process, since the notification center is shared.
    ZVXmppSingletonMessageHandler::resetForTests();
    for (const char* name : names) EXPECT_EQ(center.observerCount(name), 0u) << name;
}

// Each of the four opening names opens the picker.
TEST_F(Coordinator, EveryOpeningNameOpensThePicker) {
    // With neither a box nor a device online the request ends in an error instead of a picker, as
    // the NoBoxNoDevice row below shows, so a box is paired first.
    pairBox();
    coordinator();
    const char* names[] = {"notice_show_switch_device_list", "notice_show_udp_matched_boxs_and_devices_view",
                           "notice_show_xmpp_group_friends_view", "notice_show_xmpp_and_all_udp_devices_view"};
    for (const char* name : names) {
        post(name, {{"commandType", std::string("push")}});
        ASSERT_TRUE(coordinator().blur()) << name;
        EXPECT_TRUE(coordinator().blur()->isVisible()) << name;
        // The overlay has to be gone before the next name is posted, because a visible overlay
        // keeps a new picker from opening. Advancing the driver lets the hiding finish.
        coordinator().blur()->hide();
        driver.advance(1);
    }
    EXPECT_EQ(pickers.size(), 4u);
}

// One row of the table: the three flags set up what is known before the request, commandType is
// the request's text, and the fields from opens on are the expected outcome.
struct PickerCase {
    const char* name;
    bool paired;
    bool discovered;
    bool online;
    const char* commandType;
    bool opens;
    int64_t type;  // 0: none set
    bool showBox;
    const char* error;
};

class PickerTable : public SwitchScreenTest, public ::testing::WithParamInterface<PickerCase> {};

TEST_P(PickerTable, OpensForTheCommandWithOrWithoutTheBoxTab) {
    const auto& c = GetParam();
    if (c.paired) pairBox();
    if (c.discovered) ZVUdpUtil::sharedSingleton().setArrDeviceInfoList({std::make_shared<ZVMatchedDeviceInfo>()});
    if (c.online) setOnline(Json::array({{{"userName", "bob"}, {"resource", "4_x_"}}}));
    coordinator();
    // Empties the record after creation, so the noti_server_matched count below comes from this
    // one request.
    posted.clear();
    post("notice_show_switch_device_list", {{"commandType", std::string(c.commandType)}});

    const bool shown = coordinator().blur() && coordinator().blur()->isVisible();
    EXPECT_EQ(shown, c.opens);
    if (c.opens) {
        ASSERT_EQ(pickers.size(), 1u);
        EXPECT_EQ(pickers[0]->commandType, c.type);
        // Counting the setter's calls tells a type that was not set from one set to 0, which the
        // value alone cannot. Row ShowRemote expects no call, row PairedPull one call with 2.
        EXPECT_EQ(pickers[0]->commandTypeCalls, c.type ? 1 : 0);
        if (c.type) {
            EXPECT_EQ(pickers[0]->isNeedShowBox, c.showBox);
        }
        EXPECT_EQ(coordinator().blurXmppGroupAndFriendsView(), coordinator().blur());
    }
    if (*c.error) {
        EXPECT_EQ(hudKind(), ZVProgressHud::Kind::Error);
        EXPECT_EQ(hudStatus(), c.error);
    } else {
        EXPECT_NE(hudKind(), ZVProgressHud::Kind::Error);
    }
    // Without a box a discovery goes out and the match is announced, picker or not.
    const bool boxKnown = c.paired || c.discovered;
    EXPECT_EQ(named("noti_server_matched").size(), boxKnown ? 0u : 1u);
    if (!boxKnown) {
        EXPECT_TRUE(waitForBox(kDiscoveryType));
        EXPECT_TRUE(named("noti_server_matched")[0].userInfo.empty());
    }
}

// NoBoxNoDevice ends in the error notice. In NoBoxButADevice bob is online, so the picker opens
// with type 2 for the pull, but without the box tab. A paired or a merely discovered box brings
// the tab back, and a text with no type of its own, such as whatever, still opens the picker.
INSTANTIATE_TEST_SUITE_P(
    Cases, PickerTable,
    ::testing::Values(PickerCase{"NoBoxNoDevice", false, false, false, "push", false, 0, false, "请打开机顶盒"},
                      PickerCase{"NoBoxButADevice", false, false, true, "pull", true, 2, false, ""},
                      PickerCase{"PairedPush", true, false, false, "push", true, 1, true, ""},
                      PickerCase{"PairedPull", true, false, false, "pull", true, 2, true, ""},
                      PickerCase{"DiscoveredDeviceList", false, true, false, "showDeviceList", true, 4, true, ""},
                      PickerCase{"VodDetail", true, false, false, "vodDetailPush", true, 8, true, ""},
                      PickerCase{"Picture", true, false, false, "pushPicture", true, 16, true, ""},
                      PickerCase{"Video", true, false, false, "pushVideo", true, 32, true, ""},
                      PickerCase{"ChangeMatched", false, true, false, "changeMatchedIP", true, 128, true, ""},
                      PickerCase{"ShowRemote", true, false, false, "showRemote", true, 0, true, ""},
                      PickerCase{"OtherText", true, false, false, "whatever", true, 0, true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A discovered but unpaired box gets the picker with type 4 for the same command (row
// DiscoveredDeviceList); pairing is what takes the shortcut tested here. The loop runs the same
// steps on both idioms, and only the pushed screen and the box in use differ.
TEST_F(Coordinator, TheDeviceListWithAPairedBoxOpensTheRemoteScreenOnAPhoneOnly) {
    for (const char* idiom : {"phone", "pad"}) {
        SCOPED_TRACE(idiom);
        auto facts = core::device();
        facts.idiom = idiom;
        core::setDevice(facts);
        auto remote = ui::create<ui::ViewController>();
        // The phone round stores the address here and the pad round expects no box, so it is
        // cleared at the start of a round.
        ZVBoxInUse::resetForTests();
        screens.screens.remote = [remote] { return remote; };
        screens.install();
        // Takes the remote screen of the phone round off the stack, so the pad round starts from
        // home again.
        nav->popToRootViewControllerAnimated(false);
        pairBox();
        coordinator();
        posted.clear();
        core::UserInfo seen;
        auto token = core::NotificationCenter::defaultCenter().addObserver(
            this, "notice_udp_switch_screen", [&](const core::Notification& n) { seen = n.userInfo; });
        post("notice_show_switch_device_list", {{"commandType", std::string("showDeviceList")},
                                                {"viewController", std::shared_ptr<ui::ViewController>(home)}});
        // The callback writes to seen, a local of this round, so it must be unregistered before
        // the round ends. It is then also out of the way of the second post below.
        core::NotificationCenter::defaultCenter().removeObserver(token);

        // No picker: the request goes straight to the paired box.
        EXPECT_FALSE(coordinator().blur() && coordinator().blur()->isVisible());
        ASSERT_TRUE(core::infoGet<std::string>(seen, "deviceHostIp"));
        EXPECT_EQ(*core::infoGet<std::string>(seen, "deviceHostIp"), "127.0.0.1");
        EXPECT_EQ(hudKind(), ZVProgressHud::Kind::Success);
        EXPECT_EQ(hudStatus(), "遥控器默认与127.0.0.1配对");
        driver.advance(1);
        if (std::string(idiom) == "phone") {
            EXPECT_EQ(nav->topViewController(), remote);
            EXPECT_EQ(ZVBoxInUse::shared()->address(), std::optional<std::string>("127.0.0.1"));
            // Already on top: not pushed again.
            post("notice_udp_switch_screen", {{"commandType", std::string("showDeviceList")},
                                              {"deviceHostIp", std::string("127.0.0.1")},
                                              {"viewController", std::shared_ptr<ui::ViewController>(remote)}});
            driver.advance(1);
            EXPECT_EQ(nav->viewControllers().size(), 2u);
        } else {
            EXPECT_EQ(nav->topViewController(), home);
            EXPECT_FALSE(ZVBoxInUse::shared()->hasBox());
        }
        ZVXmppSingletonMessageHandler::resetForTests();
    }
}

class AnyOrientation : public ui::ViewController {
public:
    unsigned supportedInterfaceOrientations() const override { return ui::MaskAll; }
};

// Systems before 8.0 do not turn key-window content with the interface.
TEST_F(Coordinator, ThePickerTurnsWithTheStatusBarOnlyBeforeSystem8) {
    window->setRootViewController(ui::create<AnyOrientation>());
    // The angle is in radians and signed by side: on 7.1 landscape right gives a quarter turn,
    // M_PI / 2, and landscape left the opposite one, while on 8.0 landscape right gives 0.
    struct Case {
        const char* version;
        ui::Orientation orientation;
        double angle;
    } cases[] = {{"7.1", ui::Orientation::LandscapeRight, M_PI / 2},
                 {"7.1", ui::Orientation::LandscapeLeft, -M_PI / 2},
                 {"7.1", ui::Orientation::Portrait, 0},
                 {"8.0", ui::Orientation::LandscapeRight, 0}};
    pairBox();
    coordinator();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + std::to_string(static_cast<int>(c.orientation)));
        auto facts = core::device();
        facts.systemVersion = c.version;
        core::setDevice(facts);
        ui::Application::shared().setOrientation(c.orientation);
        post("notice_show_switch_device_list", {{"commandType", std::string("push")}});
        ASSERT_FALSE(pickers.empty());
        // back() is the picker of this case, since pickers keeps those of earlier cases. The
        // tolerance is there because the angle is read back from a transform.
        EXPECT_NEAR(pickers.back()->transform().rotationAngle(), c.angle, 1e-9);
        if (coordinator().blur()) coordinator().blur()->hide();
        driver.advance(1);
    }
}

TEST_F(Coordinator, TheRootControllerComesFromTheApplicationsNormalWindow) {
    // A plain window is not the application's: nothing.
    EXPECT_FALSE(ZVXmppSingletonMessageHandler::getCurrentRootViewController());
    auto appWindow = ui::create<ZVUIWindow>(ui::Application::shared().screenBounds());
    auto root = ui::create<ui::ViewController>();
    appWindow->setRootViewController(root);
    appWindow->makeKeyAndVisible();
    // The controller owning the window's first subview.
    EXPECT_EQ(ZVXmppSingletonMessageHandler::getCurrentRootViewController(), root);
    // Another key window in front: the application's window is still found.
    auto other = ui::create<ui::Window>();
    // The alert level puts this window in front and makeKeyAndVisible makes it key, so a lookup
    // that took only the key window would miss the root controller.
    other->setWindowLevel(ui::kWindowLevelAlert);
    other->makeKeyAndVisible();
    EXPECT_EQ(ZVXmppSingletonMessageHandler::getCurrentRootViewController(), root);
    // The top controller follows what is presented.
    appWindow->makeKeyAndVisible();
    auto modal = ui::create<ui::ViewController>();
    root->presentViewController(modal, false);
    EXPECT_EQ(ZVXmppSingletonMessageHandler::topViewController(), modal);
}

TEST_F(Coordinator, AnotherOverlayUpShowsNoPicker) {
    pairBox();
    // This overlay is not the coordinator's, yet it blocks the picker while it is visible. blur()
    // then stays null, because nothing is built, rather than built and hidden.
    auto other = ZVBlurModalView::initWithKeyWindow(ui::create<ui::View>(ui::Rect(0, 0, 100, 100)));
    other->show();
    post("notice_show_switch_device_list", {{"commandType", std::string("push")}});
    coordinator();
    post("notice_show_switch_device_list", {{"commandType", std::string("push")}});
    EXPECT_FALSE(coordinator().blur());
    EXPECT_FALSE(coordinator().blurXmppGroupAndFriendsView());
}

TEST_F(Coordinator, WithoutAPickerWiredNothingOpens) {
    screens.screens.switchScreenPicker = nullptr;
    screens.install();
    pairBox();
    coordinator();
    post("notice_show_switch_device_list", {{"commandType", std::string("push")}});
    EXPECT_FALSE(coordinator().blur() && coordinator().blur()->isVisible());
    EXPECT_FALSE(coordinator().groupAndFriendsView());
}

// ---- choices ------------------------------------------------------------------

struct PullCase {
    const char* name;
    bool paired;
    const char* remoteBox;
    // Empty leaves deviceHostIp out of the request, which is what makes the coordinator look
    // elsewhere for an address.
    const char* host;
    bool sent;
};

class PullRouting : public SwitchScreenTest, public ::testing::WithParamInterface<PullCase> {};

TEST_P(PullRouting, APullGoesToTheNamedBoxElseThePairedOneElseTheRemoteScreensOne) {
    const auto& c = GetParam();
    if (c.paired) pairBox();
    if (*c.remoteBox) ZVBoxInUse::shared()->setAddress(std::string(c.remoteBox));
    coordinator();
    core::UserInfo info{{"commandType", std::string("pull")}};
    if (*c.host) info["deviceHostIp"] = std::string(c.host);
    post("notice_udp_switch_screen", info);
    if (c.sent) {
        ASSERT_TRUE(waitForBox(kPullType));
        EXPECT_NE(hudKind(), ZVProgressHud::Kind::Error);
    } else {
        // Nothing to send to: a discovery instead, and the user is told.
        ASSERT_TRUE(waitForBox(kDiscoveryType));
        // Checked after the discovery has arrived, so a pull sent along with it would have had its
        // chance to show up.
        EXPECT_EQ(boxDatagrams(kPullType), 0u);
        EXPECT_EQ(hudStatus(), "请打开机顶盒");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PullRouting,
                         ::testing::Values(PullCase{"Named", false, "", "127.0.0.1", true},
                                           PullCase{"Paired", true, "", "", true},
                                           PullCase{"RemoteScreensBox", false, "127.0.0.1", "", true},
                                           PullCase{"NoBox", false, "", "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// With no engine set, player() is null and there is no content to push. Box and device are both
// available, so the silence comes from the missing player, not from a missing target.
TEST_F(Coordinator, APushWithoutAPlayerSendsNothingAndEveryChoiceClosesThePicker) {
    pairBox();
    setOnline(Json::array({{{"userName", "bob"}, {"resource", "4_x_"}}}));
    coordinator();
    for (const char* name : {"notice_udp_switch_screen", "notice_xmpp_switch_screen"}) {
        post("notice_show_switch_device_list", {{"commandType", std::string("push")}});
        ASSERT_TRUE(coordinator().blur() && coordinator().blur()->isVisible());
        post(name, {{"commandType", std::string("push")}, {"jid", std::string("bob@example.test/4_x_")}});
        driver.advance(1);
        EXPECT_FALSE(coordinator().blur()->isVisible()) << name;
    }
    // Gives a stray datagram half a second to arrive before the count is taken as zero.
    core::RunLoop::main().runFor(0.5);
    EXPECT_EQ(box.received().size(), 0u);
    EXPECT_TRUE(sentPackets().empty());
}

// Unlike a push, a pull needs no engine on this phone, so none is set here and the request still
// goes out.
TEST_F(Coordinator, AnXmppPullChoiceAsksThatDevice) {
    coordinator();
    post("notice_xmpp_switch_screen",
         {{"commandType", std::string("pull")}, {"jid", std::string("bob@example.test/4_x_")}});
    auto packets = sentPackets();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].to, "bob@example.test/4_x_");
    EXPECT_EQ(packets[0].packetType, 7);
    EXPECT_EQ(packets[0].body.value("command", 0), 2);
}

// The three steps share one coordinator and run without a paired box: the picture needs one and
// stops, the video is handed on inside the phone, and the unknown text does neither.
TEST_F(Coordinator, MediaPushes) {
    coordinator();
    // A picture without a paired box: discovery and the notice, nothing pushed.
    post("noti_udp_push_picture", {{"commandType", std::string("pushPicture")}, {"indexPushImage", 0LL}});
    EXPECT_TRUE(waitForBox(kDiscoveryType));
    EXPECT_EQ(hudStatus(), "请打开机顶盒");

    // A video on a phone goes to the phone's own video pusher with what came.
    std::vector<core::Notification> forwarded;
    // Listens where the coordinator hands a video on. It has to be registered before the post
    // below, whose forwarding is checked right after it with no wait for the run loop.
    core::NotificationCenter::defaultCenter().addObserver(this, "PushVideoForiPhone",
                                                          [&](const core::Notification& n) { forwarded.push_back(n); });
    post("noti_udp_push_video", {{"commandType", std::string("pushVideo")}, {"indexPushVideo", 3LL}});
    ASSERT_EQ(forwarded.size(), 1u);
    ASSERT_TRUE(core::infoGet<long long>(forwarded[0].userInfo, "indexPushVideo"));
    EXPECT_EQ(*core::infoGet<long long>(forwarded[0].userInfo, "indexPushVideo"), 3);

    // Any other text only closes the picker.
    post("noti_play_video_current_device", {{"commandType", std::string("other")}});
    EXPECT_EQ(forwarded.size(), 1u);
}

}  // namespace
