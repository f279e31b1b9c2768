// Pictures of the player screen's states, drawn by the renderer with the
// decoded frame on the surface: a patch of the picture that no bar covers
// equals the presented frame's patch, and with the bars hidden the frame
// counter is read from the picture's own pixels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "foundation/ZVTimeUtil.h"
#include "platform/core/FileLocations.h"
#include "platform/ui/Renderer.h"
#include "playerui/ZViPhonePlayerViewControllerTestFixture.h"
#include "playerui/ZVPlayerNavigationBar.h"

using namespace zvplayeruitest;
using Screen = ZViPhonePlayerViewController;
using zvtest::Answer;

class PlayerPicturesTest : public PlayerScreenTest {
protected:
    // Renders the screen and checks it against the frame the surface presented.
    void checkPicture(const std::string& name, bool barsHidden, int expectCounter = -1) {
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
        auto area = media::destRect(frame->size(), screen->videoPlayer()->viewForPlay->bounds(), media::ScalingMode::Fit);
        double k = area.size.width / frame->width();
        // A patch left of the middle, below the navigation bar and above the
        // play bar (also when the EPG panel has grown it).
        // Scaling blends neighbouring pixels at the clip's block edges, so the
        // patch is compared on average.
        double sum = 0;
        int n = 0;
        for (int fy = 20; fy < 30; ++fy) {
            for (int fx = 10; fx < 30; ++fx) {
                auto want = frame->pixel(fx, fy);
                auto got = shot->pixel(static_cast<int>(area.origin.x + (fx + 0.5) * k),
                                       static_cast<int>(area.origin.y + (fy + 0.5) * k));
                sum += std::abs(want.r - got.r) + std::abs(want.g - got.g) + std::abs(want.b - got.b);
                n += 3;
            }
        }
        EXPECT_LE(sum / n, 12) << "the picture's patch differs from the presented frame";
        if (barsHidden) {
            int c = media::testing::readFrameCounter(*shot, static_cast<int>(area.origin.x),
                                                     static_cast<int>(area.origin.y), k);
            EXPECT_EQ(c, media::testing::readFrameCounter(*frame, 0, 0, 1));
            if (expectCounter >= 0) {
                EXPECT_NEAR(c, expectCounter, 2);
            }
        }
        EXPECT_TRUE(driver.writePng(pngPath(name), 1));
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
    portal().answer("getEPGInfoList", Answer::ok({{"epgs", core::Json::array({entry("a", t - 7200, t - 3600),
                                                                               entry("b", t - 3600, t - 30),
                                                                               entry("c", t - 30, t + 1800),
                                                                               entry("d", t + 1800, t + 3600)})}}));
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
    auto s = open([&](Screen& sc) { sc.setiPhonePlayerWithPlaybackChannelAndPlaybackEpg(channel, epg, std::nullopt, root); });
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
