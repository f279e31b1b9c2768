/*
 * Builds a closed world for each media library test and takes it apart again. SetUp empties the
 * process-wide singletons, points the photo library at a folder in the test's home and installs a
 * box link that writes to `pushes` instead of a network. Tests then add real files to that folder,
 * drive the screens in `window`, and call pump() or settle() so that queued work runs at a known
 * moment. TearDown clears the same shared state, so nothing carries over to the next test.
 */
#pragma once
// The state the media library's tests start from: the shell's test state
// (fake portal, held global work, the theme), a photo library folder in the
// test's home, the push server on a free loopback port with the box link
// replaced by a recorder, a fresh download table, and the recording stand-ins
// of the screens the media library opens.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "boxlink/ZVBoxInUse.h"
#include "download/ZVDBUtil+vodDownload.h"
#include "download/ZVDownloadManager.h"
#include "foundation/ZVShakeAndDelateAnimaUtil.h"
#include "medialib/ZVGalleryPushFiles.h"
#include "medialib/ZVImagePickerAssetViewController.h"
#include "medialib/ZVMediaHomeViewController.h"
#include "mediapush/ZVLocalMediaUtil.h"
#include "mediapush/ZVMediaBoxLink.h"
#include "mediapush/ZVMediaFiles.h"
#include "mediapush/ZVPushImageUtil.h"
#include "platform/core/FileLocations.h"
#include "platform/core/Settings.h"
#include "platform/net/HttpServer.h"
#include "platform/sdk/PhotoLibrary.h"
#include "shell/ZVUINavigationController.h"
#include "shell/ZVUIWindow.h"
#include "shell/testing/ShellTestFixture.h"
#include "store/ZVDBUtil.h"
#include "testing/ScreensRecorder.h"

namespace medialibtest {

// The folder is chosen once per process. A non-empty ZV_PNG_DIR is used as given and must already
// exist; otherwise a temporary folder is created whose name holds the process id, so test programs
// running side by side don't share one.
inline std::string pngPath(const std::string& name) {
    static std::string dir = [] {
        if (const char* d = std::getenv("ZV_PNG_DIR"); d && *d) return std::string(d);
        auto tmp = std::filesystem::temp_directory_path() / ("zv-medialib-png-" + std::to_string(::getpid()));
        std::filesystem::create_directories(tmp);
        return tmp.string();
    }();
    return dir + "/" + name;
}

// The arguments of one picture push, in the order in which the box link receives them.
struct PushRecord {
    std::string url, appUrl, hostIp;
};

class MediaLibTest : public zvshelltest::ShellTest {
protected:
    void SetUp() override {
        // The base comes first because it provides `env`, whose home folder is needed further
        // down. The singletons are dropped next, so that they are built anew against this test's
        // home and settings.
        ShellTest::SetUp();
        ZVDBUtil::resetSharedSingleton();
        ZVDownloadManager::resetSharedSingleton();
        ZVShakeAndDelateAnimaUtil::resetSharedSingleton();
        ZVMediaHomeViewController::resetForTests();
        ZVGalleryPushFiles::shared().resetForTests();
        core::settings::set(ZVPushImageUtil::kPortSetting, freePort());
        core::settings::set(ZVLocalMediaUtil::kPortSetting, 0);  // any free one
        ZVMediaBoxLink link;
        link.deviceIPAddress = [] { return std::string("127.0.0.1"); };
        link.pushPicture = [this](const std::string& u, const std::string& a, const std::string& h) {
            pushes.push_back({u, a, h});
        };
        // Video pushes are swallowed without a record, so `pushes` counts pictures only.
        link.pushVideo = [](const std::string&, const std::string&, const std::string&) {};
        ZVMediaBoxLink::install(link);
        library = core::files::join(env->home(), "library");
        core::files::makeDirs(library);
        sdk::PhotoLibrary::shared().resetForTests();
        sdk::PhotoLibrary::shared().setRoot(library);
        // Without this status, reading the library could take its failure path instead of listing
        // the folder.
        sdk::PhotoLibrary::shared().setAuthorizationStatus(sdk::PhotoAuthorization::Authorized);
        recorder = std::make_unique<zvtest::ScreensRecorder>();
        ZVBoxInUse::resetForTests();
        window = ui::create<ZVUIWindow>();
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        // Work still queued runs now, while the window and the recorder that it may reach are
        // still there.
        pump();
        ZVMediaHomeViewController::resetForTests();
        window.reset();
        recorder.reset();
        ZVBoxInUse::resetForTests();
        ShellTest::TearDown();
        ZVPushImageUtil::resetForTests();
        // The installed link has captured this fixture, so it has to go before the fixture does.
        ZVMediaBoxLink::reset();
        ZVGalleryPushFiles::shared().resetForTests();
        ZVShakeAndDelateAnimaUtil::resetSharedSingleton();
        ZVDownloadManager::resetSharedSingleton();
        ZVDBUtil::resetSharedSingleton();
        sdk::PhotoLibrary::shared().resetForTests();
        core::settings::reset();
    }

    static int freePort() {
        // Binding port 0 lets the system choose a free port. The probe is stopped before
        // returning, so that the server under test can bind the same number.
        net::HttpServer probe;
        EXPECT_TRUE(probe.start("127.0.0.1", 0));
        int port = probe.port();
        probe.stop();
        return port;
    }

    // A real JPEG of one colour at `relPath` below the library (a folder is an album).
    std::string addPhoto(const std::string& relPath, int width = 64, int height = 48,
                         ui::Pixel colour = {200, 40, 40, 255}) {
        std::string path = core::files::join(library, relPath);
        core::files::makeDirs(std::filesystem::path(path).parent_path().string());
        auto image = ui::Image::solid(width, height, colour);
        EXPECT_TRUE(ZVMediaFiles::writeJpegAtomically(*image, 0.9, path));
        return path;
    }
    // Names run p01.jpg, p02.jpg and so on; the padding keeps them in number order when sorted by
    // name, up to 99. An empty album name puts the pictures straight into the library folder.
    void addPhotos(const std::string& album, int count) {
        for (int i = 1; i <= count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "p%02d.jpg", i);
            addPhoto(album.empty() ? name : album + "/" + name);
        }
    }

    static bool haveFfmpeg() { return std::system("command -v ffmpeg >/dev/null 2>&1") == 0; }
    // Needs ffmpeg on the path, so ask haveFfmpeg() first. At ten frames a second, 2 seconds make
    // a clip of 20 frames. The path is put between single quotes for the shell and must not
    // contain one.
    std::string addVideo(const std::string& relPath, int seconds) {
        std::string path = core::files::join(library, relPath);
        core::files::makeDirs(std::filesystem::path(path).parent_path().string());
        std::string cmd = "ffmpeg -loglevel error -y -f lavfi -i testsrc=duration=" + std::to_string(seconds) +
                          ":size=64x48:rate=10 -c:v libx264 -pix_fmt yuv420p '" + path + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        return path;
    }

    // The album of that name as the pickers see it.
    ZVAssetsGroupPtr album(const std::string& name, int filter = ZVPickerFilterPhotos) {
        for (auto& g : sdk::PhotoLibrary::shared().groups())
            if (g.name == name) return std::make_shared<ZVAssetsGroup>(g, filter);
        // Marks the test as failed but lets it run on, so the caller receives null and has to
        // check before using it.
        ADD_FAILURE() << "no album " << name;
        return nullptr;
    }

    // Only the table row is made; no file exists at the local path. With id "7" and no name, the
    // title is "节目7" and the path "/local/7.mp4".
    static void seedDownload(const std::string& id, long status, double progress, const std::string& name = {}) {
        ZVVodDownloadItem item;
        item.programItemID = id;
        item.titleName = name.empty() ? "节目" + id : name;
        item.downloadStatus = status;
        item.downloadProgress = progress;
        item.movieLocalPath = "/local/" + id + ".mp4";
        ASSERT_TRUE(ZVDBUtil_vodDownload::saveVodDownloadItem(*ZVDBUtil::sharedSingleton(), item));
    }

    // A navigation controller with `root`, presented from the window's root as the personal centre does.
    std::shared_ptr<ZVUINavigationController> present(const std::shared_ptr<ui::ViewController>& root) {
        auto nav = ui::create<ZVUINavigationController>(root);
        presenter = ui::create<ui::ViewController>();
        // The presenter must be in the window and laid out before it can present anything, hence
        // the settle between the two steps.
        window->setRootViewController(presenter);
        driver.settle();
        presenter->presentViewController(nav, false);
        driver.settle();
        pump();
        return nav;
    }

    // Runs held global work and main-queue work, moving the clock a little for animations.
    void settle() {
        // The second pump picks up work that was queued only while the clock moved.
        pump();
        driver.advance(0.5);
        pump();
    }

    std::string library;
    std::vector<PushRecord> pushes;
    std::unique_ptr<zvtest::ScreensRecorder> recorder;
    std::shared_ptr<ZVUIWindow> window;
    std::shared_ptr<ui::ViewController> presenter;
};

}  // namespace medialibtest
