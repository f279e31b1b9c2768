// The download engine on what an operator's origins do besides the forms of
// the stream matrix (StreamMatrix_test): redirects of every kind to edge
// nodes, a play right on every request and never in the log, the rendition a
// device's language takes, a segment missing in the middle, an origin that
// stalls, programmes kept in one file whose segments are byte ranges of it.
// Each programme downloaded is played offline by ffprobe as the peer, whole
// and with its sound, or by the playback core.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "download/HlsLocalFiles.h"
#include "download/TransferThread.h"
#include "download/ZVHLSDownloader.h"
#include "platform/core/Dates.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/FileLocations.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Preferences.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Settings.h"
#include "platform/core/testing/CommandTestSupport.h"
#include "platform/core/testing/RunLoopTestSupport.h"
#include "platform/media/FfmpegBackend.h"
#include "platform/media/MoviePlayerController.h"
#include "platform/media/Reaper.h"
#include "platform/media/VideoSurface.h"
#include "platform/net/HttpClient.h"
#include "testing/streams/StreamOrigin.h"
#include "testing/streams/TestMedia.h"

namespace {

constexpr int kSeconds = 6;  // one-second segments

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

// What the offline copy holds when played through the loopback server:
// frames read per stream kind.
std::map<std::string, long> offlineFrames(const std::string& url) {
    std::string out = zvtest::commandOutput(
        "ffprobe -v error -count_frames -show_entries stream=index,codec_type,nb_read_frames "
        "-of csv=p=0 '" +
        url + "' 2>/dev/null");
    // A stream is listed once by itself and again under its programme.
    std::map<long, std::pair<std::string, long>> streams;
    size_t pos = 0;
    while (pos < out.size()) {
        size_t nl = out.find('\n', pos);
        std::string line = out.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? out.size() : nl + 1;
        size_t a = line.find(','), b = line.find(',', a + 1);
        if (a == std::string::npos || b == std::string::npos) continue;
        streams[std::atol(line.c_str())] = {line.substr(a + 1, b - a - 1), std::atol(line.c_str() + b + 1)};
    }
    std::map<std::string, long> frames;
    for (const auto& [index, s] : streams) frames[s.first] += s.second;
    return frames;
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

class StreamForms : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!zvtest::haveFfmpeg()) return;
        std::string folder = core::files::makeTempDir("forms-media");
        std::string master;
        gHaveMedia = zvtest::makeCounterMedia(folder, kSeconds, gMedia) && zvtest::makeMasterPlaylist(gMedia, master) &&
                     makeOneFileForms(gMedia);
    }
    static void TearDownTestSuite() {
        if (!gMedia.folder.empty()) core::files::removeFile(gMedia.folder);
    }

    void SetUp() override {
        if (!gHaveMedia) GTEST_SKIP() << "ffmpeg is not installed or could not make the test media; skipped";
        home = core::files::makeTempDir("forms-home");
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
        downloader = ZVHLSDownloader::create();
        spy = std::make_shared<StateSpy>();
        downloader->setDelegateHLSDownloader(spy);
    }
    void TearDown() override {
        if (!gHaveMedia) return;
        origin->release();
        downloader.reset();
        origin.reset();
        core::log::resetSink();
        core::NotificationCenter::defaultCenter().reset();
        core::settings::reset();
        core::files::removeFile(home);
    }

    // Waits for other threads; lets virtual time pass too, so retry timers fire.
    bool drive(const std::function<bool()>& pred, double realSeconds = 60) {
        return zvtest::driveUntil(pred, realSeconds);
    }
    // The bytes a transfer holds so far: a first try writes its file under
    // the file's own name; only a try that failed or paused leaves a partial
    // beside it (so waiting for the partial alone waits out the stall time-out).
    static long long heldBytes(const std::string& file) {
        return std::max(core::files::fileSize(file).value_or(0), core::files::fileSize(file + ".part").value_or(0));
    }
    bool segmentFile(const std::string& vid, int i) const {
        return core::files::exists(download::videoFolder(vid) + "/id" + std::to_string(i) + ".ts");
    }
    std::vector<std::string> logLines() {
        std::lock_guard<std::mutex> lock(logMutex);
        return logs;
    }
    bool logged(const std::string& text) {
        for (const auto& l : logLines())
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    void expectPlaysWholeOffline(const std::string& vid) {
        if (!zvtest::haveFfmpeg()) return;
        auto frames = offlineFrames(downloader->getLocalPlayUrlWithDownloadedVideoId(vid));
        EXPECT_EQ(frames["video"], kSeconds * 25) << vid;
        EXPECT_GT(frames["audio"], kSeconds * 40) << vid << ": the copy has its sound";
    }
    bool download(const std::string& vid, const std::string& url) {
        downloader->addDownloadVideoWithVideoId(vid, url, ZVHLSDownloadTypeVod);
        return drive([&] { return spy->last(vid) == 5 || spy->last(vid) == 4; });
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
        media::Backend::setCurrent(std::make_shared<media::FfmpegBackend>());
        std::vector<int> reasons;
        auto probe = std::make_shared<media::ProbeVideoSink>();
        auto movie =
            std::make_shared<media::MoviePlayerController>(downloader->getLocalPlayUrlWithDownloadedVideoId(vid));
        auto& nc = core::NotificationCenter::defaultCenter();
        // Whichever way this ends, nothing of the playback outlives it.
        struct Ended {
            std::shared_ptr<media::MoviePlayerController>& movie;
            const void* owner;
            ~Ended() {
                core::NotificationCenter::defaultCenter().removeObserver(owner);
                movie->stop();
                movie.reset();
                media::Reaper::shared().drain();
                media::Backend::setCurrent(nullptr);
            }
        } ended{movie, this};
        movie->setMovieSourceType(media::MovieSourceTypeStreaming);
        movie->setProbe(probe);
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
        EXPECT_EQ(reasons, std::vector<int>{media::MovieFinishReasonPlaybackEnded});
        auto records = probe->records();
        ASSERT_EQ(records.size(), static_cast<size_t>(kSeconds * 25));
        for (size_t i = 0; i < records.size(); ++i) ASSERT_EQ(records[i].counter, static_cast<int>(i)) << "frame " << i;
    }

    std::string home;
    std::unique_ptr<zvtest::StreamOrigin> origin;
    std::shared_ptr<ZVHLSDownloader> downloader;
    std::shared_ptr<StateSpy> spy;
    std::mutex logMutex;
    std::vector<std::string> logs;
};

// Edge nodes come by redirect: relative URIs resolve against the final URL,
// on the same host and on another one; the play right travels to every
// request of the programme (the edge's included) and never into the log.
TEST_F(StreamForms, RedirectedProgrammesDownloadWithTheirAppendixOnEveryRequest) {
    zvtest::StreamOrigin edge(gMedia.folder, "127.0.0.2");
    origin->requireItems({"t=A"});
    edge.requireItems({"t=A"});
    origin->setRedirect("/hop/playlist.m3u8", "/vod/playlist.m3u8", 302, true);
    origin->setRedirect("/hop/master.m3u8", "/master.m3u8", 301, true);
    origin->setRedirect("/edge/playlist.m3u8", edge.url("/vod/playlist.m3u8"), 302, true);
    origin->setRedirect("/named/playlist.m3u8",
                        "http://localhost:" + std::to_string(origin->port()) + "/vod/playlist.m3u8", 302, true);
    struct Case {
        const char* vid;
        std::string url;
    } cases[] = {
        {"plain", origin->url("/vod/playlist.m3u8?t=A")},    {"samehost", origin->url("/hop/playlist.m3u8?t=A")},
        {"master", origin->url("/hop/master.m3u8?t=A")},     {"otherhost", origin->url("/edge/playlist.m3u8?t=A")},
        {"byname", origin->url("/named/playlist.m3u8?t=A")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vid);
        downloader->addDownloadVideoWithVideoId(c.vid, c.url, ZVHLSDownloadTypeVod);
        ASSERT_TRUE(drive([&] { return spy->last(c.vid) == 5 || spy->last(c.vid) == 4; }));
        EXPECT_EQ(spy->last(c.vid), 5);
        for (int i = 0; i < kSeconds; ++i) EXPECT_TRUE(segmentFile(c.vid, i)) << i;
        expectPlaysWholeOffline(c.vid);
    }
    EXPECT_GE(edge.requestCount("/vod/seg0.ts"), 1u) << "the edge's segments came from the edge";
    for (const auto* o : {origin.get(), &edge})
        for (const auto& r : o->requests()) EXPECT_NE(r.query.find("t=A"), std::string::npos) << r.path;
    for (const auto& line : logLines()) EXPECT_EQ(line.find("t=A"), std::string::npos) << line;
}

// A variant whose sound is a rendition of its own is kept with the rendition a
// player takes (AUTOSELECT in the device's language, else DEFAULT), and only
// that one is fetched; the offline copy names both and plays with its sound.
TEST_F(StreamForms, SeparateAudioRenditionsAreKeptAsThePlayerChoosesThem) {
    ASSERT_TRUE(zvtest::makeAudioRenditionForm(gMedia));
    struct Case {
        const char* vid;
        const char* language;
        const char* kept;
        const char* passed;
    } cases[] = {
        {"zh", "zh-Hans-CN", "/renditions/zh/", "/renditions/en/"},
        {"fr", "fr", "/renditions/en/", "/renditions/zh/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vid);
        core::DeviceFacts facts;
        facts.language = c.language;
        core::setDevice(facts);
        origin->clearLog();
        downloader->addDownloadVideoWithVideoId(c.vid, origin->url("/renditions/master.m3u8"), ZVHLSDownloadTypeVod);
        ASSERT_TRUE(drive([&] { return spy->last(c.vid) == 5 || spy->last(c.vid) == 4; }));
        EXPECT_EQ(spy->last(c.vid), 5);
        size_t kept = 0;
        for (const auto& r : origin->requests()) {
            EXPECT_NE(r.path.rfind(c.passed, 0), 0u) << r.path;
            kept += r.path.rfind(c.kept, 0) == 0;
        }
        auto keptList = core::files::readFile(gMedia.folder + c.kept + "playlist.m3u8").value_or("");
        size_t segments = 0;
        for (size_t at = keptList.find("#EXTINF"); at != std::string::npos; at = keptList.find("#EXTINF", at + 1))
            ++segments;
        EXPECT_EQ(kept, 1 + segments) << "its playlist and every segment, once";
        const std::string folder = download::videoFolder(c.vid);
        auto sound = core::files::readFile(folder + "/audio.m3u8").value_or("");
        EXPECT_NE(sound.find("#EXT-X-ENDLIST"), std::string::npos) << sound;
        expectPlaysWholeOffline(c.vid);
    }
    core::resetDevice();
}

// A hole in the middle does not stop the programme: the segments after it
// are fetched, the programme ends as failed with the reason in the log, and
// the next try fetches only what is missing. An origin that stalls counts as
// failing once the stall time-out has passed.
TEST_F(StreamForms, AMissingOrStalledSegmentEndsAsFailedWithTheRestKept) {
    core::settings::set("download.stallTimeoutSeconds", 1);
    struct Case {
        const char* vid;
        zvtest::OriginFault fault;
        const char* reason;
    } cases[] = {
        {"missing", {.status = 404}, "HTTP 404"},
        {"stalled", {.stallAfter = 2000}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vid);
        origin->clearFaults();
        origin->clearLog();
        origin->setFault("/vod/seg2.ts", c.fault);
        downloader->addDownloadVideoWithVideoId(c.vid, origin->url("/vod/playlist.m3u8"), ZVHLSDownloadTypeVod);
        ASSERT_TRUE(drive([&] { return spy->last(c.vid) == 4 || spy->last(c.vid) == 5; }, 120));
        EXPECT_EQ(spy->last(c.vid), 4);
        for (int i = 0; i < kSeconds; ++i) EXPECT_EQ(segmentFile(c.vid, i), i != 2) << i;
        EXPECT_TRUE(logged(std::string("segment 2 of ") + c.vid + " not fetched after 4 tries: " + c.reason));
        EXPECT_EQ(origin->requestCount("/vod/seg2.ts"), 4u) << "the first try and three retries";

        origin->clearFaults();
        origin->release();
        origin->clearLog();
        size_t before = spy->states[c.vid].size();
        downloader->changeDownloadVideoStateWithVideoId(c.vid);
        ASSERT_TRUE(drive([&] { return spy->states[c.vid].size() > before + 1 && spy->last(c.vid) >= 4; }, 60));
        EXPECT_EQ(spy->last(c.vid), 5);
        for (int i = 0; i < kSeconds; ++i) {
            if (i == 2) continue;
            EXPECT_EQ(origin->requestCount("/vod/seg" + std::to_string(i) + ".ts"), 0u) << i;
        }
        auto movie = core::files::readFile(download::videoFolder(c.vid) + "/movie.m3u8").value_or("");
        EXPECT_LT(movie.find("/id1.ts"), movie.find("/id2.ts")) << "the hole takes its place";
        EXPECT_LT(movie.find("/id2.ts"), movie.find("/id3.ts"));
        expectPlaysWholeOffline(c.vid);
    }
}

// After a restart the stored byte total still counts what earlier runs left
// on disk, not only what the last run fetched.
TEST_F(StreamForms, TheStoredByteTotalFollowsTheDiskAcrossARestart) {
    origin->setFault("/vod/seg3.ts", {.stallAfter = 1000});
    downloader->addDownloadVideoWithVideoId("again", origin->url("/vod/playlist.m3u8"), ZVHLSDownloadTypeVod);
    const std::string folder = download::videoFolder("again");
    ASSERT_TRUE(drive([&] { return heldBytes(folder + "/id3.ts") >= 1000; }));
    downloader->changeDownloadVideoStateWithVideoId("again");  // paused: the resume point is written
    ASSERT_TRUE(drive([&] { return spy->last("again") == 3; }));
    downloader.reset();
    origin->clearFaults();
    origin->release();

    downloader = ZVHLSDownloader::create();
    downloader->setDelegateHLSDownloader(spy);
    downloader->addDownloadVideoWithVideoId("again", origin->url("/vod/playlist.m3u8"), ZVHLSDownloadTypeVod);
    ASSERT_TRUE(drive([&] { return spy->last("again") == 5; }));
    EXPECT_EQ(origin->requestCount("/vod/seg0.ts"), 1u) << "the first run's segments were kept";
    int64_t onDisk = 0;
    for (int i = 0; i < kSeconds; ++i)
        onDisk += core::files::fileSize(folder + "/id" + std::to_string(i) + ".ts").value_or(0);
    EXPECT_EQ(downloader->getDownloadLengthBytesWithVideoId("again"), onDisk);
}

// The engine's end waits for its transfer threads, also with a transfer
// stalled in the middle of a body.
TEST_F(StreamForms, EndingTheEngineJoinsItsTransferThreads) {
    auto taskCount = [] { return core::files::list("/proc/self/task").size(); };
    origin->setFault("/vod/seg1.ts", {.stallAfter = 1000});
    downloader->addDownloadVideoWithVideoId("held", origin->url("/vod/playlist.m3u8"), ZVHLSDownloadTypeVod);
    ASSERT_TRUE(drive([&] {
        return origin->requestCount("/vod/seg1.ts") >= 1 &&
               heldBytes(download::videoFolder("held") + "/id1.ts") >= 1000;
    }));
    downloader->stopHttpServer();  // its threads are not the ones measured
    size_t during = taskCount();
    downloader.reset();
    EXPECT_LT(taskCount(), during) << "the transfer thread ended with the engine";

    // And a thread alone: its destructor returns only after the job in hand.
    std::atomic<bool> started{false}, done{false};
    {
        download::TransferThread thread;
        thread.post([&] {
            started = true;
            volatile long spin = 0;
            for (long i = 0; i < 20'000'000; ++i) spin = spin + 1;
            done = true;
        });
        while (!started) std::this_thread::yield();
    }
    EXPECT_TRUE(done);
}

// Each window is asked for alone and becomes a file of its own, the section
// too; the local playlist names those files and no byte range, and the copy
// is the source file cut at the windows' edges.
TEST_F(StreamForms, EachWindowBecomesAFileOfItsOwnAndTheCopyPlaysWhole) {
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
TEST_F(StreamForms, AStopInTheMiddleOfAWindowGoesOnFromWhereItsBytesEnd) {
    auto windows = windowsOf(gMedia.folder + "/onefile-ts/playlist.m3u8");
    ASSERT_EQ(windows.size(), static_cast<size_t>(kSeconds));
    const long long held = 3000;  // of the third segment's window
    const long long stallAt = windows[2].first + held;
    origin->setFault("/onefile-ts/all.ts", {.stallAfter = stallAt});
    const std::string url = origin->url("/onefile-ts/playlist.m3u8");
    downloader->addDownloadVideoWithVideoId("again", url, ZVHLSDownloadTypeVod);
    const std::string third = download::videoFolder("again") + "/id2.ts";
    ASSERT_TRUE(drive([&] { return heldBytes(third) >= held; }));
    downloader->changeDownloadVideoStateWithVideoId("again");  // paused
    ASSERT_TRUE(drive([&] { return spy->last("again") == 3; }));
    origin->clearFaults();
    origin->release();
    downloader.reset();
    EXPECT_EQ(core::files::fileSize(third + ".part").value_or(-1), held) << "the bytes that came are kept";

    origin->clearLog();
    downloader = ZVHLSDownloader::create();
    downloader->setDelegateHLSDownloader(spy);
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
TEST_F(StreamForms, AnOriginThatDoesNotAnswerTheRangeWritesNoSegment) {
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
