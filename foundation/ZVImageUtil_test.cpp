/*
 * Exercises the image loader against a real HTTP server on the loopback interface. The fixture
 * holds global-queue work back and puts the main loop on a virtual clock. A test therefore asks
 * for an image, runs the held download on a worker thread, then drains the main loop so that
 * main-queue listeners hear of it. Between these steps it checks the held-work count, the server's
 * hit counter, the cache folder and what the listeners recorded. Resetting the loader drops memory
 * but keeps the disk folder, which is how a disk hit is told from a memory hit.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ZVDigest.h"
#include "foundation/ZVImageUtil.h"
#include "platform/core/Dispatch.h"
#include "platform/core/FileLocations.h"
#include "platform/core/Json.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Settings.h"
#include "platform/core/Text.h"

namespace {

// A loopback image host: "/ok/…" serves a 4×2 PNG, "/missing/…" 404,
// "/text/…" a body that is no image, "/cut/…" half the PNG and then hangs up.
class ImageServer {
public:
    ImageServer() {
        // Encoded before the server thread starts, so the handlers only read it and need no lock.
        png = ui::Image::solid(4, 2, ui::Pixel{200, 10, 10, 255})->pngData();
        // The first path segment picks the behaviour and the rest is free, so a test can choose
        // its own file name and with it its own cache entry.
        server.Get(R"(/(\w+)/.*)", [this](const httplib::Request& req, httplib::Response& res) {
            ++hits;
            const std::string kind = req.matches[1];
            if (kind == "ok") {
                res.set_content(png, "image/png");
            } else if (kind == "text") {
                res.set_content("hello", "text/plain");
            } else if (kind == "cut") {
                // The full length is announced but half is sent, and returning false ends the
                // connection, so the client sees a body shorter than promised.
                res.set_content_provider(png.size(), "image/png", [this](size_t, size_t, httplib::DataSink& sink) {
                    sink.write(png.data(), png.size() / 2);
                    return false;
                });
            } else {
                res.status = 404;
            }
        });
        // The system picks a free port. It must be known before any test calls url(), so binding
        // happens here and not on the server thread.
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        // The socket already listens; waiting for the accept loop keeps stop() from racing its start.
        while (!server.is_running()) std::this_thread::yield();
    }
    ~ImageServer() { stop(); }
    // May run twice, once from a test that wants the host gone and again from the destructor; the
    // joinable() check lets the second call pass.
    void stop() {
        server.stop();
        if (thread.joinable()) thread.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }

    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::atomic<int> hits{0};
    std::string png;
};

struct Told {
    std::string url;
    std::shared_ptr<ui::Image> image;
    // Sampled inside the callback, because the thread it ran on cannot be found out afterwards.
    bool onMain;
};

class RecordingListener : public ZVImageUtilDownloadDelegate {
public:
    void didDownLoadImage(const std::string& url, const std::shared_ptr<ui::Image>& image) override {
        // Callbacks can come from the worker thread as well as from the main loop, so the list is
        // guarded.
        std::lock_guard lock(mutex);
        told.push_back({url, image, core::dispatch::isMainThread()});
    }
    std::vector<Told> snapshot() {
        std::lock_guard lock(mutex);
        return told;
    }
    std::mutex mutex;
    std::vector<Told> told;
};

class ZVImageUtilTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A new temporary home gives each test an empty disk cache, which resetForTests() alone
        // would not, since it leaves the disk alone.
        core::files::setHome(core::files::makeTempDir("fnd-image"));
        core::RunLoop::main().resetWithVirtualClock();
        ZVImageUtil::resetForTests();
        // Downloads wait until the test runs them, so it decides the interleaving.
        core::dispatch::setHoldGlobalWork(true);
    }
    void TearDown() override {
        // Work a test left held is run now, while the server member still exists; the fixture is
        // destroyed only after TearDown. The loader is replaced afterwards, so these late
        // downloads still find the one that started them.
        core::dispatch::setHoldGlobalWork(false);
        core::dispatch::runHeldGlobalWork();
        ZVImageUtil::resetForTests();
        core::RunLoop::main().resetWithVirtualClock();
    }
    // Runs the held work on another thread, as the global queue would.
    static size_t runGlobalWork() {
        size_t ran = 0;
        // A thread of its own makes isMainThread() false inside the work. The join means the work
        // is over, and `ran` is safe to read, when this returns.
        std::thread worker([&] { ran = core::dispatch::runHeldGlobalWork(); });
        worker.join();
        return ran;
    }
    // Looked up on each use, because a pointer kept across resetForTests() would still lead to the
    // old loader.
    static std::shared_ptr<ZVImageUtil> loader() { return ZVImageUtil::sharedSingleton(); }

    ImageServer server;
};

TEST_F(ZVImageUtilTest, ManyAsksOneDownloadAndListenersOnTheirQueues) {
    auto onMain = std::make_shared<RecordingListener>();
    auto onGlobal = std::make_shared<RecordingListener>();
    auto removed = std::make_shared<RecordingListener>();
    loader()->addDelegate(onMain, core::dispatch::main());
    loader()->addDelegate(onGlobal, core::dispatch::global());
    loader()->addDelegate(removed, core::dispatch::main());
    loader()->removeDelegate(removed);

    const std::string url = server.url("/ok/poster.png");
    // Five asks all answer nullptr, yet one job is held: the first ask starts it and the other
    // four find the URL already being fetched.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(loader()->getImageByUrl(url, true), nullptr);
    EXPECT_EQ(core::dispatch::heldGlobalWorkCount(), 1u);
    EXPECT_FALSE(loader()->getImageLocalUrl(url).has_value());

    runGlobalWork();  // the download, then the global listener's call it queued
    EXPECT_EQ(server.hits.load(), 1);
    auto toldGlobal = onGlobal->snapshot();
    ASSERT_EQ(toldGlobal.size(), 1u);
    EXPECT_EQ(toldGlobal[0].url, url);
    EXPECT_FALSE(toldGlobal[0].onMain);
    EXPECT_TRUE(onMain->snapshot().empty()) << "the main-queue listener waits for the main loop";
    core::RunLoop::main().runUntilIdle();
    auto toldMain = onMain->snapshot();
    ASSERT_EQ(toldMain.size(), 1u);
    EXPECT_EQ(toldMain[0].url, url);
    ASSERT_TRUE(toldMain[0].image);
    EXPECT_EQ(toldMain[0].image->pixelWidth(), 4);
    EXPECT_EQ(toldMain[0].image->pixelHeight(), 2);
    EXPECT_TRUE(toldMain[0].onMain);

    // Both listeners get the very same image object, not a decoded copy each.
    EXPECT_EQ(toldMain[0].image, toldGlobal[0].image);
    EXPECT_TRUE(removed->snapshot().empty());

    // From memory now, without a new request; the file carries the URL's MD5 as name.
    EXPECT_EQ(loader()->getImageByUrl(url, true), toldMain[0].image);
    EXPECT_EQ(core::dispatch::heldGlobalWorkCount(), 0u);
    // The expected path is built by hand and not with cachePathForUrl(), so a change to the naming
    // scheme fails here; files cached under the old names would no longer be found.
    EXPECT_EQ(loader()->getImageLocalUrl(url), core::files::join(core::files::join(core::files::caches(), "image"),
                                                                 core::text::hex(ZVDigest::md5(url))));
    EXPECT_EQ(server.hits.load(), 1);
}

TEST_F(ZVImageUtilTest, ConcurrentAsksStartOneDownload) {
    const std::string url = server.url("/ok/race.png");
    std::vector<std::thread> askers;
    // Eight threads race through the check for a running download and its registration. If the two
    // were not one atomic step, more than one job could be held.
    for (int i = 0; i < 8; ++i) askers.emplace_back([&] { loader()->getImageByUrl(url, true); });
    for (auto& t : askers) t.join();
    EXPECT_EQ(core::dispatch::heldGlobalWorkCount(), 1u);
}

TEST_F(ZVImageUtilTest, DamagedCacheFileIsFetchedAgain) {
    const std::string url = server.url("/ok/damaged.png");
    // The first 20 bytes of a PNG are its signature and the start of its header chunk, so the file
    // exists but cannot be decoded.
    ASSERT_TRUE(core::files::writeFileAtomic(ZVImageUtil::cachePathForUrl(url), server.png.substr(0, 20)));
    EXPECT_EQ(loader()->getImageByUrl(url, false), nullptr);
    EXPECT_EQ(loader()->getImageByUrl(url, true), nullptr);
    runGlobalWork();
    // With the memory cache gone, the image below can come only from the file on disk.
    ZVImageUtil::resetForTests();
    ASSERT_TRUE(loader()->getImageByUrl(url, false)) << "the download replaced the damaged file";
}

TEST_F(ZVImageUtilTest, DiskHitAfterTheLoaderStartsAgain) {
    const std::string url = server.url("/ok/logo.png");
    loader()->getImageByUrl(url, true);
    runGlobalWork();
    ASSERT_TRUE(loader()->getImageLocalUrl(url).has_value());

    ZVImageUtil::resetForTests();
    // With the host down and no job held, the disk is the one source left for the image.
    server.stop();
    auto image = loader()->getImageByUrl(url, true);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 4);
    EXPECT_EQ(core::dispatch::heldGlobalWorkCount(), 0u);
}

TEST_F(ZVImageUtilTest, FailedDownloadsLeaveNoFileAndMayBeTriedAgain) {
    auto listener = std::make_shared<RecordingListener>();
    loader()->addDelegate(listener, core::dispatch::main());
    const std::vector<std::string> urls = {
        server.url("/missing/a.png"),
        server.url("/text/b.png"),
        server.url("/cut/c.png"),
        "http://127.0.0.1:1/refused.png",
    };
    // Four ways to fail: an error status, a body that is no image, a body cut short and a refused
    // connection. Each URL is asked for twice, and the second ask must hold a job again, which
    // shows that the failure took the URL out of the set of running downloads.
    for (const auto& url : urls) {
        EXPECT_EQ(loader()->getImageByUrl(url, true), nullptr) << url;
        EXPECT_EQ(runGlobalWork(), 1u) << url;
        core::RunLoop::main().runUntilIdle();
        EXPECT_FALSE(loader()->getImageLocalUrl(url).has_value()) << url;
        EXPECT_EQ(loader()->getImageByUrl(url, false), nullptr) << url;
        loader()->getImageByUrl(url, true);
        EXPECT_EQ(core::dispatch::heldGlobalWorkCount(), 1u) << "a failure does not block a later try: " << url;
        runGlobalWork();
    }
    // Listeners are not told of failures, so one that waits for a URL gets no signal when its
    // download fails.
    EXPECT_TRUE(listener->snapshot().empty());
    EXPECT_TRUE(core::files::list(ZVImageUtil::cacheFolder()).empty()) << "not even a partial or temporary file";
}

TEST_F(ZVImageUtilTest, APictureLongerThanItsLimitIsNotTaken) {
    auto listener = std::make_shared<RecordingListener>();
    loader()->addDelegate(listener, core::dispatch::main());
    const std::string url = server.url("/ok/big.png");
    // One byte below the size of the picture, so the limit is just exceeded.
    core::settings::set("images.maxBytes", static_cast<long long>(server.png.size()) - 1);
    loader()->getImageByUrl(url, true);
    runGlobalWork();
    core::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(listener->snapshot().empty());
    EXPECT_TRUE(core::files::list(ZVImageUtil::cacheFolder()).empty());

    // A limit equal to the size lets the picture through, so the bound is inclusive. The earlier
    // refusal did not block this second try either.
    core::settings::set("images.maxBytes", static_cast<long long>(server.png.size()));
    loader()->getImageByUrl(url, true);
    runGlobalWork();
    core::RunLoop::main().runUntilIdle();
    EXPECT_EQ(listener->snapshot().size(), 1u);
    // Put back here, since SetUp and TearDown make no such call.
    core::settings::reset();
}

// Posters and cells never fill more than a screen: their cap is the view's.
TEST_F(ZVImageUtilTest, APictureLargerThanAViewNeedsIsNotTaken) {
    auto listener = std::make_shared<RecordingListener>();
    loader()->addDelegate(listener, core::dispatch::main());
    // The picture has 4 × 2 = 8 pixels and the cap is 7, one too few.
    core::settings::set("images.maxViewPixels", 4 * 2 - 1);
    loader()->getImageByUrl(server.url("/ok/poster.png"), true);
    runGlobalWork();
    core::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(listener->snapshot().empty());
    EXPECT_TRUE(core::files::list(ZVImageUtil::cacheFolder()).empty());
    // Nor from the disk cache.
    const std::string cached = server.url("/ok/cached.png");
    ASSERT_TRUE(core::files::writeFileAtomic(ZVImageUtil::cachePathForUrl(cached), server.png));
    EXPECT_EQ(loader()->getImageByUrl(cached, false), nullptr);
    core::settings::reset();
    // The same file loads once the cap is back at its default. No download was allowed, so the
    // refusal must have left the file in place.
    EXPECT_NE(loader()->getImageByUrl(cached, false), nullptr);
}

TEST_F(ZVImageUtilTest, OnlyWebUrlsAreFetched) {
    for (const std::string& url : {std::string(), std::string("file:///etc/hosts"), std::string("ftp://127.0.0.1/x"),
                                   std::string("/ok/relative.png")}) {
        // An accepted URL would answer nullptr on its first ask too, so the count of held jobs
        // below is what proves the refusal.
        EXPECT_EQ(loader()->getImageByUrl(url, true), nullptr) << url;
    }
    EXPECT_EQ(core::dispatch::heldGlobalWorkCount(), 0u);
    loader()->getImageByUrl(core::text::toUpperAscii("http://") + server.url("/ok/x.png").substr(7), true);
    EXPECT_EQ(core::dispatch::heldGlobalWorkCount(), 1u);
}

TEST_F(ZVImageUtilTest, DeletesOnlyInsideItsCacheFolder) {
    const std::string url = server.url("/ok/advert.png");
    loader()->getImageByUrl(url, true);
    runGlobalWork();
    const std::string cached = loader()->getImageLocalUrl(url).value();

    const std::string outside = core::files::join(core::files::documents(), "keep.png");
    ASSERT_TRUE(core::files::writeFileAtomic(outside, server.png));
    const std::string folder = ZVImageUtil::cacheFolder();
    // The second path starts with the cache folder's own text but climbs out of it, so a plain
    // prefix comparison would accept it. The folder itself, a name that is not there and the empty
    // path are refused as well.
    for (const std::string& path : {outside, folder + "/../../../Documents/keep.png", folder, folder + "/",
                                    folder + "/nothing-here", std::string()}) {
        EXPECT_FALSE(loader()->deleteLocalImage(path)) << path;
    }
    EXPECT_TRUE(core::files::exists(outside));
    EXPECT_TRUE(core::files::isDirectory(folder));

    // The "." step still ends at the cached file, so a path counts by where it leads and not by
    // its spelling. The name holds only the MD5 of the URL, yet the memory copy kept under the URL
    // has to go too.
    EXPECT_TRUE(loader()->deleteLocalImage(folder + "/./" + core::text::hex(ZVDigest::md5(url))));
    EXPECT_FALSE(core::files::exists(cached));
    EXPECT_FALSE(loader()->getImageLocalUrl(url).has_value());
    // Deleted to be fetched afresh: no memory copy answers in its place.
    EXPECT_EQ(loader()->getImageByUrl(url, true), nullptr);
    EXPECT_EQ(core::dispatch::heldGlobalWorkCount(), 1u);
}

TEST_F(ZVImageUtilTest, RotatesByDegrees) {
    auto image = ui::Image::solid(4, 2, ui::Pixel{0, 0, 255, 255});
    // A quarter turn swaps the sides, 4 × 2 becoming 2 × 4; a null image gives null back.
    auto turned = ZVImageUtil::imageRotatedByDegrees(image, 90);
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->pixelWidth(), 2);
    EXPECT_EQ(turned->pixelHeight(), 4);
    EXPECT_EQ(ZVImageUtil::imageRotatedByDegrees(nullptr, 90), nullptr);
}

}  // namespace
