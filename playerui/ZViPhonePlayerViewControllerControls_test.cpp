// The control layer on the real engine: fades, the idle hide and the tap
// toggle, the progress tick, play and pause, the sliders, the EPG panel and
// the pop-ups it excludes, the step handlers, the countdown, and the bars.
#include <gtest/gtest.h>

#include "foundation/ZVBlurModalView.h"
#include "platform/media/AudioSink.h"
#include "platform/media/VolumeView.h"
#include "playerui/ZVPlayerNavigationBar.h"
#include "playerui/ZVPlayerVolumePannel.h"
#include "playerui/testing/ZViPhonePlayerViewControllerTestFixture.h"

using namespace zvplayeruitest;
using Screen = ZViPhonePlayerViewController;

namespace {

// The screen's visible layers as one line: navigation bar, play bar, strip.
std::string bars(const Screen& s) {
    // One decimal hides float rounding: an alpha held as 0.7f is about 0.69999999 and still prints
    // as 0.7, so whole lines can be compared as text.
    char buf[64];
    std::snprintf(buf, sizeof buf, "nav %.1f bar %.1f strip %.1f", s.navBar()->alpha(), s.playBar()->alpha(),
                  s.imgvStatusBarBg()->alpha());
    return buf;
}

}  // namespace

class PlayerControlsTest : public PlayerScreenTest {
protected:
    void tapVideo() {
        auto c = screen->controlPannel();
        // The point is worked out in the panel's own coordinates, 60 above its middle, and
        // converted because the driver takes window coordinates.
        driver.tapAt(c->convertPointToView({c->bounds().midX(), c->bounds().midY() - 60}, nullptr));
        // The single tap waits for the double tap to fail.
        driver.advance(ui::TapGestureRecognizer::kMultiTapWait + 0.01);
    }
};

TEST_F(PlayerControlsTest, TheControlsComeUpAtAppearanceHideAfterFiveIdleSecondsAndToggleOnATap) {
    auto s = openLive();
    EXPECT_EQ(bars(*s), "nav 1.0 bar 1.0 strip 0.7");
    // With the history emptied, the last entry read below can only come from the idle hide and not
    // from the fade at opening.
    ui::Animator::clearHistory();
    driver.advance(4.99);
    EXPECT_EQ(bars(*s), "nav 1.0 bar 1.0 strip 0.7");
    // Together with the 4.99 s before, this reaches exactly five seconds, so the pair of checks
    // pins the delay from both sides.
    driver.advance(0.01);
    EXPECT_EQ(bars(*s), "nav 0.0 bar 0.0 strip 0.0");
    ASSERT_FALSE(ui::Animator::history().empty());
    EXPECT_DOUBLE_EQ(ui::Animator::history().back().duration, Screen::kIdleFade);
    // The idle timer fires once and is then gone; it takes a tap that shows the bars to set a new
    // one.
    EXPECT_FALSE(s->hasTimerAutoHide());
    // A tap while down shows them in 0.3 s and re-arms the hide.
    ui::Animator::clearHistory();
    tapVideo();
    EXPECT_EQ(bars(*s), "nav 1.0 bar 1.0 strip 0.7");
    EXPECT_DOUBLE_EQ(ui::Animator::history().back().duration, Screen::kActionFade);
    EXPECT_TRUE(s->hasTimerAutoHide());
    // A tap while up hides them in 0.3 s and leaves the timer as it is.
    tapVideo();
    EXPECT_EQ(bars(*s), "nav 0.0 bar 0.0 strip 0.0");
    // The timer left running will fire on bars that are already down, so hiding has to be harmless
    // when there is nothing to hide.
    EXPECT_TRUE(s->hasTimerAutoHide());
    // The double tap changes nothing visible.
    auto c = s->controlPannel();
    // If the pair were also read as a single tap, the toggle would bring the bars up here.
    driver.tapAt(c->convertPointToView({c->bounds().midX(), 60}, nullptr), 2);
    driver.advance(0.5);
    EXPECT_EQ(bars(*s), "nav 0.0 bar 0.0 strip 0.0");
}

// The double tap hands the engine its scaling-mode cycle, which has nothing
// to cycle: the picture keeps the scale the scale button gave it.
TEST_F(PlayerControlsTest, TheDoubleTapLeavesThePictureAtTheScaleItWasGiven) {
    auto s = openVod();
    ASSERT_TRUE(waitForFrame());
    // The view is fetched anew at each call, so the checks look at the picture the controller
    // shows at that moment.
    auto picture = [&] { return s->videoPlayer()->playerVodController->view(); };
    auto doubleTap = [&] {
        auto c = s->controlPannel();
        driver.tapAt(c->convertPointToView({c->bounds().midX(), 60}, nullptr), 2);
        driver.advance(0.5);
    };
    ASSERT_TRUE(picture());
    doubleTap();
    EXPECT_EQ(picture()->scalingMode(), media::ScalingMode::Fit);
    // The scale button (not placed) turns it to fill; taps go on changing nothing.
    s->onHitRateButton(s->playBar()->rateButton.get());
    ASSERT_EQ(picture()->scalingMode(), media::ScalingMode::Fill);
    doubleTap();
    doubleTap();
    EXPECT_EQ(picture()->scalingMode(), media::ScalingMode::Fill);
    // The scale is kept in the picture view, the movie controller, the screen's own number and the
    // button's selection. All four must still stand as the scale button left them, or the next
    // press would start from a wrong state.
    EXPECT_EQ(s->videoPlayer()->playerVodController->scalingMode(), media::MovieScalingModeFill);
    EXPECT_EQ(s->currentScalingMode(), 3);
    EXPECT_TRUE(s->playBar()->rateButton->isSelected());
}

TEST_F(PlayerControlsTest, ShowingWhatIsUpAndHidingWhatIsDownChangeNothing) {
    auto s = openLive();
    struct Row {
        const char* name;
        void (Screen::*op)(double);
        std::function<std::shared_ptr<ui::View>()> view;
        double start, after;
    };
    // The start values probe the guards. The volume panel is shown only from 0 and hidden only
    // from its full 0.7, so 0.2 and 0.69 stay. The hide row starts at 0.7f, which differs from the
    // double 0.7 by about 1e-8.
    std::vector<Row> rows{
        {"show bar", &Screen::showPlayBarInTime, [&] { return s->playBar(); }, 0.5, 0.5},
        {"hide bar", &Screen::hidePlayBarInTime, [&] { return s->playBar(); }, 0.5, 0.5},
        {"show volume", &Screen::showVolumePannelInTime, [&] { return s->volumePannel(); }, 0.2, 0.2},
        {"show volume from 0", &Screen::showVolumePannelInTime, [&] { return s->volumePannel(); }, 0, 0.7},
        {"hide volume", &Screen::hideVolumePannelInTime, [&] { return s->volumePannel(); }, 0.69, 0.69},
        {"hide volume from 0.7", &Screen::hideVolumePannelInTime, [&] { return s->volumePannel(); }, 0.7f, 0},
        {"show list", &Screen::showViewChangeSizeButtonsInTime, [&] { return s->playBar()->viewChangeSizeButton; }, 0,
         0.7},
        {"show nav", &Screen::showNavigationBarInTime, [&] { return s->navBar(); }, 0.1, 0.1},
        {"hide nav", &Screen::hideNavigationBarInTime, [&] { return s->navBar(); }, 0.9, 0.9},
        {"hide nav from 1", &Screen::hideNavigationBarInTime, [&] { return s->navBar(); }, 1, 0},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto v = r.view();
        ASSERT_TRUE(v);
        // Each row sets its own start, so the rows can share one screen without depending on what
        // the row before left behind.
        v->setAlpha(r.start);
        ((*s).*r.op)(Screen::kActionFade);
        EXPECT_NEAR(v->alpha(), r.after, 1e-6);
    }
}

TEST_F(PlayerControlsTest, TheTickWritesTheTimeShiftTextsAtTheLiveEdgeAndFreezesWhileDragging) {
    auto s = openLive();
    ASSERT_TRUE(waitForFrame());
    ASSERT_TRUE(playFor(1.0));
    auto bar = s->playBar();
    // At the live edge the slider stands at its right end, and the two labels carry fixed words in
    // place of clock times.
    EXPECT_EQ(bar->progressViewTimeMove->value(), 1.0);
    EXPECT_EQ(bar->playTimeTimeMove->text(), "时移");
    EXPECT_EQ(bar->totalTimeTimeMove->text(), "正在直播");
    // An empty text leaves what was there.
    bar->playTimeTimeMove->setText("10:00");
    s->progressSlipping();
    EXPECT_TRUE(s->isProgressSlipping());
    // The marker is written after the drag has begun. A tick that still wrote during the following
    // second would replace it.
    bar->playTimeTimeMove->setText("frozen");
    driver.advance(1.0);
    EXPECT_EQ(bar->playTimeTimeMove->text(), "frozen");
    s->didProgressChanged();
    EXPECT_FALSE(s->isProgressSlipping());
}

TEST_F(PlayerControlsTest, ThePlayButtonPausesThePictureAndTheSecondTapResumesIt) {
    auto s = openVod();
    ASSERT_TRUE(waitForFrame());
    ASSERT_TRUE(playFor(1.0));
    auto button = s->playBar()->playButton;
    ASSERT_TRUE(driver.tap(button));
    EXPECT_FALSE(button->isSelected());
    // The counter is the picture's own number, read after the tap. The exact comparison a second
    // later fails if even one more picture is shown.
    int paused = counter();
    driver.advance(1.0);
    EXPECT_EQ(counter(), paused);
    ASSERT_TRUE(driver.tap(button));
    EXPECT_TRUE(button->isSelected());
    ASSERT_TRUE(playFor(1.0));
    EXPECT_TRUE(movesOnFrom(paused)) << counter() << " vs " << paused;
}

TEST_F(PlayerControlsTest, DraggingTheVodSliderFreezesTheTextsAndTheReleaseSeeksThere) {
    auto s = openVod();
    ASSERT_TRUE(waitForFrame());
    ASSERT_TRUE(playFor(1.0));
    auto slider = s->playBar()->progressView;
    ASSERT_TRUE(slider->isUserInteractionEnabled());
    std::string before = s->playBar()->playTime->text();
    // The finger stays on the slider after this call; the drag ends only with touchUp below. In
    // between, the text must follow the finger and not the playing time.
    dragSliderTo(slider, 0.3);
    EXPECT_TRUE(s->isProgressSlipping());
    std::string dragged = s->playBar()->playTime->text();
    EXPECT_NE(dragged, before);
    driver.advance(1.0);
    EXPECT_EQ(s->playBar()->playTime->text(), dragged);
    driver.touchUp();
    EXPECT_FALSE(s->isProgressSlipping());
    // The clip has 25 pictures a second: for a clip of 20 s the target would be 0.3 * 20 * 25 =
    // 150. The tolerance of 2 pictures is 0.08 s.
    int want = static_cast<int>(0.3 * media::testing::kClipSeconds * 25);
    ASSERT_TRUE(waitFor([&] { return std::abs(counter() - want) <= 2; }, 20)) << counter() << " want " << want;
}

TEST_F(PlayerControlsTest, TheEpgButtonGrowsTheBarBy88AndExcludesTheOtherPopUps) {
    auto s = openLive();
    auto bar = s->playBar();
    // This is a copy of the frame, so it keeps the closed size while the bar grows.
    auto rest = bar->frame();
    // Volume and bitrate open together.
    ASSERT_TRUE(driver.tap(bar->volumeButton));
    ASSERT_TRUE(driver.tap(bar->bitrateButton));
    EXPECT_TRUE(bar->volumeButton->isSelected());
    EXPECT_TRUE(bar->bitrateButton->isSelected());
    EXPECT_FLOAT_EQ(static_cast<float>(s->volumePannel()->alpha()), Screen::kPanelAlpha);
    // The EPG panel closes both.
    ASSERT_TRUE(driver.tap(bar->epgButton));
    driver.advance(Screen::kActionFade);
    EXPECT_TRUE(bar->epgButton->isSelected());
    EXPECT_FALSE(bar->volumeButton->isSelected());
    EXPECT_FALSE(bar->bitrateButton->isSelected());
    EXPECT_EQ(s->volumePannel()->alpha(), 0);
    EXPECT_EQ(bar->viewChangeSizeButton->alpha(), 0);
    EXPECT_EQ(bar->frame().size.height, rest.size.height + 88);
    // The lower edge stays put, so the bar grows upwards: one at y 220 with height 100 would go to
    // y 132 with height 188.
    EXPECT_EQ(bar->frame().maxY(), rest.maxY());
    // Opening the volume panel closes the EPG panel, back to the same frame.
    ASSERT_TRUE(driver.tap(bar->volumeButton));
    driver.advance(Screen::kActionFade);
    EXPECT_FALSE(bar->epgButton->isSelected());
    EXPECT_TRUE(bar->volumeButton->isSelected());
    EXPECT_EQ(bar->frame(), rest);
    // Closing the EPG panel shows what is selected at that moment.
    ASSERT_TRUE(driver.tap(bar->epgButton));
    // Setting the selection directly runs no button handler, so the list is not shown by this
    // line. Its appearance after the panel closes proves that closing reads the buttons' state at
    // that time.
    bar->bitrateButton->setSelected(true);
    ASSERT_TRUE(driver.tap(bar->epgButton));
    EXPECT_FLOAT_EQ(static_cast<float>(bar->viewChangeSizeButton->alpha()), Screen::kPanelAlpha);
    EXPECT_EQ(bar->frame(), rest);
}

TEST_F(PlayerControlsTest, WhileAListLoadsTheEpgButtonOnlyShowsTheLoadingNotice) {
    auto s = openLive();
    // The requests made by opening the screen are let through first, so that they do not count
    // against the button.
    pump();
    s->lists().setLoading(true);
    size_t before = portal().requests().size();
    ASSERT_TRUE(driver.tap(s->playBar()->epgButton));
    EXPECT_TRUE(driver.findText("装载中..."));
    // Work waiting on the global queue would turn into a request later, so both the queue and,
    // after another pump, the request count are checked.
    EXPECT_EQ(core::dispatch::heldGlobalWorkCount(), 0u);
    pump();
    EXPECT_EQ(portal().requests().size(), before);
}

TEST_F(PlayerControlsTest, TheBackButtonCloses) {
    auto s = openLive();
    ASSERT_TRUE(driver.tap(s->navBar()->backButton));
    // The dismissal is animated, so the presented screen is looked at only after it has settled.
    driver.settle();
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(s->videoPlayer(), nullptr);
}

TEST_F(PlayerControlsTest, AHeldStepRepeatsEveryHalfSecondUntilItEndsOrIsCancelled) {
    auto s = openVod();
    ASSERT_TRUE(waitForFrame());
    auto engine = s->videoPlayer();
    for (auto end : {ui::GestureState::Ended, ui::GestureState::Cancelled}) {
        SCOPED_TRACE(end == ui::GestureState::Ended ? "ended" : "cancelled");
        // The subclass lets the test set the gesture's state itself, with no touch and no wait for
        // the press to be recognised. The state has to be set before each call, as the handler
        // acts on it.
        struct Press : ui::LongPressGestureRecognizer {
            void to(ui::GestureState st) { setState(st); }
        };
        auto held = std::make_shared<Press>();
        auto& press = *held;
        press.to(ui::GestureState::Began);
        s->handleForwardLongPress(press);
        // While the step is held the idle hide is suspended, so the controls cannot vanish under
        // the finger. Both ways of ending must arm it again.
        EXPECT_FALSE(s->hasTimerAutoHide());
        double start = engine->playerVodController->currentPlaybackTime();
        driver.advance(0.5);
        double one = engine->playerVodController->currentPlaybackTime();
        EXPECT_GT(one, start);
        press.to(end);
        s->handleForwardLongPress(press);
        EXPECT_TRUE(s->hasTimerAutoHide());
        double stopped = engine->playerVodController->currentPlaybackTime();
        // At a step every half second this second would hold two more steps. Plain play can add no
        // more than about one second to the position.
        driver.advance(1.0);
        // No step after the end: the position moves only with play.
        EXPECT_LE(engine->playerVodController->currentPlaybackTime(), stopped + 1.01);
        // The second pass uses the same engine, so it goes back to the beginning to have room for
        // stepping forward.
        engine->playerVodController->setCurrentPlaybackTime(0);
    }
}

TEST_F(PlayerControlsTest, TheNextItemCountdownTitlesItsCancelButtonAndDeclinesAtTheEighthSecond) {
    auto s = openVod();
    s->ZVPlayerCurrentItemDidEnd(*s->videoPlayer(), 0);
    ASSERT_TRUE(s->blurAlertView());
    // The button is found by its first title and then kept by pointer, because the title changes
    // each second and a search for the old text would find nothing.
    auto cancel = driver.findText("否(8)");
    ASSERT_TRUE(cancel);
    auto button = std::dynamic_pointer_cast<ui::Button>(cancel);
    for (int n = 7; n >= 1; --n) {
        driver.advance(1.0);
        EXPECT_EQ(button->currentTitle(), "否(" + std::to_string(n) + ")");
    }
    EXPECT_TRUE(s->videoPlayer());
    driver.advance(1.0);
    EXPECT_EQ(button->currentTitle(), "否(0)");
    // The title reaches 0 first, and the screen closes only once the notice has run its closing
    // animation. The extra 0.01 s steps past the end of that animation.
    driver.advance(ZVBlurModalView::kDefaultDuration + 0.01);
    EXPECT_EQ(s->videoPlayer(), nullptr);
}

TEST_F(PlayerControlsTest, TheVolumePanelsSliderIsRestyledAndItsMiddleIsHalfGain) {
    auto s = openLive();
    ASSERT_TRUE(driver.tap(s->playBar()->volumeButton));
    auto slider = std::dynamic_pointer_cast<ui::Slider>(driver.findClass("MPVolumeSlider"));
    ASSERT_TRUE(slider);
    EXPECT_EQ(slider->minimumValue(), 0);
    EXPECT_EQ(slider->maximumValue(), 100);
    EXPECT_EQ(slider->frame().size, (ui::Size{125, 7}));
    EXPECT_FALSE(std::static_pointer_cast<media::VolumeView>(slider->superview())->showsRouteButton());
    // The panel stands upright between the bars on the phone.
    EXPECT_NEAR(s->volumePannel()->transform().rotationAngle(), -M_PI / 2, 1e-9);
    // The thumb and the conversions below depend on the final layout, so it is done before they
    // are read.
    ui::Application::shared().layoutAll();
    auto thumb = slider->thumbRect();
    // The thumb's centre travels the slider's width less one thumb width. With a width of 125 and
    // a thumb of 25 the way is 100, and half gain lies at 12.5 + 50 = 62.5. The conversion to
    // window coordinates accounts for the panel's rotation.
    double way = slider->bounds().size.width - thumb.size.width;
    auto from = slider->convertPointToView({thumb.midX(), thumb.midY()}, nullptr);
    auto to = slider->convertPointToView({thumb.size.width / 2 + way / 2, thumb.midY()}, nullptr);
    driver.touchDown({from});
    driver.touchMove({to});
    driver.touchUp();
    // The sink is made after the drag, so it has to take up the volume already set: 50 on the
    // scale of 0 to 100 is a gain of 0.5.
    media::SilentAudioSink sink;
    EXPECT_NEAR(slider->value(), 50, 1);
    EXPECT_NEAR(sink.gain(), 0.5, 0.01);
    // The output volume is shared beyond this screen, so it is put back to full for the tests that
    // follow.
    media::setOutputVolume(1.0);
}

TEST_F(PlayerControlsTest, ThePhonesNavigationBarIsTheLongSideWideWithAHiddenInertLockButton) {
    auto s = openLive();
    auto nav = s->navBar();
    // The bar takes the long side, 568, and starts below the 20 points of the status strip.
    EXPECT_EQ(nav->frame(), (ui::Rect{0, 20, 568, 44}));
    EXPECT_TRUE(nav->btLockScreen->isHidden());
    // Hiding alone would not prove the button inert; no action may be attached to it for any
    // event.
    EXPECT_EQ(nav->btLockScreen->actionCount(ui::AllEvents), 0u);
    EXPECT_FALSE(nav->headerBg);
    EXPECT_FALSE(nav->btnRemoteCtl);
    EXPECT_EQ(nav->titleName->text(), "频道一");
}

TEST_F(PlayerControlsTest, EveryDragStepOnTheBarsSurfaceReArmsTheIdleHide) {
    auto s = openLive();
    auto bar = s->playBar();
    driver.advance(4.0);
    // A drag over the bar's own surface, away from its controls.
    ui::Application::shared().layoutAll();
    std::optional<ui::Point> surface;
    // The search steps over the bar until a hit test returns the bar itself, which means no
    // control claims the point. The last 60 points on the right are left out because the drag
    // moves 40 to the right.
    for (double y = 1; y < bar->bounds().size.height && !surface; y += 2)
        for (double x = 1; x < bar->bounds().size.width - 60 && !surface; x += 2)
            if (bar->hitTest({x, y}, nullptr) == bar) surface = ui::Point{x, y};
    ASSERT_TRUE(surface);
    auto from = bar->convertPointToView(*surface, nullptr);
    driver.touchDown({from});
    driver.touchMove({{from.x + 20, from.y}});
    driver.advance(4.0);
    driver.touchMove({{from.x + 40, from.y}});
    driver.advance(4.0);
    driver.touchUp();
    // Each wait of 4 s is shorter than the five-second delay, though together they far exceed it,
    // so the steps must restart the count. Lifting the finger restarts it too: the bars stay for
    // 4.99 s after it and are gone at 5.01 s.
    driver.advance(4.99);
    EXPECT_EQ(s->navBar()->alpha(), 1.0);
    driver.advance(0.02);
    EXPECT_EQ(s->navBar()->alpha(), 0.0);
}

TEST_F(PlayerControlsTest, DraggingTheTimeShiftSliderReauthorisesAndPlaysTheDvrForm) {
    std::string live = minuteLive();
    if (live.empty()) GTEST_SKIP() << "ffmpeg cannot make the minute clip";
    auto s = openLive(0, live);
    ASSERT_TRUE(waitForFrame());
    ASSERT_TRUE(playFor(1.0));
    // The live edge plays the last segments of the minute.
    EXPECT_GE(counter(), (kMinuteSegments - 4) * 25);
    EXPECT_EQ(s->videoPlayer()->playerLiveController->timeMoveTotal, 60);
    size_t rights = rightRequests();
    auto slider = s->playBar()->progressViewTimeMove;
    ASSERT_TRUE(slider->isUserInteractionEnabled());
    dragSliderTo(slider, 0.5);
    EXPECT_TRUE(s->isProgressSlipping());
    driver.touchUp();
    EXPECT_NEAR(slider->value(), 0.5, 0.02);
    pump();
    // Exactly one new right is asked for, so the moves during the drag must not ask; only the
    // release does.
    EXPECT_EQ(rightRequests(), rights + 1);
    ASSERT_TRUE(
        waitFor([&] { return s->videoPlayer()->urlOfCurrentlyPlayingInPlayer().find("DVR") != std::string::npos; }));
    // The origin is asked for the one-minute DVR form with the new right's appendix.
    EXPECT_TRUE(waitFor([&] {
        // Searching backwards from position 0 tests for a prefix, so whatever follows the start of
        // the appendix may vary.
        for (auto& r : media->origin().requests())
            if (r.path == "/live/60/playlist.m3u8" && r.query.rfind("DVR&offset=60&duration=60&t=A", 0) == 0)
                return true;
        return false;
    }));
    // Half-way into the window is 30 s behind the live edge at 60 s.
    int want = minuteCounterAt(slider->value());
    // The target comes from where the slider really stands and not from 0.5. The 0.02 allowed
    // above is 1.2 s of a minute, or 30 pictures, far more than the 2 allowed here.
    ASSERT_TRUE(waitFor([&] { return std::abs(counter() - want) <= 2; }, 20)) << counter() << " want " << want;
    // The distance behind live is the rest of the window: (1 - 0.5) * 60 = 30 s. The 1.5 s allowed
    // covers the slider's own 1.2 s.
    EXPECT_NEAR(s->videoPlayer()->playerLiveController->timeMoveBetweenNow, 30, 1.5);
    EXPECT_EQ(s->videoPlayer()->playerLiveController->timeMoveTotal, 60);
}
