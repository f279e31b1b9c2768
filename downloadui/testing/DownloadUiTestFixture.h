/*
 * Divides the set-up by lifetime: media is made once per suite, while the environment, the
 * singletons and the origin are renewed for each test. A test calls startOrigin, builds entries
 * with episode from mp4Url or hlsUrl, and uses waitFor to let the main loop run until the expected
 * state appears.
 */
#pragma once
// The state the download views' tests start from: a fresh client home with
// the fake portal, the theme, a key window on the test phone, and a fresh
// shared download manager and HLS downloader in that home, fed by a loopback
// origin that serves an FFmpeg-made HLS programme and MP4 of this program's
// temporary folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "download/ZVDownloadManager.h"
#include "download/ZVHLSDownloader.h"
#include "foundation/ZVImageUtil.h"
#include "platform/core/Dispatch.h"
#include "platform/core/FileLocations.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Settings.h"
#include "platform/net/HttpClient.h"
#include "platform/net/Reachability.h"
#include "platform/ui/testing/TestSupport.h"
#include "shell/ZVThemeManager.h"
#include "store/ZVDBUtil.h"
#include "testing/PortalTestEnvironment.h"
#include "testing/streams/StreamOrigin.h"
#include "testing/streams/TestMedia.h"

namespace zvdownloaduitest {

class DownloadUiTest : public ui::testing::UiTest {
protected:
    // Without the tool the directory name stays empty and haveMedia stays false, which startOrigin
    // later reports as false.
    static void SetUpTestSuite() {
        if (!zvtest::haveTool("ffmpeg")) return;
        streamDir() = core::files::makeTempDir("dlui-media");
        // One flag covers both formats; if the HLS stream fails, the MP4 is not attempted.
        haveMedia() = zvtest::makeVodStream(streamDir()) && zvtest::makeVodMp4(streamDir());
    }
    static void TearDownTestSuite() {
        if (!streamDir().empty()) core::files::removeFile(streamDir());
    }

    void SetUp() override {
        UiTest::SetUp();
        // Comes before the resets, so that the store and the downloaders begin in this test's home
        // and not the previous one's.
        env = std::make_unique<zvtest::PortalTestEnvironment>();
        ZVThemeManager::resetForTests();
        ZVThemeManager::installUiThemeProvider();
        ZVImageUtil::resetForTests();
        core::settings::set("download.localHlsPort", 0);
        core::NotificationCenter::defaultCenter().reset();
        net::Reachability::shared().resetForTests();
        ZVDBUtil::resetSharedSingleton();
        ZVHLSDownloader::resetSharedForTests();
        ZVDownloadManager::resetSharedSingleton();
    }
    // The order matters: the manager and the downloader go and idle connections close before the
    // origin they read from is destroyed.
    void TearDown() override {
        if (origin) origin->release();
        ZVDownloadManager::resetSharedSingleton();
        ZVHLSDownloader::resetSharedForTests();
        net::HttpClient::closeIdleConnections();
        origin.reset();
        // Queued jobs, such as the progress writes of a tile, must end before the store and the
        // home are taken away; otherwise they could run into the next test.
        core::dispatch::waitForGlobalWork(30);
        core::NotificationCenter::defaultCenter().reset();
        ZVDBUtil::resetSharedSingleton();
        ZVImageUtil::resetForTests();
        env.reset();
        UiTest::TearDown();
    }

    // Starts the origin; skips the test when FFmpeg could not make the media.
    bool startOrigin() {
        if (!haveMedia()) return false;
        origin = std::make_unique<zvtest::StreamOrigin>(streamDir());
        return true;
    }
    // Valid only after startOrigin returned true, since origin is null until then.
    std::string mp4Url() const { return origin->url("/vod.mp4"); }
    std::string hlsUrl() const { return origin->url("/vod.m3u8"); }
    static size_t mp4Size() { return std::filesystem::file_size(streamDir() + "/vod.mp4"); }

    // An empty url leaves downloadUrl unset, for an entry with no source. All entries share one
    // programID, so several ids act as episodes of the same programme.
    static ZVVodItemPtr episode(const std::string& id, const std::string& url, const std::string& name = "第1集") {
        auto e = std::make_shared<ZVVodItem>();
        e->programItemID = id;
        e->programID = "prog";
        e->titleName = "测试节目";
        e->episodeID = "ep-" + id;
        e->episodeName = name;
        e->time = "2025";
        if (!url.empty()) e->downloadUrl = {{"1", url}};
        return e;
    }
    // Runs the main loop while waiting, so timers still fire; a plain sleep would stall them.
    static bool waitFor(const std::function<bool()>& done, double seconds = 30) {
        return core::RunLoop::main().runUntil(done, seconds);
    }
    // The directory is chosen once per process. The fallback carries the process id, so runs side
    // by side do not overwrite each other's images; a directory named by the variable is used as
    // it is and not created.
    static std::string pngPath(const std::string& name) {
        static std::string dir = [] {
            if (const char* d = std::getenv("ZV_PNG_DIR"); d && *d) return std::string(d);
            auto tmp = std::filesystem::temp_directory_path() / ("zv-downloadui-png-" + std::to_string(::getpid()));
            std::filesystem::create_directories(tmp);
            return tmp.string();
        }();
        return dir + "/" + name;
    }

    // A static inside a function needs no separate definition in a source file and is built on
    // first use.
    static std::string& streamDir() {
        static std::string dir;
        return dir;
    }
    static bool& haveMedia() {
        static bool have = false;
        return have;
    }

    std::unique_ptr<zvtest::PortalTestEnvironment> env;
    std::unique_ptr<zvtest::StreamOrigin> origin;
};

}  // namespace zvdownloaduitest
