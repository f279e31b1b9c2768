/*
 * Exercises the shared ZVPushImageUtil from outside: tests put pictures and videos into its
 * folder, fetch them over real loopback HTTP, and read the push commands from the fixture's
 * recorder. The instance is made by the first sharedSingleton() call in a test and torn down by
 * the fixture, so a changed box link or an occupied port has to be in place before that call.
 * Results delivered on the main run loop show up only after the test runs that loop, and its clock
 * is virtual. Log lines serve as evidence too, mostly compared as whole lines.
 */
#include "mediapush/ZVPushImageUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "mediapush/ZVHTTPConnection.h"
#include "mediapush/testing/MediaPushTestSupport.h"
#include "platform/core/Dispatch.h"
#include "platform/core/testing/CommandTestSupport.h"
#include "shell/ZVPreferenceUtil.h"

namespace mediapushtest {
namespace {

namespace fs = std::filesystem;

// Records two of the delegate callbacks and leaves the others at their empty defaults. The util
// holds its delegate weakly, so a test has to keep its own shared_ptr for as long as it expects
// calls.
struct DelegateSpy : ZVPushImageDelegate {
    std::vector<long> firstWrites;
    std::vector<size_t> iconLists;
    void imageAlreadyInSingleFileButNotInSelfFile(long index) override { firstWrites.push_back(index); }
    // Just the count is kept, so {2} means one call that carried two icons, and {0} one call with
    // an empty list.
    void getImageIconList(const std::vector<ui::ImagePtr>& icons) override { iconLists.push_back(icons.size()); }
};

using PushImageUtilTest = MediaPushTest;

TEST_F(PushImageUtilTest, ServesPageFilesAndAnswersPostsLikeTheBoxExpects) {
    auto util = ZVPushImageUtil::sharedSingleton();
    ASSERT_TRUE(util->isServerRunning());
    EXPECT_EQ(util->serverPort(), port_);
    EXPECT_EQ(util->serverInterface(), "127.0.0.1");
    EXPECT_EQ(countLog("Started HTTP Server on port " + std::to_string(port_)), 1);
    // ASSERT rather than EXPECT on the size, because announced[0] is read next and an empty list
    // would be indexed out of bounds.
    auto announced = sdk::ServiceAnnouncer::shared().announced();
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0].type, "_http._tcp.");
    EXPECT_EQ(announced[0].port, port_);

    auto spy = std::make_shared<DelegateSpy>();
    util->setDelegatePushImageUtil(spy);
    util->cpoyImageToDirImageWithImageIndex(ui::Image::solid(64, 32, {200, 10, 10, 255}), 3);
    // Writing the same page again replaces the file without a second callback, hence {3} and not
    // {3, 3} below.
    util->cpoyImageToDirImageWithImageIndex(ui::Image::solid(64, 32, {200, 10, 10, 255}), 3);
    EXPECT_EQ(spy->firstWrites, std::vector<long>{3});
    EXPECT_TRUE(core::files::exists(ZVPushImageUtil::imageDir() + "/3_imagePush.jpg"));

    // The query must not take part in the file lookup: pushed picture URLs carry a number like
    // this one.
    auto page = get(url("/3_imagePush.jpg?4711"));
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(page.header("Content-Type"), "image/jpeg");
    auto decoded = ui::Image::fromData(page.body);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixelWidth(), 64);
    // JPEG is lossy, so the red value may come back anywhere from 192 to 208.
    EXPECT_NEAR(decoded->pixel(32, 16).r, 200, 8);

    EXPECT_EQ(get(url("/9_imagePush.jpg")).status, 404);

    // A POST gets the same answer whether its path names the root, nothing at all or an existing
    // picture.
    for (std::string path : {"/", "/anything", "/3_imagePush.jpg?x=1"}) {
        auto post = get(url(path), {{"Content-Type", "application/octet-stream"}}, "POST", std::string(1000, 'x'));
        EXPECT_EQ(post.status, 200) << path;
        EXPECT_EQ(post.body, "{\n  \"result\" : \"success\"\n}") << path;
        // Counted by hand: 2 bytes for the brace and newline, 22 for the indented pair, 2 for the
        // newline and closing brace.
        EXPECT_EQ(post.body.size(), 26u);
    }
    for (const char* method : {"DELETE", "PUT", "PATCH", "OPTIONS"})
        EXPECT_EQ(get(url("/3_imagePush.jpg"), {}, method).status, 405) << method;
    // The refused DELETE and PUT must also have left the picture in place, which a 405 alone does
    // not show.
    EXPECT_TRUE(core::files::exists(ZVPushImageUtil::imageDir() + "/3_imagePush.jpg"));

    util->removeImageWithImageIndex(3);
    util->removeImageWithImageIndex(5);  // never written: harmless, nothing logged
    EXPECT_EQ(get(url("/3_imagePush.jpg")).status, 404);
    // The log sink appends under this mutex, so the direct scan needs it as well. countLog() must
    // not be called from here on, since it locks the same non-recursive mutex.
    std::lock_guard lock(mutex_);
    EXPECT_EQ(std::count_if(logLines_.begin(), logLines_.end(),
                            [](const std::string& l) { return l.find("is delete fail") != std::string::npos; }),
              0);
}

// Six writers each rewrite their own page while the main thread reads, so a page that was written
// in place rather than swapped in whole could be caught half done.
TEST_F(PushImageUtilTest, PagesWrittenFromSeveralThreadsAreServedWhole) {
    auto util = ZVPushImageUtil::sharedSingleton();
    core::dispatch::Group group;
    for (int i = 0; i < 6; ++i)
        group.async(core::dispatch::global(), [util, i] {
            // Rounds two and three overwrite an existing file, which is the case where a reader
            // could meet old and new bytes together.
            for (int round = 0; round < 3; ++round)
                util->cpoyImageToDirImageWithImageIndex(ui::Image::solid(40 + i, 20, {0, 0, 200, 255}), i);
        });
    // Readers meanwhile see either no file yet or a complete picture, never a part.
    for (int n = 0; n < 12; ++n) {
        // n % 6 goes over the six pages twice. A 404 is accepted here, because the writer of that
        // page may not have got to it yet.
        auto r = get(url("/" + ZVPushImageUtil::pageFileName(n % 6)));
        if (r.status == 200) {
            EXPECT_TRUE(ui::Image::fromData(r.body)) << n;
        }
    }
    // The strict pass below expects every page to exist, which holds only once all writers are
    // done.
    ASSERT_TRUE(group.wait(20));
    for (int i = 0; i < 6; ++i) {
        auto r = get(url("/" + ZVPushImageUtil::pageFileName(i)));
        ASSERT_EQ(r.status, 200) << i;
        auto image = ui::Image::fromData(r.body);
        ASSERT_TRUE(image) << i;
        // The width identifies the page: page 3 must be 43 pixels wide, so files written under
        // each other's names would be noticed.
        EXPECT_EQ(image->pixelWidth(), 40 + i);
    }
}

TEST_F(PushImageUtilTest, ByteRangesAreHonoured) {
    auto util = ZVPushImageUtil::sharedSingleton();
    std::string bytes;
    // The pattern repeats every 251 bytes, an odd length that no power-of-two buffer size lines up
    // with, so a slice taken 256 or 4096 bytes off does not match.
    for (int i = 0; i < 5000; ++i) bytes.push_back(static_cast<char>(i % 251));
    ASSERT_TRUE(core::files::writeFileAtomic(ZVPushImageUtil::imageDir() + "/videoPush.mov", bytes));

    // Valid indexes run from 0 to 4999. "bytes=-5" means the last five bytes, 4995 to 4999; an end
    // of 6000 is cut to 4999, which leaves ten bytes; a start of 5000 is already one past the last
    // byte and gives 416.
    struct Case {
        const char* range;
        int status;
        std::string body;
    } cases[] = {
        {"bytes=0-9", 206, bytes.substr(0, 10)},
        {"bytes=4990-", 206, bytes.substr(4990)},
        {"bytes=-5", 206, bytes.substr(4995)},
        {"bytes=100-199", 206, bytes.substr(100, 100)},
        {"bytes=4990-6000", 206, bytes.substr(4990)},
        {"bytes=9000-9100", 416, ""},
        {"bytes=5000-", 416, ""},
    };
    for (const auto& c : cases) {
        auto r = get(url("/videoPush.mov"), {{"Range", c.range}});
        EXPECT_EQ(r.status, c.status) << c.range;
        if (c.status == 206) {
            EXPECT_EQ(r.body, c.body) << c.range;
            EXPECT_TRUE(r.header("Content-Range").has_value()) << c.range;
        }
    }
    // Past the end no file byte is sent, and the answer says why.
    auto [status, text] = rawGet("/videoPush.mov", "Range: bytes=9000-9100\r\n");
    EXPECT_EQ(status, 416);
    // The star form names no range but tells the client the full size, 5000, so that it can ask
    // again correctly.
    EXPECT_NE(text.find("\r\nContent-Range: bytes */5000\r\n"), std::string::npos) << text;
    auto headerEnd = text.find("\r\n\r\n");
    ASSERT_NE(headerEnd, std::string::npos);
    // The 4 is the length of the blank-line separator; an answer that ends right there has no
    // body.
    EXPECT_EQ(text.size(), headerEnd + 4) << text;

    // Without a Range header the full file comes with 200, and Accept-Ranges tells a player that
    // it may seek.
    auto whole = get(url("/videoPush.mov"));
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body, bytes);
    EXPECT_EQ(whole.header("Accept-Ranges"), "bytes");
    EXPECT_EQ(whole.header("Content-Type"), "video/quicktime");
}

TEST_F(PushImageUtilTest, NothingOutsideTheFolderIsServed) {
    auto util = ZVPushImageUtil::sharedSingleton();
    const std::string secret = "top-secret-bytes";
    ASSERT_TRUE(core::files::writeFileAtomic(core::files::tmp() + "/secret.txt", secret));
    // The same bytes lie in tmp, directly above the served folder, and in the app home above that,
    // so paths that climb one or two levels both have something to find.
    ASSERT_TRUE(core::files::writeFileAtomic(home_ + "/secret.txt", secret));
    ASSERT_TRUE(core::files::writeFileAtomic(core::files::tmp() + "/secret.mov", secret));
    // These links sit inside the folder but lead out of it. A check of the path text alone would
    // let them through; the target has to be resolved.
    fs::create_symlink(core::files::tmp() + "/secret.txt", ZVPushImageUtil::imageDir() + "/link.jpg");
    fs::create_symlink(core::files::tmp() + "/secret.mov", ZVPushImageUtil::imageDir() + "/link.mov");
    fs::create_symlink(home_, ZVPushImageUtil::imageDir() + "/homelink");

    // The list mixes plain dots, percent-encoded dots (%2e) and slashes (%2f), encoded NUL bytes
    // (%00) and the symbolic links, for both picture and video names.
    for (std::string target :
         {"/../secret.txt", "/../../secret.txt", "/%2e%2e/secret.txt", "/%2E%2E/secret.txt", "/..%2fsecret.txt",
          "/%2e%2e%2fsecret.txt", "/x/../../secret.txt", "/.%2e/secret.txt", "/link.jpg", "/homelink/secret.txt",
          "//etc/passwd", "/%00secret.txt", "/../secret.mov", "/%2e%2e/secret.mov", "/%2e%2e%2fsecret.mov", "/link.mov",
          "/homelink/tmp/secret.mov", "/secret.mov%00.jpg"}) {
        auto [status, text] = rawGet(target);
        // The same answer whether or not the file beyond the folder exists.
        EXPECT_EQ(status, 404) << target;
        // The entire answer is searched, headers included, so the content may not turn up in an
        // error text either.
        EXPECT_EQ(text.find(secret), std::string::npos) << target;
    }
    // curl normalises the dots away itself; the server still only sees its folder.
    EXPECT_EQ(get(url("/../secret.txt")).status, 404);
}

TEST_F(PushImageUtilTest, TheServerListensOnThePhonesAddressOnly) {
    ZVMediaBoxLink link;
    link.deviceIPAddress = [] { return std::string("127.0.0.3"); };
    // Installed before the singleton is made, because creating it already sets up and starts the
    // server.
    ZVMediaBoxLink::install(link);
    auto util = ZVPushImageUtil::sharedSingleton();
    ASSERT_TRUE(util->isServerRunning());
    EXPECT_EQ(util->serverInterface(), "127.0.0.3");
    EXPECT_TRUE(net::testsupport::accepts("127.0.0.3", port_));
    // A server bound to all interfaces would accept here too, so this refusal is the real proof.
    EXPECT_FALSE(net::testsupport::accepts("127.0.0.1", port_));
}

TEST_F(PushImageUtilTest, APostBodyPastTheCapIsRefusedAndTheConnectionEnds) {
    ZVPushImageUtil::sharedSingleton();
    // One byte above the limit, taken from ServerLimits so that the test follows a changed cap.
    const std::string over(net::ServerLimits().maxBodyBytes + 1, 'x');
    std::string chunks;
    // Chunk sizes are hexadecimal: 8000 is 32768 bytes, and 40 chunks make 1310720. That total has
    // to stay above maxBodyBytes for the chunked case to mean anything.
    for (int i = 0; i < 40; ++i) chunks += "8000\r\n" + std::string(0x8000, 'x') + "\r\n";
    // With Content-Length the excess is known before the body arrives; with chunks it shows only
    // while the pieces add up. Both ways must end in 413.
    struct Case {
        const char* name;
        std::string head, body;
    } cases[] = {
        {"announced", "Content-Length: " + std::to_string(over.size()) + "\r\n", over},
        {"chunked", "Transfer-Encoding: chunked\r\n", chunks + "0\r\n\r\n"},
    };
    for (const auto& c : cases) {
        net::testsupport::RawClient client;
        ASSERT_TRUE(client.connect("127.0.0.1", port_));
        client.send("POST /anything HTTP/1.1\r\nHost: x\r\n" + c.head + "\r\n" + c.body);
        const std::string answer = client.readAnswer();
        EXPECT_EQ(net::testsupport::RawClient::status(answer), 413) << c.name;
        // Leftover body bytes on a connection kept open would be read as the next request, so it
        // has to close after the refusal.
        EXPECT_TRUE(client.closesWithin(10000)) << c.name;
    }
}

TEST_F(PushImageUtilTest, RestartKeepsThePortAndTheFiles) {
    auto util = ZVPushImageUtil::sharedSingleton();
    util->cpoyImageToDirImageWithImageIndex(ui::Image::solid(8, 8, {0, 0, 0, 255}), 0);
    util->restartHttpServer();
    ASSERT_TRUE(util->isServerRunning());
    EXPECT_EQ(util->serverPort(), port_);
    EXPECT_EQ(countLog("HTTP Server restart"), 1);
    EXPECT_EQ(get(url("/0_imagePush.jpg")).status, 200);
    // Exactly one announcement after the restart: the old one was withdrawn, not joined by a
    // second.
    EXPECT_EQ(sdk::ServiceAnnouncer::shared().announced().size(), 1u);

    util->stopHttpServer();
    EXPECT_FALSE(util->isServerRunning());
    EXPECT_TRUE(sdk::ServiceAnnouncer::shared().announced().empty());
    EXPECT_EQ(countLog("HTTP Server stop"), 1);
    EXPECT_EQ(get(url("/0_imagePush.jpg")).status, 0);  // nothing listens
}

TEST_F(PushImageUtilTest, PushesNameThePhoneAddressAndTheConfiguredPort) {
    auto util = ZVPushImageUtil::sharedSingleton();
    util->sendPushImageCommendWithHostIpWihtImageIndex("10.0.0.9", 3);
    // Two indexed pushes in a row both go out; the two-second pause applies to the push without an
    // index.
    util->sendPushImageCommendWithHostIpWihtImageIndex("10.0.0.9", 3);
    auto p = pushes();
    ASSERT_EQ(p.size(), 2u);
    // regex_match has to cover the entire URL, so extra text fails. The number is checked for its
    // form alone, as two pushes may draw the same one.
    std::regex form("http://127\\.0\\.0\\.1:" + std::to_string(port_) + "/3_imagePush\\.jpg\\?([0-9]{1,4})");
    for (const auto& r : p) {
        EXPECT_EQ(r.kind, "picture");
        EXPECT_TRUE(std::regex_match(r.url, form)) << r.url;
        EXPECT_EQ(r.appUrl, "");
        EXPECT_EQ(r.hostIp, "10.0.0.9");
    }
    EXPECT_EQ(countLog("imageAddr for push commend:" + p[0].url), 1);
}

TEST_F(PushImageUtilTest, SinglePicturePushPausesForTwoSeconds) {
    auto util = ZVPushImageUtil::sharedSingleton();
    util->sendPushImageCommendWithHostIp("10.0.0.9");
    // Dropped, not queued: it falls into the pause begun by the first push, and no later push
    // makes up for it.
    util->sendPushImageCommendWithHostIp("10.0.0.9");
    EXPECT_EQ(pushes().size(), 1u);
    EXPECT_TRUE(util->isPushImageCommendSending());
    // Just short of the 2.0 second pause, on the virtual clock, so no real time is spent.
    core::RunLoop::main().runFor(1.9);
    util->sendPushImageCommendWithHostIp("10.0.0.9");
    EXPECT_EQ(pushes().size(), 1u);
    // Now at 2.1 seconds. The refused push at 1.9 must not have begun a new pause, or the flag
    // would still be set here.
    core::RunLoop::main().runFor(0.2);
    EXPECT_FALSE(util->isPushImageCommendSending());
    util->sendPushImageCommendWithHostIp("10.0.0.9");
    ASSERT_EQ(pushes().size(), 2u);
    EXPECT_TRUE(
        std::regex_match(pushes()[1].url, std::regex("http://127\\.0\\.0\\.1:[0-9]+/imagePush\\.jpg\\?[0-9]{1,4}")));
}

TEST_F(PushImageUtilTest, AStoppedServerIsStartedAgainByAPush) {
    auto util = ZVPushImageUtil::sharedSingleton();
    util->stopHttpServer();
    // The push itself brings the server back, since the URL it sends is of no use to the box while
    // nothing listens.
    util->sendPushImageCommendWithHostIpWihtImageIndex("10.0.0.9", 1);
    EXPECT_TRUE(util->isServerRunning());
    EXPECT_EQ(pushes().size(), 1u);
}

TEST_F(PushImageUtilTest, AFailedStartIsLoggedAndEveryPushRetries) {
    net::HttpServer squatter;
    // Takes the configured port before the singleton exists, so its first start has to fail.
    ASSERT_TRUE(squatter.start("127.0.0.1", port_));
    auto util = ZVPushImageUtil::sharedSingleton();
    EXPECT_FALSE(util->isServerRunning());
    {
        std::lock_guard lock(mutex_);
        // Matched by prefix because the rest of the line is the error text. The surrounding block
        // frees the mutex before pushes() locks it again.
        EXPECT_EQ(std::count_if(logLines_.begin(), logLines_.end(),
                                [](const std::string& l) { return l.rfind("Error starting HTTP Server: ", 0) == 0; }),
                  1);
    }
    util->sendPushImageCommendWithHostIpWihtImageIndex("10.0.0.9", 1);
    EXPECT_EQ(pushes().size(), 1u);  // the URL goes out all the same
    squatter.stop();
    util->sendPushImageCommendWithHostIpWihtImageIndex("10.0.0.9", 1);
    EXPECT_TRUE(util->isServerRunning());
}

TEST_F(PushImageUtilTest, PushedVideoIsReadableByFfprobeOverTheServer) {
    if (!zvtest::haveTool("ffmpeg") || !zvtest::haveTool("ffprobe"))
        GTEST_SKIP() << "ffmpeg/ffprobe commands not installed";
    std::string clip = libraryRoot_ + "/clip.mov";
    ASSERT_TRUE(makeClip(clip, 2));
    auto util = ZVPushImageUtil::sharedSingleton();
    util->pushVideoForIphone(assetNamed("clip.mov"), "10.0.0.9");
    // The copy runs in the background and the command follows it, so the loop is run until the
    // recorder has an entry.
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return !pushes().empty(); }, 10));
    auto p = pushes()[0];
    EXPECT_EQ(p.kind, "video");
    // Compared for equality: unlike picture URLs, the video URL carries no random query.
    EXPECT_EQ(p.url, url("/videoPush.mov"));
    EXPECT_EQ(p.appUrl, "");
    EXPECT_EQ(core::files::readFile(ZVPushImageUtil::imageDir() + "/videoPush.mov"), core::files::readFile(clip));

    // ffprobe prints key=value lines, and 2>&1 puts its errors into the same text, so a failed
    // expectation shows them.
    std::string probe = zvtest::commandOutput(
        "ffprobe -v error -show_entries format=duration:stream=codec_name -of default=nw=1 '" + p.url + "' 2>&1");
    EXPECT_NE(probe.find("codec_name=h264"), std::string::npos) << probe;
    auto at = probe.find("duration=");
    ASSERT_NE(at, std::string::npos) << probe;
    // Skips the nine characters of "duration=" to reach the number.
    EXPECT_NEAR(std::atof(probe.c_str() + at + 9), 2.0, 0.2);
}

TEST_F(PushImageUtilTest, VideoCopyCases) {
    auto util = ZVPushImageUtil::sharedSingleton();
    std::string dest = ZVPushImageUtil::imageDir() + "/videoPush.mov";
    ASSERT_TRUE(core::files::writeFileAtomic(libraryRoot_ + "/empty.mov", ""));
    util->pushVideoForIphone(assetNamed("empty.mov"), "10.0.0.9");
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return pushes().size() == 1; }, 10));
    // An empty source is not a failure: it gives an empty file and still a push command.
    EXPECT_EQ(core::files::fileSize(dest), 0);

    // A source that cannot be read gives no file and no command rather than a broken video.
    sdk::PhotoAsset gone = assetNamed("empty.mov");
    gone.filePath = libraryRoot_ + "/missing.mov";
    // The asset claims 1000 bytes although its file is missing, so it cannot pass for the empty
    // video above.
    gone.size = 1000;
    util->pushVideoForIphone(gone, "10.0.0.9");
    core::dispatch::Group g;  // wait for the copy on the global queue
    g.async(core::dispatch::global(), [] {});
    ASSERT_TRUE(g.wait(10));
    // The empty video of the first push is still there, so its disappearance shows that the failed
    // copy leaves no old file behind.
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return !core::files::exists(dest); }, 10));
    // Runs whatever is still queued, so that a command sent by mistake would be counted below.
    core::RunLoop::main().runUntilIdle();
    EXPECT_EQ(pushes().size(), 1u);
}

TEST_F(PushImageUtilTest, AlbumLoadListsAssetsOnceAtATime) {
    auto png = ui::Image::solid(30, 20, {0, 0, 255, 255})->pngData();
    // One picture in the library root and one in a subfolder; a single load has to list both.
    core::files::writeFileAtomic(libraryRoot_ + "/a.png", png);
    core::files::makeDirs(libraryRoot_ + "/Album");
    core::files::writeFileAtomic(libraryRoot_ + "/Album/b.png", png);
    auto util = ZVPushImageUtil::sharedSingleton();
    auto spy = std::make_shared<DelegateSpy>();
    util->setDelegatePushImageUtil(spy);

    util->reloadPhotoAlbumImages();
    EXPECT_TRUE(util->isLoadingImage());
    util->reloadPhotoAlbumImages();  // refused while the first runs
    core::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(util->isLoadingImage());
    // A second load that was not refused would make this {2, 2}.
    EXPECT_EQ(spy->iconLists, std::vector<size_t>{2});
    ASSERT_EQ(util->arrImageUrl().size(), 2u);
    // The source is 30 pixels wide, so this width shows that the icon is a thumbnail and not the
    // picture itself.
    EXPECT_EQ(util->arrImageIcon()[0]->pixelWidth(), sdk::PhotoLibrary::kThumbnailPixels);

    std::optional<sdk::PhotoAsset> found;
    core::ErrorPtr error;
    util->getImageAsset(1, [&](std::optional<sdk::PhotoAsset> a, const core::ErrorPtr& e) {
        found = a;
        error = e;
    });
    core::RunLoop::main().runUntilIdle();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->fileName, "b.png");
    EXPECT_FALSE(error);

    bool called = false;
    // With two assets the valid indexes are 0 and 1, so 2 is the first one out of range.
    util->getImageAsset(2, [&](std::optional<sdk::PhotoAsset> a, const core::ErrorPtr& e) {
        called = true;
        EXPECT_FALSE(a);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->domain, "mediaHome");
        EXPECT_EQ(e->code, 10001);
        const auto* reason = core::infoGet<std::string>(e->userInfo, "errorReason");
        ASSERT_TRUE(reason);
        EXPECT_EQ(*reason, "数组越界");
    });
    // Also guards the checks inside the callback, which would pass unnoticed if it were never run.
    EXPECT_TRUE(called);  // at once, no lookup

    // Choosing an icon stores the picture under both names, the plain one and the one with its
    // index.
    util->onHitImageIconWillPushIndex(0);
    core::RunLoop::main().runUntilIdle();
    EXPECT_EQ(get(url("/imagePush.jpg")).status, 200);
    EXPECT_EQ(get(url("/0_imagePush.jpg")).status, 200);
}

TEST_F(PushImageUtilTest, AnEmptyOrRefusedLibraryEndsTheLoad) {
    auto util = ZVPushImageUtil::sharedSingleton();
    auto spy = std::make_shared<DelegateSpy>();
    util->setDelegatePushImageUtil(spy);
    util->reloadPhotoAlbumImages();
    core::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(util->isLoadingImage());
    // An empty library still reports to the delegate, with an empty list, so a waiting screen can
    // finish.
    EXPECT_EQ(spy->iconLists, std::vector<size_t>{0});

    sdk::PhotoLibrary::shared().setAuthorizationStatus(sdk::PhotoAuthorization::Denied);
    util->reloadPhotoAlbumImages();
    core::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(util->isLoadingImage());
    EXPECT_EQ(countLog("Failure"), 1);
    // A refused library does not report at all: the count stays at the one call from the empty
    // load.
    EXPECT_EQ(spy->iconLists.size(), 1u);
}

TEST_F(PushImageUtilTest, ResetRemovesTheFolderAndTheCutAppUrl) {
    auto util = ZVPushImageUtil::sharedSingleton();
    // Given a value first, so that its absence after the reset proves something.
    ZVPreferenceUtil::setGlobalKey(ZVPushImageUtil::kImageCutAppurlKey, std::string("http://x"));
    util->cpoyImageToDirImage(ui::Image::solid(4, 4, {0, 0, 0, 255}));
    ZVPushImageUtil::resetForTests();
    EXPECT_FALSE(core::files::exists(ZVPushImageUtil::imageDir()));
    EXPECT_FALSE(ZVPreferenceUtil::getGlobalKey(ZVPushImageUtil::kImageCutAppurlKey));
    // util still owns the old instance, so its address cannot be reused and differing pointers do
    // mean a new object.
    EXPECT_NE(ZVPushImageUtil::sharedSingleton(), util);
}

}  // namespace
}  // namespace mediapushtest
