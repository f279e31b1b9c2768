// The surface view in a desktop window: its pictures go to the display as
// planes, the display is woken on the main thread for each new one, and a real
// stream's frames appear in the window in order beneath the views over them.
#include <SDL.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libavutil/pixfmt.h>
}

#include "platform/core/Json.h"
#include "platform/desktop/DesktopDisplay.h"
#include "platform/media/AudioSink.h"
#include "platform/media/MoviePlayerController.h"
#include "platform/media/VideoSurface.h"
#include "platform/media/testing/MediaTestSupport.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Theme.h"
#include "platform/ui/Window.h"

namespace media::testing {
namespace {

// A picture of `format` whose luma is `y` everywhere and whose chroma is neutral.
std::shared_ptr<Picture> flatPicture(AVPixelFormat format, int w, int h, uint8_t y) {
    AVFrame* f = av_frame_alloc();
    f->format = format;
    f->width = w;
    f->height = h;
    EXPECT_GE(av_frame_get_buffer(f, 0), 0);
    for (int p = 0; p < 4 && f->data[p]; ++p)
        for (int row = 0; row < (p == 0 || format == AV_PIX_FMT_YUV444P ? h : (h + 1) / 2); ++row)
            std::fill(f->data[p] + row * f->linesize[p], f->data[p] + row * f->linesize[p] + f->linesize[p],
                      p == 0 ? y : 128);
    auto pic = Picture::ref(f);
    av_frame_free(&f);
    return pic;
}

VideoFrame frameOf(std::shared_ptr<Picture> pic) {
    VideoFrame f;
    f.width = pic->width();
    f.height = pic->height();
    f.picture = std::move(pic);
    return f;
}

class SurfaceViewFrames : public MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        ui::setDisplayChangeHook([this] { ++changes; });
        view->setSurface(surface);
        core::RunLoop::main().runUntilIdle();
        changes = 0;
    }
    void TearDown() override {
        ui::setDisplayChangeHook(nullptr);
        MediaTest::TearDown();
    }
    std::shared_ptr<VideoSurface> surface = std::make_shared<VideoSurface>();
    std::shared_ptr<VideoSurfaceView> view = ui::create<VideoSurfaceView>();
    int changes = 0;
};

TEST_F(SurfaceViewFrames, PlanesOfEachLayoutArriveAsFourTwoZeroWithAGrowingSerial) {
    ui::VideoFrameRef ref;
    EXPECT_FALSE(view->currentVideoFrame(ref)) << "no picture yet";

    struct Case {
        AVPixelFormat format;
        bool handedOver;  // planes straight from the decoder, no copy
    };
    const Case cases[] = {{AV_PIX_FMT_YUV420P, true},
                          {AV_PIX_FMT_YUVJ420P, true},
                          {AV_PIX_FMT_NV12, false},
                          {AV_PIX_FMT_YUV444P, false},
                          {AV_PIX_FMT_YUV420P, true}};
    uint64_t serial = 0;
    uint8_t level = 50;
    for (const auto& c : cases) {
        SCOPED_TRACE(av_get_pix_fmt_name(c.format));
        level += 30;
        auto pic = flatPicture(c.format, 64, 36, level);
        surface->present(frameOf(pic));
        ASSERT_TRUE(view->currentVideoFrame(ref));
        EXPECT_EQ(ref.width, 64);
        EXPECT_EQ(ref.height, 36);
        EXPECT_GT(ref.serial, serial);
        serial = ref.serial;
        EXPECT_EQ(ref.planes[0] == pic->frame()->data[0], c.handedOver);
        ASSERT_GE(ref.pitches[0], 64);
        ASSERT_GE(ref.pitches[1], 32);
        ASSERT_GE(ref.pitches[2], 32);
        // Limited-range conversions may move a level by one or two.
        EXPECT_NEAR(ref.planes[0][35 * ref.pitches[0] + 63], level, 2);
        EXPECT_NEAR(ref.planes[1][17 * ref.pitches[1] + 31], 128, 2);
        EXPECT_NEAR(ref.planes[2][17 * ref.pitches[2] + 31], 128, 2);
        // Asked again without a new picture: the same serial, so nothing is uploaded twice.
        ASSERT_TRUE(view->currentVideoFrame(ref));
        EXPECT_EQ(ref.serial, serial);
    }
    surface->clear();
    EXPECT_FALSE(view->currentVideoFrame(ref)) << "a cleared surface shows no picture";
}

TEST_F(SurfaceViewFrames, HandedPlanesOutliveTheSurfaceMovingOn) {
    surface->present(frameOf(flatPicture(AV_PIX_FMT_YUV420P, 32, 18, 200)));
    ui::VideoFrameRef ref;
    ASSERT_TRUE(view->currentVideoFrame(ref));
    // The decoder's next picture replaces the surface's, dropping its reference;
    // the display still reads the planes it was given (ASan sees any use after free).
    surface->present(frameOf(flatPicture(AV_PIX_FMT_YUV420P, 32, 18, 10)));
    surface->clear();
    EXPECT_EQ(ref.planes[0][17 * ref.pitches[0] + 31], 200);
}

TEST_F(SurfaceViewFrames, PicturesFromAnotherThreadWakeTheDisplayOnTheMainThreadOnce) {
    std::thread::id hookThread;
    ui::setDisplayChangeHook([&] {
        ++changes;
        hookThread = std::this_thread::get_id();
    });
    auto pic = flatPicture(AV_PIX_FMT_YUV420P, 32, 18, 100);
    std::thread presenter([&] {
        for (int i = 0; i < 20; ++i) surface->present(frameOf(pic));
    });
    presenter.join();
    EXPECT_EQ(changes, 0) << "nothing is called on the presenting thread";
    core::RunLoop::main().runUntilIdle();
    EXPECT_EQ(changes, 1) << "a burst of pictures is one wake";
    EXPECT_EQ(hookThread, mainThread);

    // The next picture wakes it again.
    surface->present(frameOf(pic));
    core::RunLoop::main().runUntilIdle();
    EXPECT_EQ(changes, 2);

    // A wake the run loop dropped unrun does not silence the surface for good.
    surface->present(frameOf(pic));
    core::RunLoop::main().resetWithVirtualClock();
    surface->present(frameOf(pic));
    core::RunLoop::main().runUntilIdle();
    EXPECT_EQ(changes, 3);

    // A view that is gone asks for nothing.
    view.reset();
    surface->present(frameOf(pic));
    core::RunLoop::main().runUntilIdle();
    EXPECT_EQ(changes, 3);
}

// A real clip played into the desktop window under SDL's dummy driver.
class WindowPlayback : public MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        harness = std::make_unique<RealHarness>();
        if (!harness->ok()) GTEST_SKIP() << "ffmpeg cannot make the test media";
        Backend::setCurrent(harness->backend());
        ui::Application::reset();
        ui::theme::reset();
        window = ui::create<ui::Window>();
        window->setBackgroundColor(ui::Color::whiteColor());
        window->makeKeyAndVisible();
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        ui::DesktopDisplayOptions o;
        o.scale = 1;
        o.refreshRate = 60;
        std::string error;
        display = ui::DesktopDisplay::open(o, &error);
        if (!display) {
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
            display = ui::DesktopDisplay::open(o, &error);
        }
        ASSERT_TRUE(display) << error;
    }
    void TearDown() override {
        movie.reset();
        display.reset();
        window.reset();
        ui::Application::reset();
        harness.reset();
        MediaTest::TearDown();
    }

    std::unique_ptr<RealHarness> harness;
    std::shared_ptr<ui::Window> window;
    std::unique_ptr<ui::DesktopDisplay> display;
    std::shared_ptr<MoviePlayerController> movie;
    std::shared_ptr<ProbeVideoSink> probe = std::make_shared<ProbeVideoSink>();
};

TEST_F(WindowPlayback, TheStreamsFramesAppearInOrderUnderThePlayBar) {
    // The clip's own size at scale 1: one window pixel is one video pixel.
    const ui::Rect videoRect(20, 100, 160, 90);
    movie = std::make_shared<MoviePlayerController>(harness->mp4());
    movie->setMovieSourceType(MovieSourceTypeStreaming);
    movie->setProbe(probe);
    movie->view()->setFrame(videoRect);
    window->addSubview(movie->view());
    auto playBar = ui::create<ui::View>(ui::Rect(20, 160, 160, 30));
    playBar->setBackgroundColor(ui::Color::rgba(1, 0, 0));
    window->addSubview(playBar);

    auto& loop = core::RunLoop::main();
    loop.runFor(1.0 / 60);  // the views drawn once before the video starts
    movie->play();
    constexpr int kFrames = 30;
    constexpr double kRefresh = 1.0 / 60, kFrame = 1.0 / 25;
    std::vector<int> shown;
    for (int n = 0; n < kFrames; ++n) {
        // The display draws each new picture by itself, woken by the surface.
        uint64_t before = display->framesPresented();
        // Up to frame n's time, then one refresh, which is short of frame n + 1.
        if (n > 0) loop.runFor(kFrame - kRefresh);
        ASSERT_TRUE(waitFor([&] { return probe->last().counter == n; })) << "decoded " << probe->last().counter;
        loop.runFor(kRefresh);
        ASSERT_GT(display->framesPresented(), before) << "frame " << n;
        ASSERT_EQ(probe->last().counter, n);
        auto pixels = display->capture();
        ASSERT_TRUE(pixels);
        shown.push_back(readFrameCounter(*pixels, 20, 100));
        EXPECT_EQ(pixels->pixel(100, 175), (ui::Pixel{255, 0, 0, 255})) << "the play bar lies over frame " << n;
    }
    std::vector<int> expected(kFrames);
    for (int n = 0; n < kFrames; ++n) expected[n] = n;
    EXPECT_EQ(shown, expected);

    // Without a window the renderer draws the same picture through cairo.
    display.reset();
    auto drawn = ui::Renderer::renderScreen(1);
    EXPECT_EQ(readFrameCounter(*drawn, 20, 100), kFrames - 1);
}

TEST_F(WindowPlayback, SoundGoesToTheDeviceAndClosingItLeavesTheWindowOpen) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    core::settings::set("media.audioOutput", "device");
    std::atomic<AudioSink*> sink{nullptr};
    FfmpegBackend::Options o;
    o.audioSinkFactory = [&] {
        auto s = AudioSink::makeDefault();
        sink = s.get();
        return s;
    };
    Backend::setCurrent(std::make_shared<FfmpegBackend>(o));
    movie = std::make_shared<MoviePlayerController>(harness->mp4());
    movie->setMovieSourceType(MovieSourceTypeStreaming);
    movie->setProbe(probe);
    movie->view()->setFrame(ui::Rect(20, 100, 160, 90));
    window->addSubview(movie->view());
    auto playBar = ui::create<ui::View>(ui::Rect(20, 160, 160, 30));
    playBar->setBackgroundColor(ui::Color::rgba(1, 0, 0));
    window->addSubview(playBar);
    movie->play();
    bool started = waitFor([&] { return probe->count() >= 1; });
    bool isDevice = dynamic_cast<SdlAudioSink*>(sink.load()) != nullptr;
    // The session and its sink end on the playback threads while the window stays.
    movie->stop();
    movie.reset();
    settle();
    ::unsetenv("SDL_AUDIODRIVER");
    ASSERT_TRUE(started);
    ASSERT_TRUE(isDevice) << "the dummy driver opens a device";
    EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "closing the sound ended the window's video";
    playBar->setBackgroundColor(ui::Color::rgba(0, 0, 1));
    auto pixels = display->capture();
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->pixel(100, 175), (ui::Pixel{0, 0, 255, 255}));
}

}  // namespace
}  // namespace media::testing
