// The screen once what it plays has run to its end (the last episode of a
// series, a catch-up recording): it stays on the last picture with every
// control live. Play starts the programme again from its beginning, a drag
// of the slider shows that point and play goes on from there, and the list
// and volume buttons open their panels.
#include <gtest/gtest.h>

#include "playerui/ZVPlayerNavigationBar.h"
#include "playerui/ZVPlayerVolumePannel.h"
#include "playerui/testing/ZViPhonePlayerViewControllerTestFixture.h"

using namespace zvplayeruitest;
using Screen = ZViPhonePlayerViewController;

namespace {

constexpr int kFramesPerSecond = 25;

}  // namespace

class PlayerEndTest : public PlayerScreenTest {
protected:
    struct Kind {
        const char* name;
        std::function<std::shared_ptr<Screen>()> open;
    };
    std::vector<Kind> kinds() {
        return {
            {"the last episode", [&] { return openVod(); }},
            {"a catch-up recording", [&] { return openCatchUp(); }},
        };
    }
    std::shared_ptr<Screen> openCatchUp() {
        // The programme is the whole recording.
        auto epg = recordedProgramme("20260101000014");
        return open([&](Screen& s) {
            s.setiPhonePlayerWithPlaybackChannelAndPlaybackEpg(catchUpChannel(), epg, std::nullopt, root);
        });
    }
    media::MoviePlayerController* movie() const {
        auto& e = *screen->videoPlayer();
        if (e.playerVodController) return e.playerVodController.get();
        return e.playerPlaybackController.get();
    }
    // Seeks to `share` of the programme with the slider, as a person does,
    // then lets it play out; false when it does not end.
    bool playToTheEnd(double share = 0.85) {
        if (!playFor(1.0)) return false;
        dragSliderTo(screen->playBar()->progressView, share);
        driver.touchUp();
        const int target = static_cast<int>(share * media::testing::kClipSeconds * kFramesPerSecond);
        if (!waitFor([&] { return counter() >= target - kFramesPerSecond; }, 20)) return false;
        auto ended = [&] { return movie() && movie()->playbackState() == media::MoviePlaybackStateStopped; };
        // Half a second of screen time at a time, each once the picture has
        // caught up with the one before (a picture late for its time is dropped).
        for (int step = 0; step < 4 * media::testing::kClipSeconds && !ended(); ++step) {
            int before = counter();
            if (!playFor(0.5)) return false;
            waitFor([&] { return ended() || counter() != before; }, 5);
        }
        return ended();
    }
    // Whether the picture runs: it moves on while screen time passes.
    bool moves() {
        int before = counter();
        return playFor(1.0) && movesOnFrom(before);
    }
    // Whether the picture stands: a second of screen time leaves it as it was.
    bool stands() {
        int before = counter();
        driver.advance(1.0);
        core::RunLoop::main().runFor(0.2);
        return counter() == before;
    }
    // Opens each kind, plays it to its end, brings the bars up and hands the
    // screen to `atTheEnd`; closes it after.
    void forEachKindAtItsEnd(const std::function<void(Screen&)>& atTheEnd) {
        for (auto& kind : kinds()) {
            SCOPED_TRACE(kind.name);
            auto s = kind.open();
            ASSERT_TRUE(waitForFrame());
            ASSERT_TRUE(playToTheEnd()) << counter();
            showBars();
            atTheEnd(*s);
            s->cleanAndDismissPlayer();
            driver.settle();
            screen.reset();
        }
    }
    void showBars() {
        auto c = screen->controlPannel();
        if (screen->navBar()->alpha() > 0) return;
        driver.tapAt(c->convertPointToView({c->bounds().midX(), c->bounds().midY() - 60}, nullptr));
        driver.advance(ui::TapGestureRecognizer::kMultiTapWait + 0.01);
    }
};

TEST_F(PlayerEndTest, AtTheEndPlayStartsTheProgrammeAgainFromItsBeginning) {
    forEachKindAtItsEnd([&](Screen& s) {
        auto button = s.playBar()->playButton;
        // Nothing plays: the button offers play.
        EXPECT_FALSE(button->isSelected());
        EXPECT_TRUE(stands());
        ASSERT_TRUE(driver.tap(button));
        EXPECT_TRUE(button->isSelected());
        EXPECT_FLOAT_EQ(s.playBar()->progressView->value(), 0);
        ASSERT_TRUE(waitFor([&] { return counter() >= 0 && counter() < 2 * kFramesPerSecond; }, 20)) << counter();
        EXPECT_TRUE(moves());
        // And pause holds it again.
        ASSERT_TRUE(driver.tap(button));
        EXPECT_FALSE(button->isSelected());
        EXPECT_TRUE(stands());
    });
}

TEST_F(PlayerEndTest, AfterTheEndADragShowsThatPointAndPlayGoesOnFromThere) {
    forEachKindAtItsEnd([&](Screen& s) {
        dragSliderTo(s.playBar()->progressView, 0.5);
        driver.touchUp();
        const int half = static_cast<int>(0.5 * media::testing::kClipSeconds * kFramesPerSecond);
        ASSERT_TRUE(waitFor([&] { return std::abs(counter() - half) <= 2 * kFramesPerSecond; }, 20)) << counter();
        // It waits there for play, as the button says.
        auto button = s.playBar()->playButton;
        EXPECT_FALSE(button->isSelected());
        EXPECT_TRUE(stands());
        ASSERT_TRUE(driver.tap(button));
        EXPECT_TRUE(button->isSelected());
        EXPECT_TRUE(moves());
        EXPECT_GE(counter(), half - 2 * kFramesPerSecond);
    });
}

TEST_F(PlayerEndTest, AtTheEndTheListAndVolumeButtonsOpenTheirPanels) {
    forEachKindAtItsEnd([&](Screen& s) {
        auto bar = s.playBar();
        ASSERT_TRUE(driver.tap(bar->epgButton));
        driver.advance(0.5);
        EXPECT_TRUE(bar->epgButton->isSelected());
        ASSERT_TRUE(driver.tap(bar->epgButton));
        driver.advance(0.5);
        EXPECT_FALSE(bar->epgButton->isSelected());
        ASSERT_TRUE(driver.tap(bar->volumeButton));
        driver.advance(0.5);
        EXPECT_TRUE(bar->volumeButton->isSelected());
        EXPECT_GT(s.volumePannel()->alpha(), 0);
    });
}
