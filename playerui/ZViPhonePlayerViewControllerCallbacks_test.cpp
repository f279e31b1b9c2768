// The screen's answers to the engine: the layout per media type, the pay
// notice, play errors, the local-file lock and the play button after loading.
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/ZVProgressHud.h"
#include "platform/core/FileLocations.h"
#include "playerui/ZVPlayerNavigationBar.h"
#include "playerui/testing/ZViPhonePlayerViewControllerTestFixture.h"

using namespace zvplayeruitest;
using Screen = ZViPhonePlayerViewController;

// Besides opening the screen, these tests either let the real engine bring about an event or call
// a ZVPlayer callback directly with the screen's own engine. The direct call checks one answer
// without its cause having to happen first.
class PlayerCallbacksTest : public PlayerScreenTest {
protected:
    std::shared_ptr<Screen> openCatchUp() {
        return open([&](Screen& s) {
            s.setiPhonePlayerWithPlaybackChannelAndPlaybackEpg(catchUpChannel(), recordedProgramme(), std::nullopt,
                                                               root);
        });
    }
    // The counter clip copied into the download folder: a downloaded programme.
    std::string downloadedFile() {
        auto dir = std::filesystem::path(core::files::caches()) / "download";
        std::filesystem::create_directories(dir);
        auto path = dir / "counter.mp4";
        // Several tests and table rows ask for this file, so an earlier copy may still be there.
        // Without overwrite_existing copy_file throws when the target exists.
        std::filesystem::copy_file(media->media().counter.mp4, path, std::filesystem::copy_options::overwrite_existing);
        return path.string();
    }
};

TEST_F(PlayerCallbacksTest, EachMediaTypeShowsItsSliderButtonsAndDefinitionList) {
    struct Row {
        const char* name;
        std::function<std::shared_ptr<Screen>()> open;
        bool timeShiftSlider, epgAndBitrate;
        const char* help;
        const char* title;
    };
    // Each row holds a function and not a screen, so a screen opens only when its turn comes,
    // after the one before it has been closed.
    std::vector<Row> rows{
        {"live", [&] { return openLive(); }, true, true, "player_live_help_1136.png", "频道一"},
        {"vod", [&] { return openVod(); }, false, true, "player_vod_help_1136.png", "计数节目"},
        {"catch-up", [&] { return openCatchUp(); }, false, true, "player_vod_help_1136.png", "频道一 - 录像节目"},
        {"local file", [&] { return openVod(downloadedFile()); }, false, false, "player_vod_help_1136.png", "计数节目"},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto s = r.open();
        auto bar = s->playBar();
        // The two sliders exclude each other: where timeShiftSlider is true the time-shift pair
        // must show and the plain slider with its total time must be hidden, and the other way
        // round.
        EXPECT_EQ(bar->progressViewTimeMove->isHidden(), !r.timeShiftSlider);
        EXPECT_EQ(bar->playTimeTimeMove->isHidden(), !r.timeShiftSlider);
        EXPECT_EQ(bar->progressView->isHidden(), r.timeShiftSlider);
        EXPECT_EQ(bar->totalTime->isHidden(), r.timeShiftSlider);
        EXPECT_EQ(bar->epgButton->isHidden(), !r.epgAndBitrate);
        EXPECT_EQ(bar->bitrateButton->isHidden(), !r.epgAndBitrate);
        EXPECT_EQ(s->helpImageName, r.help);
        EXPECT_EQ(s->navBar()->titleName->text(), r.title);
        // The definition list stands midway between the navigation bar and the play bar.
        auto list = bar->viewChangeSizeButton;
        ASSERT_TRUE(list);
        EXPECT_EQ(list->superview(), s->view());
        EXPECT_DOUBLE_EQ(list->center().x, bar->bitrateButton->center().x);
        // The navigation bar ends at 20 + 44 = 64 and the play bar begins at 320 less its height.
        // With a bar 100 high the centre would be (220 + 64) / 2 = 142.
        EXPECT_DOUBLE_EQ(list->center().y, (320 - bar->frame().size.height + 44 + 20) / 2);
        EXPECT_EQ(list->alpha(), 0);
        if (std::string(r.name) == "catch-up") {
            EXPECT_EQ(bar->epgPlaybacking->programID, "E1");
        }
        // The screen is dismissed, its animation settled and the fixture's pointer dropped before
        // the next row opens another. The local pointer keeps the object alive until the end of
        // this pass.
        s->cleanAndDismissPlayer();
        driver.settle();
        screen.reset();
    }
}

TEST_F(PlayerCallbacksTest, TheTallHelpPictureIsTakenOnlyOn640By1136) {
    // Only the size changes in the copied facts, and it has to be set before the screen opens. 667
    // points is taller than the 568 of a 640 by 1136 screen, so a plain "at least as tall" test
    // would pick the wrong picture.
    core::DeviceFacts facts = core::device();
    facts.screenWidth = 375;
    facts.screenHeight = 667;
    core::setDevice(facts);
    auto s = openLive();
    EXPECT_EQ(s->helpImageName, "player_live_help_960.png");
}

TEST_F(PlayerCallbacksTest, TheDownloadedProgrammeAsksForNoPlayRightAndPlays) {
    openVod(downloadedFile());
    // The count below means something only once a picture is up: straight after opening, a request
    // might just not have been sent yet.
    ASSERT_TRUE(waitForFrame());
    EXPECT_EQ(rightRequests(), 0u);
}

TEST_F(PlayerCallbacksTest, ThePayNoticeOfALiveChannelSwitchesItsControlsOff) {
    auto s = openLive();
    s->ZVPlayerLiveRecharge(*s->videoPlayer());
    ASSERT_TRUE(s->lableLiveRecharge());
    EXPECT_EQ(s->lableLiveRecharge()->text(), Screen::kPayChannelText);
    // This is the middle of the landscape screen: 568 / 2 = 284 and 320 / 2 = 160.
    EXPECT_EQ(s->lableLiveRecharge()->center(), (ui::Point{284, 160}));
    auto bar = s->playBar();
    // Both sliders are checked, although a live channel hides the plain one.
    for (auto& v : std::vector<std::shared_ptr<ui::View>>{bar->playButton, bar->bitrateButton, bar->progressView,
                                                          bar->progressViewTimeMove})
        EXPECT_FALSE(v->isUserInteractionEnabled());
    // A second report makes no second label.
    auto label = s->lableLiveRecharge();
    // The comparison below is by pointer, so a new label with the same text would fail it too.
    s->ZVPlayerLiveRecharge(*s->videoPlayer());
    EXPECT_EQ(s->lableLiveRecharge(), label);
}

TEST_F(PlayerCallbacksTest, ACatchUpPayRefusalShowsTheErrorForOneAndAHalfSecondsAndCloses) {
    // The refusal has to be in place before the screen opens, because starting the programme is
    // what asks for the right.
    answerRight("authResultNoRight", "");
    auto s = openCatchUp();
    // The engine's disappearance marks the refusal as handled, and the notice is timed from there.
    // 1.49 s is just short of its end; the next 0.5 s makes 1.99 s, past it.
    ASSERT_TRUE(waitFor([&] { return s->videoPlayer() == nullptr; }, 10));
    EXPECT_TRUE(driver.findText(Screen::kTimeShiftPurchaseText));
    driver.advance(1.49);
    EXPECT_TRUE(driver.findText(Screen::kTimeShiftPurchaseText));
    driver.advance(0.5);
    EXPECT_FALSE(driver.findText(Screen::kTimeShiftPurchaseText));
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

// A failed start takes the spinner down and leaves its message until the
// user acts: a tap on the picture, or leaving the player.
TEST_F(PlayerCallbacksTest, ATruncatedFileShowsThatTheVideoCannotPlayUntilTheUserActs) {
    for (const char* act : {"tap", "leave"}) {
        SCOPED_TRACE(act);
        auto s = openVod(media->truncated());
        ASSERT_TRUE(waitFor([&] { return driver.findText(Screen::kPlayErrorText) != nullptr; }, 30));
        // Unlike the catch-up refusal, a play error keeps the engine and the screen open.
        EXPECT_TRUE(s->videoPlayer());
        EXPECT_FALSE(s->isLoadingJuHuaShowing());
        EXPECT_FALSE(driver.findText(Screen::kLoadingText));
        // A full minute shows that no timer takes the message down.
        driver.advance(60);
        EXPECT_TRUE(driver.findText(Screen::kPlayErrorText));
        if (std::string(act) == "tap") driver.tapAt({120, 180});
        else s->cleanAndDismissPlayer();
        driver.advance(1);
        EXPECT_FALSE(driver.findText(Screen::kPlayErrorText));
        EXPECT_FALSE(s->isFailureShowing());
        // The "leave" pass has closed the screen already. The "tap" pass only cleared the message,
        // so it closes here, and both passes end with the screen gone.
        if (std::string(act) == "tap") s->cleanAndDismissPlayer();
        pump();
    }
}

// The loading spinner turns on the run loop while the stream is on its way,
// and is gone with the first picture.
TEST_F(PlayerCallbacksTest, TheLoadingSpinnerTurnsWhileLoading) {
    // Holding back the playlist makes loading last as long as the test needs. The fault must be
    // set before the screen opens, or the first picture could come before the phases are read.
    media->origin().setFault("/vod/playlist.m3u8", {.stallAfter = 0});
    auto s = openVod();
    std::shared_ptr<ui::ActivityIndicatorView> spinner;
    ASSERT_TRUE(waitFor(
        [&] {
            spinner = std::dynamic_pointer_cast<ui::ActivityIndicatorView>(driver.findClass("ActivityIndicatorView"));
            return spinner != nullptr;
        },
        10));
    EXPECT_TRUE(s->isLoadingJuHuaShowing());
    std::vector<int> phases;
    for (int i = 0; i < 4; ++i) {
        phases.push_back(spinner->phase());
        driver.advance(0.25);
    }
    // Only neighbouring phases are compared, since a turning spinner may come round to an earlier
    // phase again.
    for (size_t i = 1; i < phases.size(); ++i) EXPECT_NE(phases[i], phases[i - 1]) << i;
    media->origin().release();
    media->origin().clearFaults();
    ASSERT_TRUE(waitForFrame());
    ASSERT_TRUE(waitFor([&] { return !s->isLoadingJuHuaShowing(); }, 20));
    driver.advance(1);  // the loading view fades out
    EXPECT_FALSE(spinner->isAnimating());
    // The local pointer still reaches the spinner after the loading view has gone, so a timer left
    // running would show as a changed phase.
    const int stopped = spinner->phase();
    driver.advance(1);
    EXPECT_EQ(spinner->phase(), stopped);
}

TEST_F(PlayerCallbacksTest, ThePlayButtonShowsPlayingAfterLoadingOnlyWhileTheLivePlayerRuns) {
    auto s = openLive();
    ASSERT_TRUE(waitForFrame());
    auto button = s->playBar()->playButton;
    auto player = s->videoPlayer()->playerLiveController->viewLiveAVPlayer->player();
    ASSERT_TRUE(player);
    // The player is paused directly and the button cleared by hand. Both calls of the callback
    // then start from an unselected button and differ only in whether the player runs.
    player->pause();
    button->setSelected(false);
    s->ZVPlayerStopLoading(*s->videoPlayer());
    EXPECT_FALSE(button->isSelected());
    player->play();
    s->ZVPlayerStopLoading(*s->videoPlayer());
    EXPECT_TRUE(button->isSelected());
}

TEST_F(PlayerCallbacksTest, TheLocalFileLockTakesTheSwipesAndTheEpgButton) {
    auto s = openVod(downloadedFile());
    s->setTwoFingerSwipe();
    // Without this check the counts of 0 below could also mean that the swipe had never been made.
    ASSERT_TRUE(s->twoFingerSwipe(ui::SwipeUp));
    s->ZVPlayerWillPlayLocalFile(*s->videoPlayer());
    auto& g = s->controlPannel()->gestureRecognizers();
    EXPECT_EQ(std::count(g.begin(), g.end(), s->twoFingerSwipe(ui::SwipeUp)), 0);
    EXPECT_EQ(std::count(g.begin(), g.end(), s->twoFingerSwipe(ui::SwipeDown)), 0);
    EXPECT_FALSE(s->playBar()->epgButton->isEnabled());
}

TEST_F(PlayerCallbacksTest, AProgressThatIsNotANumberIsIgnored) {
    auto s = openVod();
    s->playBar()->progressView->setValue(0.25);
    // NaN compares false with every number, so a range check alone may let it through. The later
    // call with 0.5 shows that the callback does move the slider for a real number.
    s->ZVPlayer_didChangeProgressValue(*s->videoPlayer(), std::nan(""));
    EXPECT_EQ(s->playBar()->progressView->value(), 0.25);
    s->ZVPlayer_didChangeProgressValue(*s->videoPlayer(), 0.5);
    EXPECT_EQ(s->playBar()->progressView->value(), 0.5);
}
