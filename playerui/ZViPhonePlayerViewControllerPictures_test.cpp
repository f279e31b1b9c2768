// Pictures of the player screen's states, drawn by the renderer with the
// decoded frame on the surface: a patch of the picture that no bar covers
// equals the presented frame's patch (under a blurred backdrop, on average),
// and with the bars hidden the frame counter is read from the picture's own
// pixels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "foundation/ZVBlurModalView.h"
#include "foundation/ZVTimeUtil.h"
#include "platform/core/FileLocations.h"
#include "platform/ui/Renderer.h"
#include "playerui/ZVPlayerNavigationBar.h"
#include "playerui/testing/ZViPhonePlayerViewControllerTestFixture.h"
#include "shell/ZVThemeManager.h"

using namespace zvplayeruitest;
using Screen = ZViPhonePlayerViewController;
using zvtest::Answer;

class PlayerPicturesTest : public PlayerScreenTest {
protected:
    // What lies over the patch that is compared with the presented frame.
    enum class Over { Nothing, Blur };

    // Renders the screen and checks it against the frame the surface
    // presented; writes the PNG unless `name` is empty.
    void checkPicture(const std::string& name, bool barsHidden, int expectCounter = -1, Over over = Over::Nothing,
                      int counterTolerance = 2) {
        SCOPED_TRACE(name);
        auto s = surface();
        ASSERT_TRUE(s);
        // The presenter may still be catching up with the clock: take a frame
        // and a picture that no newer frame came between.
        std::shared_ptr<ui::Image> frame, shot;
        for (int attempt = 0; attempt < 100; ++attempt) {
            uint64_t serial = s->serial();
            frame = s->image();
            shot = ui::Renderer::renderScreen(1);
            if (s->serial() == serial) break;
            core::RunLoop::main().runUntil([] { return false; }, 0.05);
        }
        ASSERT_TRUE(frame);
        ASSERT_TRUE(shot);
        auto area =
            media::destRect(frame->size(), screen->videoPlayer()->viewForPlay->bounds(), media::ScalingMode::Fit);
        double k = area.size.width / frame->width();
        auto at = [&](int fx, int fy) {
            return shot->pixel(static_cast<int>(area.origin.x + (fx + 0.5) * k),
                               static_cast<int>(area.origin.y + (fy + 0.5) * k));
        };
        if (over == Over::Nothing) {
            // A patch left of the middle, below the navigation bar and above the
            // play bar (also when the EPG panel has grown it).
            // Scaling blends neighbouring pixels at the clip's block edges, so the
            // patch is compared on average.
            double sum = 0;
            int n = 0;
            for (int fy = 20; fy < 30; ++fy) {
                for (int fx = 10; fx < 30; ++fx) {
                    auto want = frame->pixel(fx, fy);
                    auto got = at(fx, fy);
                    sum += std::abs(want.r - got.r) + std::abs(want.g - got.g) + std::abs(want.b - got.b);
                    n += 3;
                }
            }
            EXPECT_LE(sum / n, 12) << "the picture's patch differs from the presented frame";
        } else {
            // The question's backdrop: a blur keeps a region's mean colour, so with
            // the tint taken off, the mean of the left third (clear of the centred
            // content) is the frame's.
            ASSERT_TRUE(screen->blurAlertView());
            const ui::Color tint = screen->blurAlertView()->blurView()->tint;
            double a = tint.a;
            double want[3] = {0, 0, 0}, got[3] = {0, 0, 0};
            int n = 0;
            for (int fy = 8; fy < 82; ++fy) {
                for (int fx = 2; fx < 32; ++fx) {
                    auto w = frame->pixel(fx, fy);
                    auto g = at(fx, fy);
                    want[0] += w.r, want[1] += w.g, want[2] += w.b;
                    got[0] += (g.r - 255 * tint.r * a) / (1 - a);
                    got[1] += (g.g - 255 * tint.g * a) / (1 - a);
                    got[2] += (g.b - 255 * tint.b * a) / (1 - a);
                    ++n;
                }
            }
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(got[c] / n, want[c] / n, 5)
                    << "channel " << c << ": the blurred picture is not the frame's";
        }
        if (barsHidden) {
            int c = media::testing::readFrameCounter(*shot, static_cast<int>(area.origin.x),
                                                     static_cast<int>(area.origin.y), k);
            EXPECT_EQ(c, media::testing::readFrameCounter(*frame, 0, 0, 1));
            if (expectCounter >= 0) {
                EXPECT_NEAR(c, expectCounter, counterTolerance);
            }
        }
        if (!name.empty()) {
            EXPECT_TRUE(driver.writePng(pngPath(name), 1));
            EXPECT_EQ(ZVThemeManager::sharedSingleton().standInsDrawn(), 0u)
                << ZVThemeManager::sharedSingleton().standInSummary();
        }
    }
};

TEST_F(PlayerPicturesTest, LiveWithTheBarsUpAndThenThePictureAlone) {
    auto s = openLive();
    ASSERT_TRUE(waitForFrame());
    ASSERT_TRUE(playFor(1.0));
    EXPECT_EQ(s->playBar()->totalTimeTimeMove->text(), "正在直播");
    checkPicture("playerui-live-bar.png", false);
    driver.advance(Screen::kAutoHideSeconds + Screen::kIdleFade);
    ASSERT_TRUE(waitFor([&] { return !s->isLoadingJuHuaShowing(); }));
    checkPicture("playerui-controls-hidden.png", true);
}

TEST_F(PlayerPicturesTest, VodProgressBitrateListVolumePanelAndEpgPanel) {
    portal().answer("getProgramInfoList",
                    Answer::ok({{"programs", core::Json::array({{{"programID", "s1"}, {"programName", "相似一"}}})}}));
    auto s = openVod();
    ASSERT_TRUE(waitForFrame());
    ASSERT_TRUE(playFor(4.0));
    checkPicture("playerui-vod-progress.png", false);
    ASSERT_TRUE(driver.tap(s->playBar()->bitrateButton));
    checkPicture("playerui-bitrate-list.png", false);
    ASSERT_TRUE(driver.tap(s->playBar()->bitrateButton));
    ASSERT_TRUE(driver.tap(s->playBar()->volumeButton));
    checkPicture("playerui-volume-panel.png", false);
    ASSERT_TRUE(driver.tap(s->playBar()->epgButton));
    driver.advance(Screen::kActionFade);
    checkPicture("playerui-similar-vod.png", false);
}

TEST_F(PlayerPicturesTest, TheLiveEpgPanelWithItsRows) {
    double t = core::RunLoop::main().clock()->wall();
    auto entry = [&](const std::string& id, double a, double b) {
        return core::Json{{"programID", id},
                          {"programName", "节目" + id},
                          {"startTime", ZVTimeUtil::formatFullDateFromDate(a)},
                          {"endTime", ZVTimeUtil::formatFullDateFromDate(b)}};
    };
    portal().answer(
        "getEPGInfoList",
        Answer::ok({{"epgs", core::Json::array({entry("a", t - 7200, t - 3600), entry("b", t - 3600, t - 30),
                                                entry("c", t - 30, t + 1800), entry("d", t + 1800, t + 3600)})}}));
    auto s = openLive();
    ASSERT_TRUE(waitForFrame());
    ASSERT_TRUE(driver.tap(s->playBar()->epgButton));
    driver.advance(Screen::kActionFade);
    checkPicture("playerui-epg-panel.png", false);
}

TEST_F(PlayerPicturesTest, LoadingErrorAndPayChannel) {
    auto s = openLive();
    ASSERT_TRUE(waitForFrame());
    s->startLoading();
    driver.advance(0.3);
    checkPicture("playerui-loading.png", false);
    s->stopLoading();
    s->ZVPlayerPlaythroughError(*s->videoPlayer());
    driver.advance(0.3);
    EXPECT_TRUE(driver.findText(Screen::kPlayErrorText));
    checkPicture("playerui-error.png", false);
    driver.advance(2);
    s->ZVPlayerLiveRecharge(*s->videoPlayer());
    checkPicture("playerui-pay-channel.png", false);
}

TEST_F(PlayerPicturesTest, ThePadLayout) {
    useDevice("pad");
    window->setFrame(ui::Application::shared().screenBounds());
    auto s = openLive();
    ASSERT_TRUE(waitForFrame());
    EXPECT_EQ(s->view()->bounds().size, (ui::Size{1024, 768}));
    EXPECT_EQ(s->navBar()->frame().size.width, 1024);
    EXPECT_FALSE(s->navBar()->headerBg->superview());
    checkPicture("playerui-pad-live.png", false);
}

TEST_F(PlayerPicturesTest, CatchUpAndALocalFile) {
    auto epg = std::make_shared<ZVEpg>();
    epg->programID = "E1";
    epg->programName = "录像节目";
    epg->startTime = "20260101000000";
    epg->endTime = "20260101000010";
    epg->historyUrl = core::Json{{"sd", media->origin().url("/rec/20260101000000.mp4")}};
    auto channel = std::make_shared<ZVLiveInfo>();
    channel->channelID = "C1";
    channel->channelName = "频道一";
    channel->charges = 1;
    auto s = open(
        [&](Screen& sc) { sc.setiPhonePlayerWithPlaybackChannelAndPlaybackEpg(channel, epg, std::nullopt, root); });
    ASSERT_TRUE(waitForFrame());
    ASSERT_TRUE(playFor(2.0));
    checkPicture("playerui-catchup.png", false);
    s->cleanAndDismissPlayer();
    driver.settle();
    screen.reset();
    auto dir = std::filesystem::path(core::files::caches()) / "download";
    std::filesystem::create_directories(dir);
    auto path = dir / "picture.mp4";
    std::filesystem::copy_file(media->media().counter.mp4, path, std::filesystem::copy_options::overwrite_existing);
    auto local = openVod(path.string());
    ASSERT_TRUE(waitForFrame());
    EXPECT_TRUE(local->playBar()->epgButton->isHidden());
    EXPECT_TRUE(local->playBar()->bitrateButton->isHidden());
    checkPicture("playerui-local-file.png", false);
}

TEST_F(PlayerPicturesTest, TheTimeShiftSliderHalfWayBackInTheMinuteWindow) {
    std::string live = minuteLive();
    if (live.empty()) GTEST_SKIP() << "ffmpeg cannot make the minute clip";
    auto s = openLive(0, live);
    ASSERT_TRUE(waitForFrame());
    ASSERT_TRUE(playFor(1.0));
    auto slider = s->playBar()->progressViewTimeMove;
    dragSliderTo(slider, 0.5);
    driver.touchUp();
    int back = minuteCounterAt(slider->value());
    ASSERT_TRUE(waitFor([&] { return std::abs(counter() - back) <= 2; }, 20)) << counter() << " want " << back;
    // The tick writes the time-shift texts: half of the minute on each side.
    ASSERT_TRUE(playFor(1.0));
    EXPECT_EQ(s->playBar()->playTimeTimeMove->text(), "00:30");
    EXPECT_EQ(s->playBar()->totalTimeTimeMove->text(), "00:30");
    checkPicture("playerui-timeshift.png", false);
    // With the bars gone the picture's own pixels carry the counter of the
    // time-shift position, the seconds played since the seek on top.
    driver.advance(Screen::kAutoHideSeconds + Screen::kIdleFade);
    double played = 1.0 + Screen::kAutoHideSeconds + Screen::kIdleFade;
    int want = back + static_cast<int>(played * 25);
    // The presenting thread catches up with the clock in its own time.
    ASSERT_TRUE(waitFor([&] { return counter() >= want - 3; }, 20)) << counter() << " want " << want;
    checkPicture("", true, want, Over::Nothing, 3);
}

TEST_F(PlayerPicturesTest, TheNextItemQuestionOverTheLastPicture) {
    auto items = vodItems();
    auto second = std::make_shared<ZVVodItem>(*items[0]);
    second->programItemID = "I2";
    items.push_back(second);
    auto s = open([&](Screen& sc) {
        sc.setiPhonePlayerWithProgramItemsAndPlayOffsetAndBeginPlayTime(items, 0, 0, chargedProgramme(), root);
    });
    ASSERT_TRUE(waitForFrame());
    ASSERT_TRUE(playFor(2.0));
    driver.advance(Screen::kAutoHideSeconds + Screen::kIdleFade);
    ASSERT_TRUE(waitFor([&] { return !s->isLoadingJuHuaShowing(); }));
    // The item's end leaves its last picture standing.
    s->videoPlayer()->pause();
    pump();
    int last = counter();
    s->ZVPlayerCurrentItemDidEnd(*s->videoPlayer(), 0);
    driver.advance(ZVBlurModalView::kDefaultDuration);
    EXPECT_TRUE(driver.findText("节目已播放完毕，是否继续播放？"));
    EXPECT_TRUE(driver.findText("是"));
    EXPECT_TRUE(driver.findText("否(8)"));
    EXPECT_EQ(counter(), last);
    checkPicture("playerui-next-episode.png", false, -1, Over::Blur);
}
