#pragma once
// The player screen on the real engine: the counter media of the media tests
// served by the shared stream origin (a live channel with its DVR form, a
// recording, a VOD programme, an MP4, a truncated file), the fake portal's
// play right, a presenting screen in a landscape-capable window, and a
// recording switch-screen seat.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/media/Reaper.h"
#include "platform/media/VideoSurface.h"
#include "platform/media/testing/MediaTestSupport.h"
#include "player/ZVVideoPlayer.h"
#include "playerui/ZVPlayerAd.h"
#include "playerui/ZViPhonePlayerViewController.h"
#include "playerui/testing/PlayerUiTestFixture.h"
#include "shell/ZVSystemUtil.h"
#include "vod/ZVVodUtil.h"

namespace zvplayeruitest {

class PlayerScreenTest : public PlayerUiTest {
protected:
    void SetUp() override {
        PlayerUiTest::SetUp();
        media = std::make_unique<media::testing::RealHarness>();
        if (!media->ok()) GTEST_SKIP() << "ffmpeg cannot make the test media";
        media::Backend::setCurrent(media->backend());
        ZVVodUtil::resetSharedSingleton();
        ZVPlayerAd::resetForTests();
        portal().answer("getConfig", zvtest::Answer::ok({{"4", portal().address() + "auth"}, {"42", 60}}));
        // The application fetches the configuration when it becomes active,
        // before any screen can open the player; the engine takes its
        // time-shift window from the stored one when it is made.
        ZVSystemUtil::sharedSingleton().getConfig(ZVSystemUtil::kConfigAllKey);
        setSupportedResolutions(core::Json{{"sd", 1}, {"hd", 3}});
        answerRight("authResultOk", "?t=A");
        root = ui::create<ui::ViewController>();
        window->setRootViewController(root);
    }
    void TearDown() override {
        if (screen && screen->videoPlayer()) screen->cleanAndDismissPlayer();
        screen.reset();
        root.reset();
        pump();
        media::Reaper::shared().drain();
        core::RunLoop::main().runUntilIdle();
        ZVPlayerAd::resetForTests();
        media::Backend::setCurrent(nullptr);
        media.reset();
        ZVVodUtil::resetSharedSingleton();
        PlayerUiTest::TearDown();
    }

    void answerRight(const std::string& code, const std::string& appendix) {
        portal().serveHttp("/auth", zvtest::FakePortal::keyValueText({{"errorCode", code},
                                                                      {"strPlayAppending", appendix},
                                                                      {"strPreviewAppending", "?pv=1"},
                                                                      {"previewDuration", "30"}}));
    }
    size_t rightRequests() {
        size_t n = 0;
        for (const auto& r : portal().requests())
            if (r.path == "/auth") ++n;
        return n;
    }

    // ---- what to play ----
    ZVLiveInfoWithCurrentEpgPtr liveChannel(const std::string& id = "C1", std::string url = {}) {
        if (url.empty()) url = media->live();
        auto c = std::make_shared<ZVLiveInfoWithCurrentEpg>();
        c->liveInfo->channelID = id;
        c->liveInfo->channelName = "频道一";
        c->liveInfo->channelUrl = core::Json{{"sd", url}, {"hd", url}};
        return c;
    }
    // A live channel that has aired a whole minute of the counter clip: its
    // window shows the last four of 60 one-second segments, so the live edge
    // is at 60 s and the time-shift form (an EVENT playlist from the first
    // segment) holds exactly the 60 s window the configuration names. The clip
    // is made once per test program; "" when ffmpeg cannot make it.
    std::string minuteLive() {
        static const bool made = [this] {
            auto dir = std::filesystem::path(media->origin().folder()) / "minute";
            std::filesystem::create_directories(dir);
            zvtest::CounterMedia clip;
            return zvtest::makeCounterMedia(dir.string(), kMinuteSegments, clip);
        }();
        if (!made) return {};
        media->origin().addLiveChannel("60", "minute/vod", kMinuteSegments, 4);
        media->origin().setDvrAsEvent("60", true);
        media->origin().advance("60", kMinuteSegments);
        return media->origin().url("/live/60/playlist.m3u8");
    }
    static constexpr int kMinuteSegments = 60;
    std::vector<ZVVodItemPtr> vodItems(const std::string& url = {}) {
        auto item = std::make_shared<ZVVodItem>();
        item->programID = "P1";
        item->programItemID = "I1";
        item->titleName = "计数节目";
        item->movieUrl = core::Json{{"sd", url.empty() ? media->vodHls() : url}};
        return {item};
    }

    // A recorded programme of the recording the origin serves (the counter
    // clip from 2026-01-01 00:00:00), on a charged channel: no advert.
    ZVEpgPtr recordedProgramme(const std::string& endTime = "20260101000010") {
        auto epg = std::make_shared<ZVEpg>();
        epg->programID = "E1";
        epg->programName = "录像节目";
        epg->startTime = "20260101000000";
        epg->endTime = endTime;
        epg->historyUrl = core::Json{{"sd", media->origin().url("/rec/20260101000000.mp4")}};
        return epg;
    }
    static ZVLiveInfoPtr catchUpChannel() {
        auto c = std::make_shared<ZVLiveInfo>();
        c->channelID = "C1";
        c->channelName = "频道一";
        c->charges = 1;
        return c;
    }

    // ---- opening and waiting ----
    // A new screen given the entry, presented without animation from the root.
    template <class Entry>
    std::shared_ptr<ZViPhonePlayerViewController> open(Entry&& entry) {
        screen = ui::create<ZViPhonePlayerViewController>();
        entry(*screen);
        root->presentViewController(screen, false);
        pump();
        return screen;
    }
    std::shared_ptr<ZViPhonePlayerViewController> openLive(double bet = 0, const std::string& url = {}) {
        return open([&](ZViPhonePlayerViewController& s) {
            s.setiPhonePlayerWithLiveInfoWithCurEpg(liveChannel("C1", url), bet, root);
        });
    }
    // A charged programme: it starts by itself, without a begin advert.
    static ZVVodInfoPtr chargedProgramme() {
        auto info = std::make_shared<ZVVodInfo>();
        info->programID = "P1";
        info->programName = "计数节目";
        info->columnID = "COL1";
        info->charges = 1;
        return info;
    }
    std::shared_ptr<ZViPhonePlayerViewController> openVod(const std::string& url = {},
                                                          ZVVodInfoPtr info = chargedProgramme()) {
        return open([&](ZViPhonePlayerViewController& s) {
            s.setiPhonePlayerWithProgramItemsAndPlayOffsetAndBeginPlayTime(vodItems(url), 0, 0, info, root);
        });
    }
    // Runs held work and the loop until `pred` holds or `seconds` of real time pass.
    bool waitFor(const std::function<bool()>& pred, double seconds = 30) {
        return core::RunLoop::main().runUntil(
            [&] {
                core::dispatch::runHeldGlobalWork();
                return pred();
            },
            seconds);
    }
    // The surface the screen's picture is drawn from.
    std::shared_ptr<media::VideoSurface> surface() const {
        if (!screen || !screen->videoPlayer() || !screen->videoPlayer()->viewForPlay) return nullptr;
        std::shared_ptr<media::VideoSurface> found;
        std::function<void(const ui::View&)> walk = [&](const ui::View& v) {
            if (found) return;
            if (auto* s = dynamic_cast<const media::VideoSurfaceView*>(&v); s && s->surface() && !v.isHidden()) {
                if (s->surface()->hasFrame()) found = s->surface();
            }
            for (auto& c : v.subviews()) walk(*c);
        };
        walk(*screen->videoPlayer()->viewForPlay);
        return found;
    }
    // The frame counter of the latest picture on the screen's surface; -1 without one.
    int counter() const {
        auto s = surface();
        auto img = s ? s->image() : nullptr;
        return img ? media::testing::readFrameCounter(*img, 0, 0, 1) : -1;
    }
    // Moves screen time on in half-second steps, each once the picture has
    // data to go on (the loading spinner is down).
    bool playFor(double seconds) {
        for (double t = 0; t < seconds; t += 0.5) {
            if (!waitFor([&] { return screen && !screen->isLoadingJuHuaShowing(); }, 20)) return false;
            driver.advance(std::min(0.5, seconds - t));
        }
        return waitFor([&] { return screen && !screen->isLoadingJuHuaShowing(); }, 20);
    }
    bool waitForFrame() {
        return waitFor([&] { return counter() >= 0; });
    }
    // Whether the picture moves on past `before` once screen time passes. The
    // presenting thread starts its clock when it gets to the new picture; on
    // a loaded machine that may come after the test moved its time, so time
    // goes on in small steps (as it would in a real player) until the picture
    // moves, up to two seconds more.
    bool movesOnFrom(int before) {
        for (int step = 0; step <= 20; ++step) {
            if (step > 0) driver.advance(0.1);
            if (waitFor([&] { return counter() > before; }, step == 0 ? 5 : 2)) return true;
        }
        return false;
    }
    // Puts a finger on the slider's thumb and moves it `share` of the way
    // along; the test lifts it.
    void dragSliderTo(const std::shared_ptr<ui::Slider>& slider, double share) {
        ui::Application::shared().layoutAll();
        auto thumb = slider->thumbRect();
        double way = slider->bounds().size.width - thumb.size.width;
        driver.touchDown({slider->convertPointToView({thumb.midX(), thumb.midY()}, nullptr)});
        driver.touchMove({slider->convertPointToView({thumb.size.width / 2 + share * way, thumb.midY()}, nullptr)});
    }
    // The counter of the picture the time-shift slider's value asks for in
    // the minute channel: whole seconds into its 60 s window.
    static int minuteCounterAt(double value) { return static_cast<int>(std::trunc(60 * value)) * 25; }

    std::unique_ptr<media::testing::RealHarness> media;
    // The coordinator's seat as the composition wires it, recorded.
    zvtest::ScreensRecorder::Seat& seat() { return recorder->seat; }
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ZViPhonePlayerViewController> screen;
};

}  // namespace zvplayeruitest
