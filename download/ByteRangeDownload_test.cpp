// Programmes kept in one file at the origin, each segment a byte range of it
// (MPEG-TS, and fragmented MP4 whose initialisation section is a range of
// the same file), as the ffmpeg command makes them. The engine fetches each
// window by Range into a file of its own, so the offline copy is an ordinary
// programme the playback core plays whole; a stop in the middle of a window
// goes on from where its bytes end; an origin that answers a range with the
// whole file or with another range writes no segment.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "download/HlsLocalFiles.h"
#include "download/ZVHLSDownloader.h"
#include "platform/core/Dates.h"
#include "platform/core/FileLocations.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Preferences.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Settings.h"
#include "platform/media/FfmpegBackend.h"
#include "platform/media/MoviePlayerController.h"
#include "platform/media/Reaper.h"
#include "platform/media/VideoSurface.h"
#include "platform/net/HttpClient.h"
#include "testing/streams/StreamOrigin.h"
#include "testing/streams/TestMedia.h"

namespace {

constexpr int kSeconds = 6;  // one-second segments, 25 frames each

zvtest::CounterMedia gMedia;
bool gHaveMedia = false;

// "onefile-ts/playlist.m3u8" over "all.ts", and "onefile-fmp4/playlist.m3u8"
// over "all.mp4" (its section the first range of it).
bool makeOneFileForms(const zvtest::CounterMedia& media) {
    auto make = [&](const std::string& dir, const std::string& file, const std::string& kind) {
        const std::string folder = media.folder + "/" + dir;
        if (!core::files::makeDirs(folder)) return false;
        std::string cmd = "ffmpeg -nostdin -y -loglevel error -i '" + media.mp4 +
                          "' -c copy -f hls -hls_time 1 -hls_list_size 0 -hls_playlist_type vod " + kind +
                          " -hls_flags single_file -hls_segment_filename '" + folder + "/" + file + "' '" + folder +
                          "/playlist.m3u8' </dev/null";
        return std::system(cmd.c_str()) == 0 && core::files::exists(folder + "/playlist.m3u8");
    };
    return make("onefile-ts", "all.ts", "") && make("onefile-fmp4", "all.mp4", "-hls_segment_type fmp4");
}

// The windows the source playlist names, in its order: (offset, length).
std::vector<std::pair<long long, long long>> windowsOf(const std::string& playlist) {
    std::vector<std::pair<long long, long long>> out;
    std::string text = core::files::readFile(playlist).value_or("");
    for (size_t at = text.find("BYTERANGE"); at != std::string::npos; at = text.find("BYTERANGE", at + 1)) {
        long long length = 0, offset = 0;
        if (std::sscanf(text.c_str() + at, "BYTERANGE:%lld@%lld", &length, &offset) == 2 ||
            std::sscanf(text.c_str() + at, "BYTERANGE=\"%lld@%lld\"", &length, &offset) == 2)
            out.emplace_back(offset, length);
    }
    return out;
}

class StateSpy : public ZVHLSDownloaderDelegate {
public:
    void HLSDownloader_downloadStateDidChange(ZVHLSDownloader&, long state, const std::string& vid) override {
        states[vid].push_back(state);
    }
    long last(const std::string& vid) const {
        auto it = states.find(vid);
        return it == states.end() || it->second.empty() ? 0 : it->second.back();
    }
    std::map<std::string, std::vector<long>> states;
};

class ByteRangeProgrammes : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!zvtest::haveFfmpeg()) return;
        std::string folder = core::files::makeTempDir("byterange-media");
        gHaveMedia = zvtest::makeCounterMedia(folder, kSeconds, gMedia) && makeOneFileForms(gMedia);
    }
    static void TearDownTestSuite() {
        if (!gMedia.folder.empty()) core::files::removeFile(gMedia.folder);
    }

    void SetUp() override {
        if (!gHaveMedia) GTEST_SKIP() << "ffmpeg is not installed or could not make the test media; skipped";
        home = core::files::makeTempDir("byterange-home");
        core::files::setHome(home);
        core::Preferences::shared().resetForTests();
        core::settings::reset();
        core::settings::set("download.localHlsPort", 0);
        core::dates::setDeviceTimeZone("UTC");
        core::RunLoop::main().resetWithVirtualClock();
        core::NotificationCenter::defaultCenter().reset();
        core::log::setSink([this](std::string_view line) {
            std::lock_guard<std::mutex> lock(logMutex);
            logs.emplace_back(line);
        });
        origin = std::make_unique<zvtest::StreamOrigin>(gMedia.folder);
        startEngine();
        media::Backend::setCurrent(std::make_shared<media::FfmpegBackend>());
    }
    void TearDown() override {
        if (!gHaveMedia) return;
        media::Reaper::shared().drain();
        media::Backend::setCurrent(nullptr);
        origin->release();
        downloader.reset();
        origin.reset();
        core::log::resetSink();
        core::NotificationCenter::defaultCenter().reset();
        core::settings::reset();
        core::files::removeFile(home);
    }

    void startEngine() {
        downloader = ZVHLSDownloader::create();
        downloader->setDelegateHLSDownloader(spy);
    }
    // Waits for other threads; lets virtual time pass too, so retry timers fire.
    bool drive(const std::function<bool()>& pred, double realSeconds = 60) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
        auto& loop = core::RunLoop::main();
        while (std::chrono::steady_clock::now() < deadline) {
            if (loop.runUntil(pred, 0.05)) return true;
            loop.runFor(0.5);
        }
        return pred();
    }
    bool download(const std::string& vid, const std::string& url) {
        downloader->addDownloadVideoWithVideoId(vid, url, ZVHLSDownloadTypeVod);
        return drive([&] { return spy->last(vid) == 5 || spy->last(vid) == 4; });
    }
    bool logged(const std::string& text) {
        std::lock_guard<std::mutex> lock(logMutex);
        for (const auto& l : logs)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    // The local copy's files joined in the playlist's order.
    std::string joinedCopy(const std::string& vid, const std::vector<std::string>& files) {
        std::string out;
        for (const auto& f : files) out += core::files::readFile(download::videoFolder(vid) + "/" + f).value_or("");
        return out;
    }
    // Plays the offline copy with the playback core on the virtual clock:
    // every frame of the counter clip, once and in order, then its end.
    void expectCorePlaysWhole(const std::string& vid) {
        auto probe = std::make_shared<media::ProbeVideoSink>();
        auto movie =
            std::make_shared<media::MoviePlayerController>(downloader->getLocalPlayUrlWithDownloadedVideoId(vid));
        movie->setMovieSourceType(media::MovieSourceTypeStreaming);
        movie->setProbe(probe);
        std::vector<int> reasons;
        auto& nc = core::NotificationCenter::defaultCenter();
        nc.addObserver(this, media::kMPMoviePlayerPlaybackDidFinishNotification, [&](const core::Notification& n) {
            auto* r = core::infoGet<int>(n.userInfo, media::kMPMoviePlayerPlaybackDidFinishReasonUserInfoKey);
            reasons.push_back(r ? *r : -1);
        });
        movie->play();
        auto& loop = core::RunLoop::main();
        ASSERT_TRUE(loop.runUntil([&] { return probe->count() >= 1 || !reasons.empty(); }, 30));
        EXPECT_NEAR(movie->duration(), kSeconds, 0.1);
        loop.runFor(kSeconds + 1);
        ASSERT_TRUE(loop.runUntil([&] { return !reasons.empty(); }, 60));
        nc.removeObserver(this);
        EXPECT_EQ(reasons, std::vector<int>{media::MovieFinishReasonPlaybackEnded});
        auto records = probe->records();
        ASSERT_EQ(records.size(), static_cast<size_t>(kSeconds * 25));
        for (size_t i = 0; i < records.size(); ++i) ASSERT_EQ(records[i].counter, static_cast<int>(i)) << "frame " << i;
        movie->stop();
        movie.reset();
        media::Reaper::shared().drain();
    }

    std::string home;
    std::unique_ptr<zvtest::StreamOrigin> origin;
    std::shared_ptr<ZVHLSDownloader> downloader;
    std::shared_ptr<StateSpy> spy = std::make_shared<StateSpy>();
    std::mutex logMutex;
    std::vector<std::string> logs;
};

// Each window is asked for alone and becomes a file of its own, the section
// too; the local playlist names those files and no byte range, and the copy
// is the source file cut at the windows' edges.
TEST_F(ByteRangeProgrammes, EachWindowBecomesAFileOfItsOwnAndTheCopyPlaysWhole) {
    struct Case {
        const char* vid;
        const char* dir;
        const char* file;
        std::vector<std::string> local;  // the copy's files, in the source's order
    } cases[] = {
        {"ts", "onefile-ts", "all.ts", {"id0.ts", "id1.ts", "id2.ts", "id3.ts", "id4.ts", "id5.ts"}},
        {"fmp4",
         "onefile-fmp4",
         "all.mp4",
         {"init0.mp4", "id0.m4s", "id1.m4s", "id2.m4s", "id3.m4s", "id4.m4s", "id5.m4s"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vid);
        origin->clearLog();
        const std::string dir = std::string("/") + c.dir;
        ASSERT_TRUE(download(c.vid, origin->url(dir + "/playlist.m3u8")));
        ASSERT_EQ(spy->last(c.vid), 5);
        auto windows = windowsOf(gMedia.folder + dir + "/playlist.m3u8");
        ASSERT_EQ(windows.size(), c.local.size());
        std::vector<std::string> asked;
        for (const auto& r : origin->requests())
            if (r.path == dir + "/" + c.file) asked.push_back(r.range);
        std::vector<std::string> expected;
        for (const auto& [offset, length] : windows)
            expected.push_back("bytes=" + std::to_string(offset) + "-" + std::to_string(offset + length - 1));
        EXPECT_EQ(asked, expected) << "every window once, by Range, never the whole file";
        for (size_t i = 0; i < windows.size(); ++i)
            EXPECT_EQ(core::files::fileSize(download::videoFolder(c.vid) + "/" + c.local[i]).value_or(-1),
                      windows[i].second)
                << c.local[i];
        EXPECT_TRUE(joinedCopy(c.vid, c.local) ==
                    core::files::readFile(gMedia.folder + dir + "/" + c.file).value_or(""));
        auto movie = core::files::readFile(download::videoFolder(c.vid) + "/movie.m3u8").value_or("");
        EXPECT_EQ(movie.find("BYTERANGE"), std::string::npos) << movie;
        expectCorePlaysWhole(c.vid);
    }
}

// Stopped in the middle of a window, the engine keeps what came; started
// again (a new engine, as after a restart of the app) it asks for the rest
// of that window only, and fetches none of the segments before it again.
TEST_F(ByteRangeProgrammes, AStopInTheMiddleOfAWindowGoesOnFromWhereItsBytesEnd) {
    auto windows = windowsOf(gMedia.folder + "/onefile-ts/playlist.m3u8");
    ASSERT_EQ(windows.size(), static_cast<size_t>(kSeconds));
    const long long held = 3000;  // of the third segment's window
    const long long stallAt = windows[2].first + held;
    origin->setFault("/onefile-ts/all.ts", {.stallAfter = stallAt});
    const std::string url = origin->url("/onefile-ts/playlist.m3u8");
    downloader->addDownloadVideoWithVideoId("again", url, ZVHLSDownloadTypeVod);
    const std::string third = download::videoFolder("again") + "/id2.ts";
    ASSERT_TRUE(drive([&] {
        return core::files::fileSize(third).value_or(0) >= held ||
               core::files::fileSize(third + ".part").value_or(0) >= held;
    }));
    downloader->changeDownloadVideoStateWithVideoId("again");  // paused
    ASSERT_TRUE(drive([&] { return spy->last("again") == 3; }));
    origin->clearFaults();
    origin->release();
    downloader.reset();
    EXPECT_EQ(core::files::fileSize(third + ".part").value_or(-1), held) << "the bytes that came are kept";

    origin->clearLog();
    startEngine();
    ASSERT_TRUE(download("again", url));
    ASSERT_EQ(spy->last("again"), 5);
    std::vector<std::string> asked;
    for (const auto& r : origin->requests())
        if (r.path == "/onefile-ts/all.ts") asked.push_back(r.range);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked[0],
              "bytes=" + std::to_string(stallAt) + "-" + std::to_string(windows[2].first + windows[2].second - 1));
    EXPECT_EQ(asked.size(), windows.size() - 2) << "the first two windows were not fetched again";
    std::vector<std::string> files;
    for (int i = 0; i < kSeconds; ++i) files.push_back("id" + std::to_string(i) + ".ts");
    EXPECT_TRUE(joinedCopy("again", files) == core::files::readFile(gMedia.folder + "/onefile-ts/all.ts").value_or(""));
    expectCorePlaysWhole("again");
}

// An origin (or a cache in front of it) that answers a range with the whole
// file, or with another range than asked: no segment file is written from
// it, and the programme ends as failed with the reason in the log.
TEST_F(ByteRangeProgrammes, AnOriginThatDoesNotAnswerTheRangeWritesNoSegment) {
    const std::string source = core::files::readFile(gMedia.folder + "/onefile-ts/all.ts").value_or("");
    const std::string playlist = core::files::readFile(gMedia.folder + "/onefile-ts/playlist.m3u8").value_or("");
    ASSERT_FALSE(source.empty());
    struct Case {
        const char* vid;
        bool wholeFile;  // else a range shifted by one byte
        const char* reason;
    } cases[] = {
        {"whole", true, "the server sent the whole file (HTTP 200) instead of the byte range asked for"},
        {"shifted", false, "the server sent another byte range (bytes 1-"},
    };
    httplib::Server server;
    const Case* current = nullptr;
    server.Get("/p/playlist.m3u8", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(playlist, "application/x-mpegURL");
    });
    server.Get("/p/all.ts", [&](const httplib::Request& req, httplib::Response& res) {
        auto ranges = req.ranges;
        const_cast<httplib::Request&>(req).ranges.clear();
        if (current->wholeFile || ranges.empty()) {
            res.set_content(source, "video/mp2t");
            return;
        }
        const size_t first = static_cast<size_t>(ranges[0].first) + 1;
        const size_t last = std::min(source.size() - 1, static_cast<size_t>(ranges[0].second) + 1);
        res.status = 206;
        res.set_header("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                                            std::to_string(source.size()));
        res.set_content(source.substr(first, last - first + 1), "video/mp2t");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread serving([&] { server.listen_after_bind(); });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vid);
        current = &c;
        ASSERT_TRUE(download(c.vid, "http://127.0.0.1:" + std::to_string(port) + "/p/playlist.m3u8"));
        EXPECT_EQ(spy->last(c.vid), 4);
        const std::string folder = download::videoFolder(c.vid);
        for (int i = 0; i < kSeconds; ++i) {
            const std::string file = folder + "/id" + std::to_string(i) + ".ts";
            EXPECT_FALSE(core::files::exists(file)) << i;
            EXPECT_FALSE(core::files::exists(file + ".part")) << i;
        }
        EXPECT_TRUE(logged(c.reason));
    }
    downloader.reset();
    net::HttpClient::closeIdleConnections();
    server.stop();
    serving.join();
}

}  // namespace
