// The advert manager with real media: pictures fetched by the image loader
// from a loopback origin and red-tinted video adverts decoded by the real core.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "foundation/ZVImageUtil.h"
#include "platform/core/FileLocations.h"
#include "platform/media/FfmpegBackend.h"
#include "platform/media/Reaper.h"
#include "platform/media/VideoSurface.h"
#include "platform/ui/Renderer.h"
#include "playerui/ZVPlayerAd.h"
#include "playerui/testing/PlayerUiTestFixture.h"
#include "testing/streams/StreamOrigin.h"
#include "testing/streams/TestMedia.h"

using namespace zvplayeruitest;

namespace {

// Made once for the program: a 15 s and a 3 s red-tinted counter clip and a PNG.
struct AdvertMedia {
    // An empty folder tells the destructor that there is nothing to delete.
    std::string folder;
    std::unique_ptr<zvtest::StreamOrigin> origin;
    bool ok = false;
    // The function-local static is built on first use and kept until the program exits, so the
    // ffmpeg runs are paid for once however many tests ask.
    static AdvertMedia& shared() {
        static AdvertMedia m = make();
        return m;
    }
    // The origin goes first because it was opened on this folder; only then are the files removed.
    ~AdvertMedia() {
        origin.reset();
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }
    AdvertMedia() = default;
    // std::exchange empties the source's folder name. make() may return its local by a move, and a
    // source that kept the name would delete the directory in its destructor while the new object
    // still needed it.
    AdvertMedia(AdvertMedia&& o) noexcept
        : folder(std::exchange(o.folder, {})), origin(std::move(o.origin)), ok(o.ok) {}

private:
    // Every early return leaves ok false, which makes the fixture skip its tests. The folder name
    // is stored as soon as it exists, so a half-made directory is still removed at exit.
    static AdvertMedia make() {
        AdvertMedia m;
        if (!zvtest::haveFfmpeg()) return m;
        m.folder = core::files::makeTempDir("zv-playerui-ads");
        zvtest::CounterMedia counter;
        if (!zvtest::makeCounterMedia(m.folder, 15, counter)) return m;
        for (const auto& [name, seconds] : std::vector<std::pair<std::string, int>>{{"red15", 15}, {"red3", 3}}) {
            // The mixer keeps red and adds 0.3 of green and blue to it, while green and blue fall
            // to 0.15 of themselves. A white pixel becomes about (255, 38, 38), which passes the
            // red test in the video case.
            const std::string cmd = "ffmpeg -nostdin -y -loglevel error -i '" + counter.mp4 + "' -t " +
                                    std::to_string(seconds) +
                                    " -vf 'colorchannelmixer=rr=1:rg=0.3:rb=0.3:gr=0:gg=0.15:gb=0:br=0:bg=0:bb=0.15'"
                                    " -c:v libx264 -preset ultrafast -g 25 -c:a aac '" +
                                    m.folder + "/" + name + ".mp4'";
            if (std::system(cmd.c_str()) != 0) return m;
        }
        // The unnamed stream closes at the end of this statement, so the picture is complete on
        // disk before the origin starts.
        std::ofstream(m.folder + "/begin.png", std::ios::binary)
            << ui::Image::solid(284, 160, ui::Pixel{30, 90, 200, 255})->pngData();
        m.origin = std::make_unique<zvtest::StreamOrigin>(m.folder);
        m.ok = true;
        return m;
    }
};

// Stores the run loop's time at each event. Image and video endings share the finished list, so a
// test should run one kind of advert if it reads finished[0].
class AdvertRecorder : public ZVPlayerAdDelegate {
public:
    void ZVPlayerAd_AdBeginDidFinish(ZVPlayerAd*, const ZVAdvertisementPtr&) override {
        finished.push_back(core::RunLoop::main().now());
    }
    void ZVPlayerAd_AdVideoBeginDidPlay(ZVPlayerAd*, const ZVAdvertisementPtr&) override {
        ready.push_back(core::RunLoop::main().now());
    }
    void ZVPlayerAd_AdVideoBeginDidFinish(ZVPlayerAd*, const ZVAdvertisementPtr&) override {
        finished.push_back(core::RunLoop::main().now());
    }
    std::vector<double> ready, finished;
};

class AdvertRealMediaTest : public PlayerUiTest {
protected:
    void SetUp() override {
        PlayerUiTest::SetUp();
        media = &AdvertMedia::shared();
        // GTEST_SKIP returns from here, and TearDown still runs, so the manager may be null there.
        if (!media->ok) GTEST_SKIP() << "ffmpeg cannot make the advert media";
        // The origin is shared by all the tests; clearing its log keeps one test's request counts
        // out of the next.
        media->origin->clearLog();
        ZVPlayerAd::resetForTests();
        media::Backend::setCurrent(std::make_shared<media::FfmpegBackend>());
        window->setFrame({0, 0, 568, 320});
        layer = ui::create<ui::View>(ui::Rect{0, 0, 568, 320});
        layer->setBackgroundColor(ui::Color::black());
        window->addSubview(layer);
        manager = ZVPlayerAd::sharedSingleton();
        rec = std::make_shared<AdvertRecorder>();
        manager->setDelegatePlayerAd(rec);
        manager->setupAdWebViewBeginWithBaseView(layer, layer->bounds());
        manager->setupAdWebViewPauseWithBaseView(layer, {184, 85, 200, 150});
        manager->setupAdVideoViewBeginWithBaseView(layer);
    }
    void TearDown() override {
        if (manager) manager->finishVideoAdBegin();
        manager.reset();
        ZVPlayerAd::resetForTests();
        media::Reaper::shared().drain();
        media::Backend::setCurrent(nullptr);
        PlayerUiTest::TearDown();
    }
    // Only the video list is filled; the rest comes from noAdverts(). The lambda holds its own
    // shared pointer, so the advert outlives this function.
    void serveVideo(const std::string& url, double duration) {
        auto ad = std::make_shared<ZVAdvertisement>();
        ad->adID = "video";
        ad->adType = "2";
        ad->adShowUrl = url;
        ad->adDuration = duration;
        ZVPlayerAdverts s = zvtest::ScreensRecorder::noAdverts();
        s.videoBeginList = [ad] { return ZVPlayerAdverts::List{ad}; };
        recorder->serveAdverts(std::move(s));
    }
    // The middle of the rendered screen, which no label or button covers.
    ui::Pixel middlePixel() const {
        // At scale 1 the 568 by 320 layer gives the pixel at (284, 200).
        auto img = ui::Renderer::render(*layer, 1);
        return img->pixel(img->pixelWidth() / 2, img->pixelHeight() / 2 + 40);
    }
    // A patch below the labels, in the rendered layer and in the surface's own picture.
    bool pictureMatchesSurface() const {
        // Compares one point of the screen with the point of the frame it came from, by undoing
        // the scaling of the destination rectangle. If a 1136 by 640 frame filled the 568 by 320
        // view, the screen point (284, 224) would map to (568, 448) in the frame.
        auto view = manager->viewAVPlayer;
        auto frame = view->surface() ? view->surface()->image() : nullptr;
        // With no frame yet the answer is false, so a caller that polls simply goes on waiting.
        if (!frame) return false;
        const ui::Rect dest = media::destRect(frame->size(), view->bounds(), view->scalingMode());
        auto shot = ui::Renderer::render(*layer, 1);
        const ui::Point at{dest.midX(), dest.minY() + dest.height() * 0.7};
        const int sx = static_cast<int>((at.x - dest.x()) * frame->pixelWidth() / dest.width());
        const int sy = static_cast<int>((at.y - dest.y()) * frame->pixelHeight() / dest.height());
        const ui::Pixel a = shot->pixel(static_cast<int>(at.x), static_cast<int>(at.y));
        const ui::Pixel b = frame->pixel(sx, sy);
        // Scaling can shift a colour slightly, so each channel may differ by up to 24: 200 against
        // 176 matches, 200 against 175 does not.
        auto near = [](int x, int y) { return std::abs(x - y) <= 24; };
        return near(a.r, b.r) && near(a.g, b.g) && near(a.b, b.b);
    }
    // This member has the same name as the media namespace. A name before :: is looked up among
    // namespaces and types only, so media::Backend still resolves inside the class.
    AdvertMedia* media = nullptr;
    std::shared_ptr<ZVPlayerAd> manager;
    std::shared_ptr<AdvertRecorder> rec;
    std::shared_ptr<ui::View> layer;
};

}  // namespace

TEST_F(AdvertRealMediaTest, ImageBeginAdvertFromTheOriginCountsDownTenSeconds) {
    const std::string url = media->origin->url("/begin.png");
    ZVImageUtil::sharedSingleton()->getImageByUrl(url, true);
    ASSERT_TRUE(core::RunLoop::main().runUntil(
        [&] {
            // Held global-queue work is run on each poll so that the loader can make progress
            // while the test waits.
            core::dispatch::runHeldGlobalWork();
            return ZVImageUtil::sharedSingleton()->getImageByUrl(url, false) != nullptr;
        },
        30));
    // The polling above must not have caused further fetches.
    EXPECT_EQ(media->origin->requestCount("/begin.png"), 1u);
    auto ad = std::make_shared<ZVAdvertisement>();
    ad->adID = "img";
    ad->adType = "1";
    ad->adShowUrl = url;
    ad->adDuration = 10;
    ZVPlayerAdverts s = zvtest::ScreensRecorder::noAdverts();
    s.withChannelId = [ad](const std::string&, const std::string&) { return ZVPlayerAdverts::List{ad}; };
    recorder->serveAdverts(std::move(s));
    manager->showAdWithChannelId("1", "1");
    pump();
    // Taken straight after pump() with no advance between, because the ending is checked against
    // it to 1e-9.
    const double start = core::RunLoop::main().now();
    EXPECT_EQ(manager->labelAdBeginTimeCountDown->text(), "广告剩余10秒");
    const ui::Pixel p = middlePixel();
    // PNG is lossless, so the blue of the solid picture comes back exactly.
    EXPECT_EQ(p.b, 200);
    driver.writePng(pngPath("playerui-advert-begin.png"));
    // The two advances stop at 9.99 and 10.01 seconds, on either side of the ending.
    driver.advance(9.99);
    EXPECT_TRUE(rec->finished.empty());
    EXPECT_EQ(manager->labelAdBeginTimeCountDown->text(), "广告剩余1秒");
    driver.advance(0.02);
    ASSERT_EQ(rec->finished.size(), 1u);
    EXPECT_NEAR(rec->finished[0] - start, 10.0, 1e-9);
}

TEST_F(AdvertRealMediaTest, VideoAdvertShowsItsRedFramesAndEndsOneSecondAfterZero) {
    serveVideo(media->origin->url("/red15.mp4"), 15);
    manager->showVideoAdBeginWithAdId(std::nullopt);
    pump();
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return !rec->ready.empty(); }, 30));
    const double readyAt = rec->ready.front();
    // Let a few frames be presented on the virtual clock.
    ASSERT_TRUE(core::RunLoop::main().runUntil(
        [&] {
            driver.advance(0.04);
            const ui::Pixel p = middlePixel();
            // The red floor rejects the black layer seen before the first frame, and the ratios
            // accept only a tinted picture.
            return p.r > 60 && p.r > 2 * p.g && p.r > 2 * p.b;
        },
        30));
    driver.advance(1.0);  // the countdown's first tick
    // rfind at position 0 is a starts-with test; the number is left open because the loop above
    // used an unknown amount of time.
    EXPECT_EQ(manager->labVideoAdTimer->text().rfind("广告剩余", 0), 0u);
    driver.writePng(pngPath("playerui-advert-video.png"));
    // What the screen shows is the frame the surface presented, placed by its destination rectangle.
    EXPECT_TRUE(core::RunLoop::main().runUntil([&] { return pictureMatchesSurface(); }, 20));
    // Measured from readyAt because the earlier steps vary: if 1.4 seconds have passed, this
    // advances 14.5.
    driver.advance(readyAt + 15.9 - core::RunLoop::main().now());
    EXPECT_TRUE(rec->finished.empty());
    driver.advance(0.2);
    ASSERT_EQ(rec->finished.size(), 1u);
    EXPECT_NEAR(rec->finished[0] - readyAt, 16.0, 1e-6);
}

TEST_F(AdvertRealMediaTest, AShortClipFitsTheCountdownToItsRange) {
    // The advert claims 15 seconds but the file holds 3, so the two lengths disagree on purpose.
    serveVideo(media->origin->url("/red3.mp4"), 15);
    manager->showVideoAdBeginWithAdId(std::nullopt);
    pump();
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return !rec->ready.empty(); }, 30));
    const double readyAt = rec->ready.front();
    // Six seconds cover the fitted ending at 4 but not the ending at 16 that a 15-second countdown
    // would give.
    driver.advance(6);
    ASSERT_EQ(rec->finished.size(), 1u);
    // Ready with a 3 s range: 3, 2, 1, 0 and the end one second later.
    EXPECT_NEAR(rec->finished[0] - readyAt, 4.0, 1e-6);
}
