/*
 * Drives the local media server through its shared instance, with real HTTP requests, a small
 * photo library on disk and a recorded list of box pushes. Loads, pushes and picture preparation
 * finish on the main run loop, so a test starts one, runs the loop and only then checks. A load
 * comes before anything that takes an index, since the index refers to the list that load left in
 * the instance. Pushes are judged by the recorded URL, which is often fetched again to prove that
 * the server delivers the file.
 */
#include "mediapush/ZVLocalMediaUtil.h"

#include <gtest/gtest.h>

#include "mediapush/ZVPushImageUtil.h"
#include "mediapush/testing/MediaPushTestSupport.h"
#include "shell/ZVPreferenceUtil.h"

namespace mediapushtest {
namespace {

// Keeps one list size per thumbnail callback, so comparing a whole vector checks both the size and
// that the callback came once. An original counts only when its image is not null.
struct LocalDelegateSpy : ZVLocalMediaUtilDelegate {
    int failures = 0;
    std::vector<size_t> pictureThumbs, videoThumbs;
    std::vector<long> originals;
    void failToLoadLocalMedia() override { ++failures; }
    void didOriginalPictureLoaded(const ui::ImagePtr& image, long index) override {
        if (image) originals.push_back(index);
    }
    void didPictureThumbsLoaded(const std::vector<ui::ImagePtr>& t) override { pictureThumbs.push_back(t.size()); }
    void didVideoThumbsLoaded(const std::vector<ui::ImagePtr>& t) override { videoThumbs.push_back(t.size()); }
};

class LocalMediaUtilTest : public MediaPushTest {
protected:
    // Gives the library two pictures and one video: one picture and the clip at the top level, the
    // other picture inside an album. Tests tell "saved photos only" (1 picture) from "every group"
    // (2) by this split. The space in "roll photo.png" makes the pushed URL need escaping.
    void SetUp() override {
        MediaPushTest::SetUp();
        auto png = ui::Image::solid(40, 30, {0, 200, 0, 255})->pngData();
        core::files::writeFileAtomic(libraryRoot_ + "/roll photo.png", png);
        core::files::writeFileAtomic(libraryRoot_ + "/clip.mov", std::string(3000, 'v'));
        core::files::makeDirs(libraryRoot_ + "/Album");
        core::files::writeFileAtomic(libraryRoot_ + "/Album/album.png", png);
    }

    // Runs load A and waits for its completion.
    std::vector<ZVLocalMediaUtil::Entry> loadA(unsigned long type,
                                               std::optional<std::vector<std::string>>* urls = nullptr) {
        auto util = ZVLocalMediaUtil::sharedSingleton();
        std::vector<ZVLocalMediaUtil::Entry> got;
        bool done = false;
        util->reloadLocalMediaWithMediaType(type, [&](unsigned long t, const auto& entries, const auto& u) {
            EXPECT_EQ(t, type);
            got = entries;
            if (urls) *urls = u;
            done = true;
        });
        // The completion writes to locals of this function by reference, so it has to run before
        // the function returns.
        core::RunLoop::main().runUntilIdle();
        EXPECT_TRUE(done);
        return got;
    }
};

TEST_F(LocalMediaUtilTest, ServesItsOwnFolderWithTheDefaultConnection) {
    auto util = ZVLocalMediaUtil::sharedSingleton();
    ASSERT_TRUE(util->isServerRunning());
    EXPECT_EQ(util->serverPort(), localPort_);
    ASSERT_TRUE(core::files::writeFileAtomic(ZVLocalMediaUtil::mediaDir() + "/videoPush.mov", "movie"));
    auto r = get(localUrl("/videoPush.mov"));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "movie");
    EXPECT_EQ(get(localUrl("/videoPush.mov"), {}, "POST", "x").status, 405);  // no fixed POST answer here
    // The escaped dots decode to "..", which would lead from dirMedia to a folder beside it. The
    // exact refusal code is left open; only 200 is ruled out.
    EXPECT_NE(rawGet("/%2e%2e/dirImage/x", {}, localPort_).first, 200);
}

TEST_F(LocalMediaUtilTest, BothServersRunAtOnceEachOnItsOwnPort) {
    auto push = ZVPushImageUtil::sharedSingleton();
    push->cpoyImageToDirImage(ui::Image::solid(4, 4, {0, 0, 0, 255}));
    ASSERT_TRUE(core::files::writeFileAtomic(ZVLocalMediaUtil::mediaDir() + "/only-in-media.txt", "media"));

    // A box-lost reset while the push server listens: both serve their own folder.
    {
        std::lock_guard lock(mutex_);
        // Drops the lines logged so far, so that the count and the search for "Error starting"
        // below cover only what the local server does from here on.
        logLines_.clear();
    }
    auto local = ZVLocalMediaUtil::sharedSingleton();
    local->restartHttpServer();
    ASSERT_TRUE(local->isServerRunning());
    EXPECT_EQ(local->serverPort(), localPort_);
    EXPECT_EQ(countLog("HTTP Server restart"), 1);
    {
        std::lock_guard lock(mutex_);
        for (const auto& l : logLines_) EXPECT_EQ(l.find("Error starting"), std::string::npos) << l;
    }
    // Each file is asked for on both ports: 200 or its body from its own server and 404 from the
    // other shows that the folders are not mixed. The text file was written before the restart, so
    // a restart has to keep the folder's contents.
    EXPECT_EQ(get(url("/imagePush.jpg")).status, 200);
    EXPECT_EQ(get(url("/only-in-media.txt")).status, 404);
    EXPECT_EQ(get(localUrl("/only-in-media.txt")).body, "media");
    EXPECT_EQ(get(localUrl("/imagePush.jpg")).status, 404);

    // A second reset leaves the push server as it was.
    local->restartHttpServer();
    EXPECT_EQ(get(url("/imagePush.jpg")).status, 200);
    EXPECT_EQ(get(localUrl("/only-in-media.txt")).body, "media");
}

TEST_F(LocalMediaUtilTest, ARestartFollowsTheNewAddress) {
    auto local = ZVLocalMediaUtil::sharedSingleton();
    ASSERT_TRUE(local->isServerRunning());
    ZVMediaBoxLink link;
    // The address is looked up again at the restart, so the link must be installed first. With an
    // empty address the server stays stopped, and the request ends with status 0 instead of an
    // HTTP code.
    link.deviceIPAddress = [] { return std::string(); };  // the phone left the network
    ZVMediaBoxLink::install(link);
    local->restartHttpServer();
    EXPECT_FALSE(local->isServerRunning());
    EXPECT_EQ(get(localUrl("/")).status, 0);
}

TEST_F(LocalMediaUtilTest, LoadAPicksGroupsByVersionAndListsByType) {
    struct Case {
        const char* version;
        unsigned long type;
        size_t entries;
        bool hasUrls;
    } cases[] = {
        {"8.0", ZVLocalMediaUtil::Pictures, 1, true},  // saved photos only
        {"8.0", ZVLocalMediaUtil::Videos, 1, true},
        {"7.1", ZVLocalMediaUtil::Pictures, 2, true},  // every group
        {"8.0", 2, 0, false},
    };
    // All rows use the same instance, so the system version has to be read at each load: the third
    // row finds album.png as well, although the first load ran as 8.0. Type 2 is neither pictures
    // nor videos; its completion still runs, with no entries and no URL list.
    for (const auto& c : cases) {
        core::DeviceFacts facts;
        facts.systemVersion = c.version;
        core::setDevice(facts);
        std::optional<std::vector<std::string>> urls;
        auto entries = loadA(c.type, &urls);
        EXPECT_EQ(entries.size(), c.entries) << c.version << " " << c.type;
        EXPECT_EQ(urls.has_value(), c.hasUrls) << c.version << " " << c.type;
        if (urls) {
            EXPECT_EQ(urls->size(), c.entries);
        }
        for (const auto& e : entries) EXPECT_TRUE(std::holds_alternative<sdk::PhotoAsset>(e));
        // A flag left set would make the next row's load do nothing, and its completion would
        // never come.
        EXPECT_FALSE(ZVLocalMediaUtil::sharedSingleton()->isLoadingMedia());
    }
}

TEST_F(LocalMediaUtilTest, ASecondLoadWhileOneRunsDoesNothing) {
    auto util = ZVLocalMediaUtil::sharedSingleton();
    int completions = 0;
    util->reloadLocalMediaWithMediaType(0, [&](unsigned long, const auto&, const auto&) { ++completions; });
    util->reloadLocalMediaWithMediaType(0, [&](unsigned long, const auto&, const auto&) { ++completions; });
    core::RunLoop::main().runUntilIdle();
    EXPECT_EQ(completions, 1);
    // Both calls log their beginning, but the second stops at the loading flag. Its completion is
    // dropped rather than queued, hence 2 begins, 1 end and 1 completion.
    EXPECT_EQ(countLog("reloadLocalMedia begin"), 2);
    EXPECT_EQ(countLog("reloadLocalMedia end"), 1);
}

TEST_F(LocalMediaUtilTest, LoadsBAndCGiveThumbnails) {
    auto util = ZVLocalMediaUtil::sharedSingleton();
    // The instance holds its delegate weakly, so this pointer must live as long as callbacks are
    // expected.
    auto spy = std::make_shared<LocalDelegateSpy>();
    util->setDelegateLocalMediaUtil(spy);
    std::vector<ZVLocalMediaUtil::Entry> got;
    util->setReloadMediaBlock([&](unsigned long, const std::vector<ZVLocalMediaUtil::Entry>& e) { got = e; });
    util->reloadLocalMediaWithMediaType(ZVLocalMediaUtil::Pictures);
    core::RunLoop::main().runUntilIdle();
    ASSERT_EQ(got.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<ui::ImagePtr>(got[0]));
    EXPECT_EQ(std::get<ui::ImagePtr>(got[0])->pixelWidth(), 40);  // small pictures stay their size

    util->reloadLocalMedia();
    // Waits for the video thumbnails only, then checks the pictures at once, which relies on the
    // pictures being reported first. This load finds 2 pictures where the one before gave 1, as it
    // includes the album.
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return !spy->videoThumbs.empty(); }, 10));
    EXPECT_EQ(spy->pictureThumbs, std::vector<size_t>{2});
    EXPECT_EQ(spy->videoThumbs, std::vector<size_t>{1});
    EXPECT_EQ(util->arrPictureUrl().size(), 2u);
    EXPECT_FALSE(util->isLoadingMedia());

    sdk::PhotoLibrary::shared().setAuthorizationStatus(sdk::PhotoAuthorization::Denied);
    util->reloadLocalMediaWithMediaType(ZVLocalMediaUtil::Pictures);
    core::RunLoop::main().runUntilIdle();
    EXPECT_EQ(spy->failures, 1);
    // A refused load must clear the flag too, or no later load could start.
    EXPECT_FALSE(util->isLoadingMedia());
}

TEST_F(LocalMediaUtilTest, PicturePushNeedsThePreparedFile) {
    auto util = ZVLocalMediaUtil::sharedSingleton();
    // Fills the list with one picture, so 0 is its only valid index. Listing alone writes no file,
    // and a push without the prepared file sends nothing.
    loadA(ZVLocalMediaUtil::Pictures);
    util->pushPicture(0, "10.0.0.9");
    core::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(pushes().empty());
    util->pushPicture(1, "10.0.0.9");  // out of range
    core::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(pushes().empty());

    auto spy = std::make_shared<LocalDelegateSpy>();
    util->setDelegateLocalMediaUtil(spy);
    util->getOriginalPictureWithAsset(0);
    // The callback is the sign that the prepared file can be pushed; the push follows with no
    // further wait.
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return !spy->originals.empty(); }, 10));
    std::string name = ZVLocalMediaUtil::preparedPictureName(0, "roll photo.png");
    EXPECT_EQ(name, "0_roll photo.png_imagePush.jpg");

    util->pushPicture(0, "10.0.0.9");
    core::RunLoop::main().runUntilIdle();
    ASSERT_EQ(pushes().size(), 1u);
    // The file on disk keeps its space, while the URL carries it as %20. The source was a PNG, so
    // the image/jpeg type below shows the conversion.
    EXPECT_EQ(pushes()[0].url, localUrl("/0_roll%20photo.png_imagePush.jpg"));
    EXPECT_EQ(pushes()[0].appUrl, "");
    auto served = get(pushes()[0].url);
    EXPECT_EQ(served.status, 200);
    EXPECT_EQ(served.header("Content-Type"), "image/jpeg");

    // The setting is read at each push: the same prepared file went out with an empty appUrl
    // before and carries the configured one now.
    ZVPreferenceUtil::setGlobalDictKey("config", core::Json{{"3", "http://cut.example/app"}});
    util->pushPicture(0, "10.0.0.9");
    core::RunLoop::main().runUntilIdle();
    ASSERT_EQ(pushes().size(), 2u);
    EXPECT_EQ(pushes()[1].appUrl, "http://cut.example/app");
}

TEST_F(LocalMediaUtilTest, VideoPushCopiesAndNamesThePortalPlayPage) {
    auto util = ZVLocalMediaUtil::sharedSingleton();
    loadA(ZVLocalMediaUtil::Videos);
    EXPECT_FALSE(util->getVideoUrl(1));
    ASSERT_TRUE(util->getVideoUrl(0));

    // The play page keeps the portal's scheme, host and port and replaces the path, so
    // ":8080/iptv/services" becomes ":8080/video_play.html". A portal that is empty, lacks the
    // scheme or has a user part gives an empty appUrl, yet the video is still pushed.
    struct Case {
        const char* portal;
        const char* appUrl;
    } cases[] = {
        {"http://portal.example:8080/iptv/services", "http://portal.example:8080/video_play.html"},
        {"http://10.1.2.3/", "http://10.1.2.3/video_play.html"},
        {"http://10.1.2.3", "http://10.1.2.3/video_play.html"},
        {"", ""},
        {"portal.example:8080", ""},
        {"http://user@evil/", ""},
    };
    for (const auto& c : cases) {
        ZVNetworkHostUtil::setNetworkHost(c.portal);
        // Recorded pushes add up over the rows, so each row is measured against the count before
        // it.
        size_t before = pushes().size();
        util->pushVideo(0, "10.0.0.9");
        core::RunLoop::main().runUntilIdle();
        ASSERT_EQ(pushes().size(), before + 1) << c.portal;
        EXPECT_EQ(pushes().back().url, localUrl("/videoPush.mov"));
        EXPECT_EQ(pushes().back().appUrl, c.appUrl) << c.portal;
    }
    // Six pushes copied the clip to the same name; exactly 3000 bytes shows that each copy
    // replaces the last instead of adding to it.
    EXPECT_EQ(get(localUrl("/videoPush.mov")).body, std::string(3000, 'v'));
}

TEST_F(LocalMediaUtilTest, WithAnyFreePortThePushesNameTheBoundPort) {
    // Port 0 lets the system choose a free port. It has to be set before the first use of either
    // instance, because that use starts the server.
    core::settings::set(ZVPushImageUtil::kPortSetting, 0);
    core::settings::set(ZVLocalMediaUtil::kPortSetting, 0);
    auto util = ZVLocalMediaUtil::sharedSingleton();
    loadA(ZVLocalMediaUtil::Videos);
    util->pushVideo(0, "10.0.0.9");
    core::RunLoop::main().runUntilIdle();
    ASSERT_EQ(pushes().size(), 1u);
    ASSERT_NE(util->serverPort(), 0);
    // The expected URL is built from the port in use; one built from the setting would name port
    // 0.
    std::string bound = "http://127.0.0.1:" + std::to_string(util->serverPort());
    EXPECT_EQ(pushes()[0].url, bound + "/videoPush.mov");
    EXPECT_EQ(get(pushes()[0].url).body, std::string(3000, 'v'));

    auto images = ZVPushImageUtil::sharedSingleton();
    ASSERT_TRUE(images->isServerRunning());
    ASSERT_NE(images->serverPort(), 0);
    images->cpoyImageToDirImageWithImageIndex(ui::Image::solid(8, 8, {0, 0, 0, 255}), 2);
    images->sendPushImageCommendWithHostIpWihtImageIndex("10.0.0.9", 2);
    ASSERT_EQ(pushes().size(), 2u);
    // Only the part up to "?" is compared, as the query after it is not fixed here. The image
    // index 2 becomes the start of the file name.
    std::string prefix = "http://127.0.0.1:" + std::to_string(images->serverPort()) + "/2_imagePush.jpg?";
    EXPECT_EQ(pushes()[1].url.substr(0, prefix.size()), prefix) << pushes()[1].url;
    EXPECT_EQ(get(pushes()[1].url).status, 200);
}

}  // namespace
}  // namespace mediapushtest
