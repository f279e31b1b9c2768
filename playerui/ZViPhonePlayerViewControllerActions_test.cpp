// The EPG panel's actions, bookings, the two-finger swipes, the typed box
// address, the strip's drag, the messages and the rotation rules.
#include <gtest/gtest.h>

#include "boxlink/ZVUdpUtil.h"
#include "foundation/ZVTimeUtil.h"
#include "platform/core/Settings.h"
#include "platform/sdk/LocalNotifications.h"
#include "playerui/ZVPlayerEpgView.h"
#include "playerui/testing/ZViPhonePlayerViewControllerTestFixture.h"
#include "testing/FakeBox.h"

using namespace zvplayeruitest;
using Screen = ZViPhonePlayerViewController;
using zvtest::Answer;

// Adds what the tests below share: the main run loop's wall clock and a builder for programmes
// placed relative to it. Opening the screen, answering as the portal and serving media come from
// PlayerScreenTest.
class PlayerActionsTest : public PlayerScreenTest {
protected:
    // Takes the time from the run loop's own clock, so programme times are measured on the clock
    // that driver.advance is there to move.
    double now() const { return core::RunLoop::main().clock()->wall(); }
    // Start and end are wall-clock seconds. They go through ZVTimeUtil because ZVEpg holds its
    // times as text, so an offset such as now() + 3600 reaches the code under test the way a
    // portal time would.
    ZVEpgPtr programme(const std::string& id, double start, double end) {
        auto e = std::make_shared<ZVEpg>();
        e->programID = id;
        e->programName = "节目" + id;
        e->startTime = ZVTimeUtil::formatFullDateFromDate(start);
        e->endTime = ZVTimeUtil::formatFullDateFromDate(end);
        return e;
    }
};

// The slider's place is (window - time since the start) / window, held between 0 and 1. With a
// window of 7200 s, a start 1800 s ago gives 5400 / 7200 = 0.75.
TEST_F(PlayerActionsTest, TimeShiftToAProgrammePutsTheSliderAtItsShareOfTheWindow) {
    auto s = openLive();
    auto live = s->videoPlayer()->playerLiveController;
    auto slider = s->playBar()->progressViewTimeMove;
    struct Row {
        double startsAgo;
        float slider;
    };
    // The second row starts 9000 s ago, before the 7200 s window opens, and is held at 0. The
    // third starts 600 s in the future and is held at 1.
    for (Row r : {Row{1800, 0.75f}, Row{9000, 0.0f}, Row{-600, 1.0f}}) {
        SCOPED_TRACE(r.startsAgo);
        live->timeMoveTotal = 7200;
        slider->setValue(1);
        s->hitTimeMoveButtonInEpgPannel(programme("p", now() - r.startsAgo, now() - r.startsAgo + 3600));
        // The tolerance of 1e-3 is about 7 s of the 7200 s window, which leaves room for the time
        // being turned into text and back between the two readings of the clock.
        EXPECT_NEAR(slider->value(), r.slider, 1e-3);
    }
    // Without a window nothing moves.
    live->timeMoveTotal = 0;
    // Puts the slider back at the live edge, because the last row has moved it. With a total of 0
    // there is no share to work out, and the value must stay exactly 1.
    slider->setValue(1);
    s->hitTimeMoveButtonInEpgPannel(programme("p", now() - 1800, now() + 1800));
    EXPECT_EQ(slider->value(), 1);
}

TEST_F(PlayerActionsTest, TheLiveButtonReturnsToTheEdgeAndAtTheEdgeSendsNothing) {
    auto s = openLive();
    ASSERT_TRUE(waitForFrame());
    auto slider = s->playBar()->progressViewTimeMove;
    // Remembers how many rights requests opening the channel has cost, so the tap at the live edge
    // can be shown to add none.
    size_t rights = rightRequests();
    s->onHitPlayLivingButtonInEpgPannel(programme("p", now() - 60, now() + 60));
    // Runs the queued work before counting, or a request that was merely waiting its turn would go
    // unnoticed.
    pump();
    EXPECT_EQ(rightRequests(), rights);
    // Halfway back in the window stands for time-shifted viewing. The label gets a different text
    // first, so that finding the live edge text later proves the tap wrote it.
    slider->setValue(0.5);
    s->playBar()->totalTimeTimeMove->setText("01:00:00");
    s->onHitPlayLivingButtonInEpgPannel(programme("p", now() - 60, now() + 60));
    EXPECT_EQ(slider->value(), 1);
    // The slider's ends say so with the tap, before the live stream has loaded.
    EXPECT_EQ(s->playBar()->playTimeTimeMove->text(), Screen::kTimeShiftText);
    // No pump comes between the tap and these checks, so the slider and both labels have to change
    // inside the call itself.
    EXPECT_EQ(s->playBar()->totalTimeTimeMove->text(), Screen::kLiveEdgeText);
}

// The second argument tells whether the programme is booked already: false asks for a booking,
// true for a cancellation. Both the message and the list of scheduled notifications are checked,
// since a message alone would not show that a notification was made or removed.
TEST_F(PlayerActionsTest, BookingAndCancellingSayWhatTheBookingUtilityDid) {
    auto s = openLive();
    auto& notes = sdk::LocalNotifications::shared();
    auto later = programme("later", now() + 3600, now() + 7200);
    s->onHitLiveBookingButtonInEpgPannel(later, false);
    EXPECT_TRUE(driver.findText(Screen::kBookedText));
    EXPECT_EQ(notes.scheduled().size(), 1u);
    // Time moves on between the steps so that a message left from one step is not taken for the
    // answer to the next.
    driver.advance(1.5);
    s->onHitLiveBookingButtonInEpgPannel(later, true);
    EXPECT_TRUE(driver.findText(Screen::kCancelledText));
    EXPECT_TRUE(notes.scheduled().empty());
    driver.advance(1.5);
    // A programme that is already over cannot be booked.
    s->onHitLiveBookingButtonInEpgPannel(programme("past", now() - 7200, now() - 3600), false);
    EXPECT_TRUE(driver.findText(Screen::kBookingFailedText));
    // A refused booking must not also claim success, and the message of the first booking has to
    // be gone by now.
    EXPECT_FALSE(driver.findText(Screen::kBookedText));
    driver.advance(1.5);
    s->onHitLiveBookingButtonInEpgPannel(programme("never", now() + 3600, now() + 7200), true);
    // Cancelling something that was not booked may be reported either way. The test asks just that
    // the user gets one of the two answers.
    EXPECT_TRUE(driver.findText(Screen::kCancelFailedText) || driver.findText(Screen::kCancelledText));
}

// The portal's list C0, C1, C2 is treated as a ring, and the fixture's live channel starts at C1.
// Left steps forward and right steps back, with a wrap at both ends.
TEST_F(PlayerActionsTest, TwoFingerSwipesAskForTheDevicePickerAndStepTheChannelRing) {
    portal().answer(
        "getChannelInfoListCoke",
        Answer::ok({{"channelInfos",
                     core::Json::array({{{"channelID", "C0"}}, {{"channelID", "C1"}}, {{"channelID", "C2"}}})}}));
    auto s = openLive();
    s->setTwoFingerSwipe();
    s->setTwoFingerSwipe_LR();
    std::vector<std::string> commands;
    // The observer writes into the local vector by reference, so it has to be removed before this
    // test returns; otherwise a later notice would write into a dead object.
    core::NotificationCenter::defaultCenter().addObserver(
        this, Screen::kNoticeShowSwitchDeviceList, [&](const core::Notification& n) {
            auto* c = core::infoGet<std::string>(n.userInfo, "commandType");
            // A notice without a command type is recorded as "?", which makes the comparison fail
            // visibly instead of following a null pointer.
            commands.push_back(c ? *c : "?");
        });
    // Up stands for push and down for pull. The order of the two swipes matters, as the recorded
    // commands are compared as a sequence.
    driver.swipe(s->controlPannel(), ui::SwipeUp, 2);
    driver.swipe(s->controlPannel(), ui::SwipeDown, 2);
    EXPECT_EQ(commands, (std::vector<std::string>{"push", "pull"}));
    core::NotificationCenter::defaultCenter().removeObserver(this);
    auto playing = [&] {
        return s->videoPlayer()->playerLiveController->curLiveInfoWithCurEpg->liveInfo->channelID.value_or("");
    };
    driver.swipe(s->controlPannel(), ui::SwipeLeft, 2);
    EXPECT_EQ(playing(), "C2");
    // Around the ring both ways.
    auto left = s->twoFingerSwipe(ui::SwipeLeft), right = s->twoFingerSwipe(ui::SwipeRight);
    // Continues from C2: left wraps to C0, right wraps back to C2, and right again gives C1. The
    // handlers are called directly here, with the recognizers the screen itself created.
    for (auto [g, want] : {std::pair{left, "C0"}, std::pair{right, "C2"}, std::pair{right, "C1"}}) {
        int mode = s->videoPlayer()->playerLiveController->scalingMode();
        g == left ? s->twoFingerSwipeLeftAction(*g) : s->twoFingerSwipeRightAction(*g);
        EXPECT_EQ(playing(), want);
        // Changing the channel must keep the picture's scaling mode, so it is read before the step
        // and compared after it.
        EXPECT_EQ(s->videoPlayer()->playerLiveController->scalingMode(), mode);
    }
    s->removeSwipeGesture();
    // The two recognizers left are the panel's other gestures; the swipes added above have to be
    // gone.
    EXPECT_TRUE(s->controlPannel()->gestureRecognizers().size() == 2u);
}

// The parser takes four numeric parts of at most 255, one colon and a port from 1 to 65535, with
// nothing left over. Host names, three-part addresses, a second colon and an empty port are
// refused.
TEST_F(PlayerActionsTest, TheTypedBoxAddressIsStoredOnlyWhenItIsAnIpv4AddressAndAPort) {
    struct Row {
        const char* text;
        bool stored;
        // Read just for rows that parse, so the 0 in the refused rows is a filler.
        uint16_t port;
    };
    // The port's range has to be checked before it is narrowed to 16 bits: 65536 would wrap to 0,
    // and 70000 to 70000 - 65536 = 4464, which looks like a usable port.
    for (Row r :
         {Row{"192.168.1.20:6666", true, 6666}, Row{"192.168.1.20:1", true, 1}, Row{"192.168.1.20:65535", true, 65535},
          Row{"192.168.1.20:0", false, 0}, Row{"192.168.1.20:65536", false, 0}, Row{"192.168.1.20:70000", false, 0},
          Row{"192.168.1.20:66:66", false, 0}, Row{"box.local:6666", false, 0}, Row{"192.168.1:6666", false, 0},
          Row{"192.168.1.256:6666", false, 0}, Row{"6666", false, 0}, Row{"192.168.1.20:", false, 0},
          Row{"192.168.1.20:6x", false, 0}}) {
        SCOPED_TRACE(r.text);
        auto parsed = Screen::parseBoxAddress(r.text);
        EXPECT_EQ(parsed.has_value(), r.stored);
        if (parsed) {
            EXPECT_EQ(parsed->second, r.port);
        }
    }
    // Through the dialog: a refused text stores nothing and says so.
    core::Preferences::shared().setBool("KeyUdpBackDoorSwitch", true);
    auto s = openLive();
    // With the switch on, the push button opens the dialog for a typed address, which is then told
    // apart by its tag.
    s->onHitPushScreenButton(nullptr);
    auto alert = std::dynamic_pointer_cast<ui::AlertView>(driver.findClass("AlertView"));
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->tag(), Screen::kPushAddressAlertTag);
    alert->textFieldAtIndex(0)->setText("10.0.0.9:70000");
    ASSERT_TRUE(driver.tapText("确定"));
    EXPECT_TRUE(driver.findText(Screen::kBoxAddressRefusedText));
    // The preferences are shared by the whole process, so the switch is turned off again for the
    // tests that follow.
    core::Preferences::shared().setBool("KeyUdpBackDoorSwitch", false);
}

// Both buttons open the same kind of dialog, so the screen has to remember which one asked. A real
// peer on the loopback address shows which command went out after the address was confirmed.
TEST_F(PlayerActionsTest, ATypedBoxAddressGetsThePushOrThePullOfTheDialogThatAskedForIt) {
    testing_peers::FakeBox box;
    // Port 0 lets the system choose a free port, so the number is read back from the box and typed
    // into the dialog rather than fixed here.
    ASSERT_TRUE(box.start("127.0.0.1", 0));
    core::settings::set(ZVUdpUtil::kBoxPortSetting, box.port());
    core::settings::set(ZVUdpUtil::kListenPortSetting, 0);
    // The singleton is dropped after the settings are written, so that the next one is created
    // with these ports in place.
    ZVUdpUtil::resetSharedSingleton();
    portal().answer("getConfig",
                    Answer::ok({{"2", "http://app/live"}, {"4", portal().address() + "auth"}, {"42", 60}}));
    core::Preferences::shared().setBool("KeyUdpBackDoorSwitch", true);
    auto s = openLive();
    ASSERT_TRUE(waitForFrame());
    struct Row {
        void (Screen::*button)(ui::Control*);
        int type;  // the box command that arrives
    };
    for (Row r : {Row{&Screen::onHitPushScreenButton, 6}, Row{&Screen::onHitPullScreenButton, 7}}) {
        SCOPED_TRACE(r.type);
        // Empties the box's record, so that the front entry belongs to this row and not to the
        // push of the row before.
        box.clear();
        ((*s).*r.button)(nullptr);
        auto alert = std::dynamic_pointer_cast<ui::AlertView>(driver.findClass("AlertView"));
        ASSERT_TRUE(alert);
        alert->textFieldAtIndex(0)->setText("127.0.0.1:" + std::to_string(box.port()));
        ASSERT_TRUE(driver.tapText("确定"));
        EXPECT_EQ(ZVUdpUtil::sharedSingleton().backDoorDeviceIP(), "127.0.0.1");
        EXPECT_EQ(ZVUdpUtil::sharedSingleton().backDoorDevicePort(), box.port());
        // The push looks up the application's address on a global queue first.
        ASSERT_TRUE(waitFor([&] { return !box.received().empty(); }, 10));
        EXPECT_EQ(box.received().front().type(), r.type);
    }
    core::Preferences::shared().setBool("KeyUdpBackDoorSwitch", false);
    // Puts back the state that outlives the test: the switch, the singleton holding the typed
    // address, and the port settings. A later test would otherwise inherit this box's port.
    ZVUdpUtil::resetSharedSingleton();
    box.stop();
    core::settings::reset();
}

// Beginning a drag must cancel the running hide timer and ending it must start one again. Without
// the first step the controls could vanish under the finger; without the second they would stay
// up.
TEST_F(PlayerActionsTest, DraggingTheEpgStripHoldsTheIdleHideUntilTheDragEnds) {
    auto s = openLive();
    auto strip = s->playBar()->scrvEpgList;
    ASSERT_TRUE(strip);
    s->scrollViewWillBeginDragging(*strip);
    EXPECT_FALSE(s->hasTimerAutoHide());
    // The false says that the strip does not glide on after the finger lifts, so this call is the
    // end of the movement.
    s->scrollViewDidEndDragging(*strip, false);
    EXPECT_TRUE(s->hasTimerAutoHide());
}

TEST_F(PlayerActionsTest, MessagesShowForTwoSeconds) {
    auto s = openLive();
    using Op = void (Screen::*)();
    // Both messages go through the same HUD. Each round ends with it hidden, so the second message
    // starts its own two seconds.
    for (Op op : {&Screen::showGWNotPlayFluencyMsg, &Screen::showiOS8NotSupportMesg}) {
        ((*s).*op)();
        auto hud = s->hudMessage();
        ASSERT_TRUE(hud);
        EXPECT_TRUE(hud->isShowing());
        // The two steps bracket the limit: the message is still up at 1.99 s and gone at 2.01 s.
        driver.advance(1.99);
        EXPECT_TRUE(hud->isShowing());
        driver.advance(0.02);
        EXPECT_FALSE(hud->isShowing());
    }
    // The HUD keeps its text after hiding, so this reads the message of the last round.
    EXPECT_EQ(s->hudMessage()->labelText(), Screen::kIOS8NotSupportText);
}

TEST_F(PlayerActionsTest, TheScreenTurnsOnlyBetweenTheLandscapesWithTheLightStatusBar) {
    auto s = openLive();
    auto& app = ui::Application::shared();
    EXPECT_EQ(app.statusBarStyle(), 1);
    EXPECT_TRUE(s->shouldAutorotate());
    driver.rotate(ui::Orientation::LandscapeLeft);
    EXPECT_EQ(app.statusBarOrientation(), ui::Orientation::LandscapeLeft);
    // Turning to portrait must leave the screen in the landscape it had, which is why the expected
    // orientation is unchanged.
    driver.rotate(ui::Orientation::Portrait);
    EXPECT_EQ(app.statusBarOrientation(), ui::Orientation::LandscapeLeft);
    s->cleanAndDismissPlayer();
    driver.settle();
    // Once the player is gone, the portrait turn that it held back may take effect.
    EXPECT_EQ(app.statusBarOrientation(), ui::Orientation::Portrait);
}

TEST_F(PlayerActionsTest, ChoosingTheLowestLevelRestartsTheChannelOnItsVariantAndClosesTheList) {
    media->origin().addLiveChannel("low", "vod", static_cast<size_t>(media::testing::kClipSeconds), 4);
    auto channel = liveChannel();
    // The channel offers two variants. The list's lowest level stands for "sd", which is served
    // from its own path so that the origin's request count tells the two apart.
    channel->liveInfo->channelUrl =
        core::Json{{"sd", media->origin().url("/live/low/playlist.m3u8")}, {"hd", media->live()}};
    auto s = open([&](Screen& sc) { sc.setiPhonePlayerWithLiveInfoWithCurEpg(channel, 0, root); });
    ASSERT_TRUE(waitForFrame());
    // Play has begun on the other variant, so a later request for the low playlist can be put down
    // to the choice in the list.
    EXPECT_EQ(media->origin().requestCount("/live/low/playlist.m3u8"), 0u);
    auto bar = s->playBar();
    ASSERT_TRUE(driver.tap(bar->bitrateButton));
    ASSERT_TRUE(bar->bitrateButton->isSelected());
    ASSERT_TRUE(driver.tapText("流畅"));
    EXPECT_FALSE(bar->bitrateButton->isSelected());
    EXPECT_EQ(bar->viewChangeSizeButton->alpha(), 0);
    // The list closes within the tap, while the new stream is fetched in the background and has to
    // be waited for.
    ASSERT_TRUE(waitFor([&] { return media->origin().requestCount("/live/low/playlist.m3u8") > 0; }));
    EXPECT_NE(s->videoPlayer()->urlOfCurrentlyPlayingInPlayer().find("/live/low/"), std::string::npos);
}

TEST_F(PlayerActionsTest, ASimilarTilePlaysTheFirstEpisodeOfThatProgramme) {
    portal().answer("getProgramInfoItem",
                    Answer::ok({{"programItems",
                                 core::Json::array({{{"programItemID", "S1-1"},
                                                     {"programID", "S1"},
                                                     {"titleName", "相似第一集"},
                                                     {"movieUrl", core::Json::array({{{"sd", media->mp4()}}})}}})}}));
    auto s = openVod();
    ASSERT_TRUE(waitForFrame());
    auto chosen = std::make_shared<ZVVodInfo>();
    chosen->programID = "S1";
    // By the table in the adverts tests, a charge of 1 asks for no begin advert when no advert key
    // is set, so play goes straight to the episode.
    chosen->charges = 1;
    s->onHitSimilarVodInEpgPannel(chosen);
    pump();
    auto vod = s->videoPlayer()->playerVodController;
    ASSERT_TRUE(vod->curVodItem);
    EXPECT_EQ(vod->curVodItem->programItemID, "S1-1");
    // Compares pointers: the controller must hold the very programme that was tapped, not an equal
    // one.
    EXPECT_EQ(vod->curVodInfo, chosen);
    ASSERT_TRUE(waitFor([&] { return media->origin().requestCount("/counter.mp4") > 0; }));
    // A counter from 0 to 24 in the picture shows that the episode plays from near its beginning
    // and does not take over the old position.
    ASSERT_TRUE(waitFor([&] { return counter() >= 0 && counter() < 25; }));
}

// The recording's address comes from the programme's historyUrl, while the charge is read from the
// channel that is playing, so the test sets both.
TEST_F(PlayerActionsTest, TheCatchUpButtonPlaysTheRecordingFromTheProgrammesStart) {
    auto s = openLive();
    ASSERT_TRUE(waitForFrame());
    auto epg = std::make_shared<ZVEpg>();
    epg->programID = "E1";
    epg->programName = "录像节目";
    epg->startTime = "20260101000000";
    epg->endTime = "20260101000010";
    epg->historyUrl = core::Json{{"sd", media->origin().url("/rec/20260101000000.mp4")}};
    s->videoPlayer()->playerLiveController->curLiveInfoWithCurEpg->liveInfo->charges = 1;
    s->onHitPlaybackButtonInEpgPannel(epg);
    pump();
    EXPECT_EQ(s->videoPlayer()->typeMediaPlay(), ZVMediaType::catchUp);
    // The address in historyUrl ends at ".mp4"; the player asks for the playlist beneath it, hence
    // the longer path here.
    ASSERT_TRUE(waitFor([&] { return media->origin().requestCount("/rec/20260101000000.mp4/playlist.m3u8") > 0; }));
    ASSERT_TRUE(waitFor([&] { return counter() >= 0 && counter() < 25; }));
}
