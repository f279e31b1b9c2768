/*
 * Drives the download engine against a local origin server that can cut, stall or refuse
 * responses, and checks the requests made, the files written, the delegate's reports and the
 * stored preferences. The suite makes one short stream with ffmpeg; the fixture then gives its
 * tests a new home folder, origin, engine and recording delegate. A typical test sets faults, adds
 * a video, runs the main loop until a state or byte count is reached, and compares the results
 * with the source files. Time is virtual, so retries, preference flushes and live re-analysis
 * happen only when a test lets the clock move.
 */
#include "download/ZVHLSDownloader.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "download/EnginePreferences.h"
#include "download/HlsLocalFiles.h"
#include "platform/core/Dates.h"
#include "platform/core/Dispatch.h"
#include "platform/core/FileLocations.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Preferences.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Settings.h"
#include "platform/core/testing/RunLoopTestSupport.h"
#include "testing/streams/StreamOrigin.h"
#include "testing/streams/TestMedia.h"

namespace {

using zvtest::OriginFault;
using zvtest::StreamOrigin;

// Made once for the suite and shared by its tests: the origin serves this folder, and streamFile
// reads the expected bytes from it.
std::string gStreamDir;
// Stays false when ffmpeg is missing or fails. SetUp then skips before building anything, and
// TearDown must not touch the members.
bool gHaveStream = false;

// Counts outcomes across whatever segments it is attached to. A test that shares one spy between
// segments therefore has to wait for a running total, not for 1.
class SegmentSpy : public ZVM3U8SegmentDownloadDelegate {
public:
    void M3U8SegmentDownloadFinished(ZVM3U8SegmentDownload&) override { ++finished; }
    void M3U8SegmentDownloadFailed(ZVM3U8SegmentDownload&) override { ++failed; }
    void M3U8SegmentDownload(ZVM3U8SegmentDownload&, double p, int64_t bytes) override {
        progress = p;
        written = bytes;
    }
    int finished = 0, failed = 0;
    double progress = 0;
    int64_t written = 0;
};

// Keeps the order of states per video as well as the latest report, so that a test can tell a
// pause, a failure and a retry apart by the state sequence alone.
class DownloaderSpy : public ZVHLSDownloaderDelegate {
public:
    void HLSDownloader_downloadProgress(ZVHLSDownloader&, double p, int64_t bytes, const std::string& vid) override {
        events.push_back(vid + " progress");
        progress = p;
        lastBytes = bytes;
        // The largest count is kept apart because the last report before state 5 carries -1 bytes,
        // which overwrites lastBytes.
        if (bytes > maxBytes) maxBytes = bytes;
    }
    void HLSDownloader_downloadDeletewithVideoId(ZVHLSDownloader&, const std::string& vid) override {
        events.push_back(vid + " failed");
        ++failures;
    }
    void HLSDownloader_downloadStateDidChange(ZVHLSDownloader&, long state, const std::string& vid) override {
        events.push_back(vid + " state " + std::to_string(state));
        states[vid].push_back(state);
        // Freezes the report that came just before the finish, which shows that progress 1.0 is
        // delivered ahead of state 5 and not after it.
        if (state == 5) finalProgressBefore5 = {progress, lastBytes};
    }
    // Gives 0 for a video without a reported state. It looks the id up with find, so asking about
    // an unknown video adds no entry to the map.
    long lastState(const std::string& vid) const {
        auto it = states.find(vid);
        return it == states.end() || it->second.empty() ? 0 : it->second.back();
    }
    std::vector<std::string> events;
    std::map<std::string, std::vector<long>> states;
    double progress = 0;
    int64_t lastBytes = 0, maxBytes = 0;
    int failures = 0;
    std::pair<double, int64_t> finalProgressBefore5{0, 0};
};

class HlsDownload : public ::testing::Test {
protected:
    // Runs once before the first test. Encoding the stream is the slow part, so it isn't repeated
    // per test.
    static void SetUpTestSuite() {
        if (!zvtest::haveTool("ffmpeg")) return;
        gStreamDir = core::files::makeTempDir("hls-stream");
        gHaveStream = zvtest::makeVodStream(gStreamDir);
    }
    static void TearDownTestSuite() {
        // The name is still empty when ffmpeg was missing, and then there is no folder to remove.
        if (!gStreamDir.empty()) core::files::removeFile(gStreamDir);
    }

    // The home folder, preferences, settings and clock are process-wide, so they are reset before
    // the engine is created. Otherwise a test could read what the previous one stored.
    void SetUp() override {
        if (!gHaveStream) GTEST_SKIP() << "ffmpeg is not installed or could not make the test stream; skipped";
        home = core::files::makeTempDir("hls-home");
        core::files::setHome(home);
        core::Preferences::shared().resetForTests();
        core::settings::reset();
        // Port 0 makes the loopback server take a free port, so a test run can't collide with
        // another process on the default one. Tests must ask for the port actually used.
        core::settings::set("download.localHlsPort", 0);
        // Live ids contain a formatted local time; a fixed zone keeps that text the same on every
        // machine.
        core::dates::setDeviceTimeZone("UTC");
        // With a virtual clock, waits such as the 4 s between live analyses cost no real time and
        // their exact moment can be tested.
        core::RunLoop::main().resetWithVirtualClock();
        core::NotificationCenter::defaultCenter().reset();
        origin = std::make_unique<StreamOrigin>(gStreamDir);
        downloader = ZVHLSDownloader::create();
        spy = std::make_shared<DownloaderSpy>();
        // The engine holds its delegate weakly; the fixture's shared pointer is what keeps the spy
        // alive.
        downloader->setDelegateHLSDownloader(spy);
    }
    void TearDown() override {
        // TearDown also runs after a skipped SetUp, when origin is still null.
        if (!gHaveStream) return;
        // Let transfers in flight end before their folders go.
        origin->release();
        downloader.reset();
        origin.reset();
        core::NotificationCenter::defaultCenter().reset();
        core::settings::reset();
        core::files::removeFile(home);
    }

    // Waits for other threads; lets virtual time pass too, so retry timers fire.
    bool drive(const std::function<bool()>& pred, double realSeconds = 30) {
        // Suited to waits that span a retry. The limit counts real seconds and is raised only for
        // the long programme.
        return zvtest::driveUntil(pred, realSeconds);
    }
    // Runs the loop without moving virtual time on, unlike drive. That lets a test stop between a
    // failed transfer and its retry, or before a preference flush is due.
    bool waitFor(const std::function<bool()>& pred) { return core::RunLoop::main().runUntil(pred, 30); }

    // A missing source reads as an empty string, while a missing download reads as an empty
    // optional. The two compare unequal, so an absent download can't pass for a match.
    static std::string streamFile(const std::string& name) {
        return core::files::readFile(core::files::join(gStreamDir, name)).value_or("");
    }
    // Read from the running server at each call, since the setting is 0 and a restart may bring a
    // different port.
    std::string port() const { return std::to_string(downloader->httpServerPort()); }
    // An absent key and a stored empty array both come back as an empty list, so tests using this
    // don't tell the two apart.
    std::vector<std::string> stored(const char* key) const {
        std::vector<std::string> out;
        if (auto a = core::Preferences::shared().arrayForKey(key))
            for (const auto& v : *a) out.push_back(v.get<std::string>());
        return out;
    }
    // One entry per request for the path, in the order the origin recorded them, with an empty
    // string where no Range was sent. The result {"", "bytes=20000-"} thus also proves that there
    // were exactly two requests.
    std::vector<std::string> rangesOf(const std::string& path) const {
        std::vector<std::string> out;
        for (const auto& r : origin->requests())
            if (r.path == path) out.push_back(r.range);
        return out;
    }

    std::string home;
    std::unique_ptr<StreamOrigin> origin;
    std::shared_ptr<ZVHLSDownloader> downloader;
    // Shared because setDelegateHLSDownloader takes a weak pointer. A test may hand the same spy
    // to a second engine, whose states are then added to the same lists.
    std::shared_ptr<DownloaderSpy> spy;
};

// ---- one segment ------------------------------------------------------------

TEST_F(HlsDownload, SegmentCutMidwayResumesByRangeToTheSameBytes) {
    // The fault applies to one request only: the first response ends after 20000 bytes and the
    // next one is served normally.
    origin->setFault("/vod1.ts", OriginFault{.times = 1, .cutAfter = 20000});
    std::string folder = core::files::join(home, "seg");
    // The trailing newline stands for a URL taken from a playlist line. It has to be stripped,
    // because the URL is both requested and used to look up the resume data.
    auto seg = ZVM3U8SegmentDownload::initWithUrl(origin->url("/vod1.ts") + "\n", folder, "id1.ts");
    EXPECT_EQ(seg->fileUrl, origin->url("/vod1.ts"));
    auto segSpy = std::make_shared<SegmentSpy>();
    seg->delegateSegmentDownload = segSpy;

    seg->start();
    seg->start();  // a second start while one runs changes nothing
    ASSERT_TRUE(waitFor([&] { return segSpy->failed == 1; }));
    // After a failure the segment is idle and can be started again. What was received is
    // remembered as resume data, while the final path stays empty until the transfer is complete.
    EXPECT_FALSE(seg->hasTask());
    EXPECT_TRUE(ZVM3U8SegmentDownload::getUserDefaultsResumeDataWithUrl(seg->fileUrl).has_value());
    EXPECT_FALSE(core::files::exists(seg->destinationPath()));

    seg->start();
    ASSERT_TRUE(waitFor([&] { return segSpy->finished == 1; }));
    // The second request begins at byte 20000, the first one not yet received. A third entry here
    // would mean that the doubled start had sent a request of its own.
    EXPECT_EQ(rangesOf("/vod1.ts"), (std::vector<std::string>{"", "bytes=20000-"}));
    std::string original = streamFile("vod1.ts");
    EXPECT_TRUE(core::files::readFile(seg->destinationPath()) == original);
    // The total is the size of the whole file, not the length of the ranged reply, which is 20000
    // bytes shorter.
    EXPECT_EQ(seg->totalLengthBytes, static_cast<int64_t>(original.size()));
    EXPECT_DOUBLE_EQ(segSpy->progress, 1.0);
    // Success has to clear the resume data, or a later start of the same URL would ask for a range
    // of a file that is already complete.
    EXPECT_FALSE(ZVM3U8SegmentDownload::getUserDefaultsResumeDataWithUrl(seg->fileUrl).has_value());
    EXPECT_EQ(segSpy->failed, 1);
}

TEST_F(HlsDownload, SegmentPauseStoresResumeDataAndErrorPagesAreNeverKept) {
    std::string folder = core::files::join(home, "seg");
    auto segSpy = std::make_shared<SegmentSpy>();

    // The origin sends 30000 bytes and then holds the connection open, which gives the pause a
    // transfer that is certainly still running.
    origin->setFault("/vod2.ts", OriginFault{.stallAfter = 30000});
    auto paused = ZVM3U8SegmentDownload::initWithUrl(origin->url("/vod2.ts"), folder, "id2.ts");
    paused->delegateSegmentDownload = segSpy;
    paused->start();
    ASSERT_TRUE(waitFor([&] { return segSpy->written >= 30000; }));
    paused->pause();
    // A pause takes effect asynchronously; the resume data is checked only after the task has
    // gone.
    ASSERT_TRUE(waitFor([&] { return !paused->hasTask(); }));
    EXPECT_EQ(segSpy->failed, 0);  // a pause is no failure
    EXPECT_TRUE(ZVM3U8SegmentDownload::getUserDefaultsResumeDataWithUrl(paused->fileUrl).has_value());
    origin->release();
    // Without clearing the fault, the resumed request would meet the same stall.
    origin->clearFaults();
    paused->start();
    ASSERT_TRUE(waitFor([&] { return segSpy->finished == 1; }));
    EXPECT_EQ(rangesOf("/vod2.ts"), (std::vector<std::string>{"", "bytes=30000-"}));
    EXPECT_TRUE(core::files::readFile(paused->destinationPath()) == streamFile("vod2.ts"));

    // A 404 page is a failure, leaves no file and no resume data, and the segment can be started again.
    origin->setFault("/vod0.ts", OriginFault{.status = 404, .times = 1});
    // The same spy goes on to a second segment, so the finish awaited further down is number 2.
    // Its failure count is still 0 because the pause didn't count.
    auto failing = ZVM3U8SegmentDownload::initWithUrl(origin->url("/vod0.ts"), folder, "id0.ts");
    failing->delegateSegmentDownload = segSpy;
    failing->start();
    ASSERT_TRUE(waitFor([&] { return segSpy->failed == 1; }));
    // Neither the final file nor the partial one may hold the error page. If its bytes were kept,
    // the next start would continue after them and produce a corrupt segment.
    EXPECT_FALSE(core::files::exists(failing->destinationPath()));
    EXPECT_FALSE(core::files::exists(failing->destinationPath() + ".part"));
    EXPECT_FALSE(ZVM3U8SegmentDownload::getUserDefaultsResumeDataWithUrl(failing->fileUrl).has_value());
    failing->start();
    ASSERT_TRUE(waitFor([&] { return segSpy->finished == 2; }));
    EXPECT_TRUE(core::files::readFile(failing->destinationPath()) == streamFile("vod0.ts"));

    // A start that comes while the pause is still winding down is not lost.
    origin->setFault("/vod3.ts", OriginFault{.stallAfter = 25000});
    auto quick = ZVM3U8SegmentDownload::initWithUrl(origin->url("/vod3.ts"), folder, "id3.ts");
    // A spy of its own starts from zero, so the counts of the two earlier segments don't satisfy
    // the waits below.
    auto quickSpy = std::make_shared<SegmentSpy>();
    quick->delegateSegmentDownload = quickSpy;
    quick->start();
    ASSERT_TRUE(waitFor([&] { return quickSpy->written >= 25000; }));
    // No wait stands between this pause and the start below, so the start arrives while the old
    // transfer may still be ending. It must be remembered and carried out with the bytes already
    // received.
    quick->pause();
    origin->clearFaults();
    quick->start();
    ASSERT_TRUE(waitFor([&] { return quickSpy->finished == 1; }));
    // Two requests, the second from byte 25000: the early start neither ran beside the old
    // transfer nor began again from zero.
    EXPECT_EQ(rangesOf("/vod3.ts"), (std::vector<std::string>{"", "bytes=25000-"}));
    EXPECT_TRUE(core::files::readFile(quick->destinationPath()) == streamFile("vod3.ts"));

    // Cancel without a task is harmless.
    failing->cancel();
    // Both segments finished above and have no task left, so these calls must change nothing.
    paused->pause();
    EXPECT_TRUE(failing->resumeData.empty());
}

// ---- whole programmes -------------------------------------------------------

TEST_F(HlsDownload, VodProgrammeDownloadsThroughFaultsAndPlaysFromTheLoopbackServer) {
    // Three kinds of trouble in one programme: a transfer cut at 10000 bytes, a server error, and
    // a reply whose length isn't announced. The first two are cured by one retry each.
    origin->setFault("/vod1.ts", OriginFault{.times = 1, .cutAfter = 10000});
    origin->setFault("/vod2.ts", OriginFault{.status = 500, .times = 1});
    origin->setFault("/vod3.ts", OriginFault{.noContentLength = true});

    downloader->addDownloadVideoWithVideoId("ep1", origin->url("/vod.m3u8"), ZVHLSDownloadTypeVod);
    // The URL and type are stored before the analysis is handed to another queue, so they can be
    // read right after the call returns.
    EXPECT_EQ(downloader->getOrginalHLSUrlWithVid("ep1"), origin->url("/vod.m3u8"));
    EXPECT_EQ(downloader->getDownloadTypeWithVideoId("ep1"), 1);
    // Uses drive because the two failing segments are tried again only once virtual time has
    // passed.
    ASSERT_TRUE(drive([&] { return spy->lastState("ep1") == 5; }));

    // Retries inside the engine stay invisible here: no state 4 appears between 1 and 5, and no
    // failure is reported.
    EXPECT_EQ(spy->states["ep1"], (std::vector<long>{2, 1, 5}));
    // The closing report has progress 1.0 and -1 as byte count. A delegate must not take that
    // value as a length.
    EXPECT_EQ(spy->finalProgressBefore5, (std::pair<double, int64_t>{1.0, -1}));
    EXPECT_EQ(spy->failures, 0);
    // A finished video moves from one stored list to the other and loses its resume point, so
    // adding it again wouldn't start in the middle.
    EXPECT_TRUE(stored(kDownloadVidsKey).empty());
    EXPECT_EQ(stored(kDownloadedVidsKey), (std::vector<std::string>{"ep1"}));
    EXPECT_FALSE(downloader->isVidInHLSVideoDownloadList("ep1"));
    EXPECT_TRUE(downloader->isVidInHLSVideoDownloadedList("ep1"));
    EXPECT_EQ(downloader->getDownloadStateWithVideoId("ep1"), 5);
    EXPECT_FALSE(core::Preferences::shared().hasKey(ZVM3U8SegmentListDownload::resumePointKey("ep1")));

    int64_t total = 0;
    std::string folder = download::videoFolder("ep1");
    for (int i = 0; i < 4; ++i) {
        std::string original = streamFile("vod" + std::to_string(i) + ".ts");
        total += static_cast<int64_t>(original.size());
        EXPECT_TRUE(core::files::readFile(folder + "/id" + std::to_string(i) + ".ts") == original) << i;
        EXPECT_FALSE(
            ZVM3U8SegmentDownload::getUserDefaultsResumeDataWithUrl(origin->url("/vod" + std::to_string(i) + ".ts")));
    }
    // The total equals the sum of the four files. The 10000 bytes received before the cut are
    // counted once, and the segment without an announced length is counted in full.
    EXPECT_EQ(spy->maxBytes, total);
    EXPECT_EQ(downloader->getDownloadLengthBytesWithVideoId("ep1"), total);

    ASSERT_TRUE(downloader->isHttpServerRunning());
    std::string base = "http://127.0.0.1:" + port() + "/ep1/";
    // The local playlist names absolute loopback URLs with the port in use, writes durations with
    // two decimals, and has no newline after the end mark. The comparison is byte for byte.
    std::string expected = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXT-X-VERSION:3\n";
    for (int i = 0; i < 4; ++i) expected += "#EXTINF:1.00,\n" + base + "id" + std::to_string(i) + ".ts\n";
    expected += "#EXT-X-ENDLIST";
    EXPECT_EQ(core::files::readFile(folder + "/movie.m3u8").value_or(""), expected);

    std::string url = downloader->getLocalPlayUrlWithDownloadedVideoId("ep1");
    EXPECT_EQ(url, base + "movie.m3u8");
    // The expectations above have already been checked at this point; a missing ffprobe leaves out
    // only the playback part.
    if (!zvtest::haveTool("ffprobe")) GTEST_SKIP() << "ffprobe is not installed; playback check skipped";
    std::string log = core::files::join(home, "ffprobe.log");
    // Counting packets makes ffprobe read the programme to its end, so it has to open each
    // segment. The debug log goes to a file and the duration alone to the output.
    std::string out = zvtest::commandOutput(
        "ffprobe -v debug -count_packets -show_entries format=duration -of "
        "default=noprint_wrappers=1:nokey=1 '" +
        url + "' 2>'" + log + "'");
    std::string requests = core::files::readFile(log).value_or("");
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(requests.find("HLS request for url '" + base + "id" + std::to_string(i) + ".ts'"), std::string::npos)
            << i;
    // Four segments of about one second each give 4.0; the tolerance covers frame rounding.
    EXPECT_NEAR(std::atof(out.c_str()), 4.0, 0.25) << out;
}

TEST_F(HlsDownload, ToggleTwicePausesAndResumesFromTheStoredBytes) {
    // The second segment stops at 30000 bytes, so the toggle below finds one finished segment and
    // one in progress.
    origin->setFault("/vod1.ts", OriginFault{.stallAfter = 30000});
    int64_t first = static_cast<int64_t>(streamFile("vod0.ts").size());
    downloader->addDownloadVideoWithVideoId("ep1", origin->url("/vod.m3u8"), ZVHLSDownloadTypeVod);
    ASSERT_TRUE(waitFor([&] { return spy->lastBytes >= first + 30000; }));
    // Each segment weighs the same whatever its size: one of four done gives 0.25, and the current
    // one adds its own fraction divided by 4. If vod1.ts had 120000 bytes, the result would be
    // 0.25 + 0.25 / 4 = 0.3125.
    EXPECT_NEAR(spy->progress, 0.25 + 30000.0 / streamFile("vod1.ts").size() / 4, 1e-6);

    downloader->changeDownloadVideoStateWithVideoId("ep1");
    // No loop run is needed before this check, because a toggle from the main thread reports its
    // new state before it returns.
    EXPECT_EQ(spy->lastState("ep1"), 3);
    auto task = downloader->getSegmentListDownloadWithVideoId("ep1");
    ASSERT_NE(task, nullptr);
    // The front of the pending list is the segment being transferred. It stays there while paused,
    // so the next toggle continues with it.
    ASSERT_TRUE(waitFor([&] { return !task->arrmSegmentToDownload.front()->hasTask(); }));
    EXPECT_TRUE(ZVM3U8SegmentDownload::getUserDefaultsResumeDataWithUrl(origin->url("/vod1.ts")).has_value());
    EXPECT_EQ(downloader->getDownloadStateWithVideoId("ep1"), 3);

    origin->release();
    origin->clearFaults();
    downloader->changeDownloadVideoStateWithVideoId("ep1");
    ASSERT_TRUE(drive([&] { return spy->lastState("ep1") == 5; }));
    // Resuming from a pause goes from 3 straight to 1; the analysis isn't repeated, so there is no
    // second 2.
    EXPECT_EQ(spy->states["ep1"], (std::vector<long>{2, 1, 3, 1, 5}));
    EXPECT_EQ(rangesOf("/vod1.ts"), (std::vector<std::string>{"", "bytes=30000-"}));
    EXPECT_TRUE(core::files::readFile(download::videoFolder("ep1") + "/id1.ts") == streamFile("vod1.ts"));
}

TEST_F(HlsDownload, RestartGoesOnFromTheStoredSegment) {
    // As left by a process killed while the third segment was downloading.
    ZVM3U8SegmentListDownload::setUserDefaultsSegmentUrl(origin->url("/vod2.ts"), "ep2");
    // The stored URL is looked up among the playlist's segments. It matches the third one, so the
    // first two count as done and are not requested.
    downloader->addDownloadVideoWithVideoId("ep2", origin->url("/vod.m3u8"), ZVHLSDownloadTypeVod);
    ASSERT_TRUE(drive([&] { return spy->lastState("ep2") == 5; }));
    EXPECT_EQ(origin->requestCount("/vod0.ts"), 0u);
    EXPECT_EQ(origin->requestCount("/vod1.ts"), 0u);
    // The playlist must name all four segments, although this run fetched only the last two;
    // otherwise the programme would begin in the middle.
    std::string movie = core::files::readFile(download::videoFolder("ep2") + "/movie.m3u8").value_or("");
    for (int i = 0; i < 4; ++i) EXPECT_NE(movie.find("/ep2/id" + std::to_string(i) + ".ts\n"), std::string::npos);
    // Bytes count only what this run transferred.
    EXPECT_EQ(spy->maxBytes, static_cast<int64_t>(streamFile("vod2.ts").size() + streamFile("vod3.ts").size()));
}

TEST_F(HlsDownload, ResumePointAndProgressReachTheFileWithinTheFlushInterval) {
    origin->setFault("/vod2.ts", OriginFault{.stallAfter = 30000});
    downloader->addDownloadVideoWithVideoId("ep6", origin->url("/vod.m3u8"), ZVHLSDownloadTypeVod);
    // The threshold below lies 30000 bytes into the third segment, which is when the resume point
    // has moved on to vod2.ts.
    const auto twoSegments = static_cast<int64_t>(streamFile("vod0.ts").size() + streamFile("vod1.ts").size());
    ASSERT_TRUE(waitFor([&] { return spy->lastBytes >= twoSegments + 30000; }));
    auto& prefs = core::Preferences::shared();
    // Reads the file itself, past the values the preferences hold in memory.
    auto onDisk = [&] { return core::files::readFile(prefs.filePath()).value_or(""); };
    // Readers see the newest values at once; the file, with no time passed,
    // still names an earlier segment, from which a restart would go on.
    EXPECT_EQ(ZVM3U8SegmentListDownload::getUserDefaultsSegmentUrlWithVideoId("ep6"), origin->url("/vod2.ts"));
    // Two of four segments make 0.5. The bound is a minimum because part of the third may be
    // counted too.
    EXPECT_GE(downloader->getDownloadProgressWithVideoId("ep6"), 0.5);
    // Only waitFor has been used so far, so the virtual clock hasn't reached the flush.
    EXPECT_EQ(onDisk().find("/vod2.ts"), std::string::npos);
    EXPECT_NE(onDisk().find(ZVM3U8SegmentListDownload::resumePointKey("ep6")), std::string::npos);

    // Moves the clock by exactly one interval, the longest that a changed value may stay out of
    // the file.
    core::RunLoop::main().runFor(download::kPreferencesFlushInterval);
    EXPECT_FALSE(prefs.hasUnwrittenChanges());
    prefs.reload();  // what a crash now would leave
    EXPECT_EQ(ZVM3U8SegmentListDownload::getUserDefaultsSegmentUrlWithVideoId("ep6"), origin->url("/vod2.ts"));
    EXPECT_GE(downloader->getDownloadProgressWithVideoId("ep6"), 0.5);
    EXPECT_GE(downloader->getDownloadLengthBytesWithVideoId("ep6"), twoSegments);
}

// Here the restart has to find the received bytes by itself, from what the killed run left in the
// video's folder.
TEST_F(HlsDownload, AProcessKilledMidSegmentGoesOnByRangeAfterARestart) {
    origin->setFault("/vod2.ts", OriginFault{.times = 1, .cutAfter = 30000});
    downloader->addDownloadVideoWithVideoId("ep5", origin->url("/vod.m3u8"), ZVHLSDownloadTypeVod);
    std::string part = download::videoFolder("ep5") + "/id2.ts.part";
    // Catches the moment between the cut and the retry: the 30000 bytes are in the partial file
    // and the resume data is stored, but no failure has been reported, since that waits for the
    // last retry. Calling drive instead would let the retry fire.
    ASSERT_TRUE(waitFor([&] {
        return core::files::fileSize(part).value_or(0) == 30000 && spy->failures == 0 &&
               ZVM3U8SegmentDownload::getUserDefaultsResumeDataWithUrl(origin->url("/vod2.ts"));
    }));
    // The kill: nothing more of this run happens, and no pause handler stored anything.
    downloader.reset();
    core::RunLoop::main().resetWithVirtualClock();
    ZVM3U8SegmentDownload::removeUserDefaultsResumeDataWithUrl(origin->url("/vod2.ts"));
    core::Preferences::shared().reload();
    // The third segment must already be the resume point on disk, or the new run would start with
    // an earlier one and fetch it again.
    EXPECT_EQ(ZVM3U8SegmentListDownload::getUserDefaultsSegmentUrlWithVideoId("ep5"), origin->url("/vod2.ts"));

    downloader = ZVHLSDownloader::create();
    // The spy is carried over, so its state list covers both runs. The wait below looks only at
    // the last state.
    downloader->setDelegateHLSDownloader(spy);
    downloader->addDownloadVideoWithVideoId("ep5", origin->url("/vod.m3u8"), ZVHLSDownloadTypeVod);
    ASSERT_TRUE(drive([&] { return spy->lastState("ep5") == 5; }));
    // The origin counts across both runs: the single request is from the first one, and the
    // restart asked for nothing it already had.
    EXPECT_EQ(origin->requestCount("/vod0.ts"), 1u);
    // The second run continues at byte 30000, the length of the partial file.
    EXPECT_EQ(rangesOf("/vod2.ts"), (std::vector<std::string>{"", "bytes=30000-"}));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(core::files::readFile(download::videoFolder("ep5") + "/id" + std::to_string(i) + ".ts") ==
                    streamFile("vod" + std::to_string(i) + ".ts"))
            << i;
}

TEST_F(HlsDownload, FailuresEndInTheFailedStateAndATogglePicksUpAgain) {
    // Three analyses that can't give a download: a missing playlist, one that lists no segments,
    // and a URL that isn't an m3u8. Each must end in state 4 and not stay pending.
    origin->setFault("/gone.m3u8", OriginFault{.status = 404});
    origin->setText("/empty.m3u8", "#EXTM3U\n#EXT-X-ENDLIST\n");
    downloader->addDownloadVideoWithVideoId("gone", origin->url("/gone.m3u8"), ZVHLSDownloadTypeVod);
    downloader->addDownloadVideoWithVideoId("empty", origin->url("/empty.m3u8"), ZVHLSDownloadTypeVod);
    downloader->addDownloadVideoWithVideoId("nourl", origin->url("/vod.txt"), ZVHLSDownloadTypeVod);
    ASSERT_TRUE(waitFor(
        [&] { return spy->lastState("gone") == 4 && spy->lastState("empty") == 4 && spy->lastState("nourl") == 4; }));
    // A failed analysis leaves no task in the download list, while a failed segment further down
    // does keep its task, which is what a toggle can resume.
    EXPECT_FALSE(downloader->isVidInHLSVideoDownloadList("gone"));
    EXPECT_EQ(downloader->getDownloadStateWithVideoId("empty"), 4);

    // A segment that keeps failing: retried, then reported, then the task waits in state 4.
    origin->setFault("/vod2.ts", OriginFault{.status = 503});
    // The 503 has no limit on how often it applies, so the retries fail as well. Waiting for the
    // outcome needs drive, as each retry hangs on a timer.
    downloader->addDownloadVideoWithVideoId("ep3", origin->url("/vod.m3u8"), ZVHLSDownloadTypeVod);
    ASSERT_TRUE(drive([&] { return spy->lastState("ep3") == 4; }));
    // Four failed requests amount to one report to the delegate, sent after the last of them.
    EXPECT_EQ(spy->failures, 1);
    EXPECT_EQ(origin->requestCount("/vod2.ts"), 4u);  // the first try and three retries
    EXPECT_TRUE(downloader->isVidInHLSVideoDownloadList("ep3"));

    origin->clearFaults();
    downloader->changeDownloadVideoStateWithVideoId("ep3");
    ASSERT_TRUE(drive([&] { return spy->lastState("ep3") == 5; }));
    // A toggle in state 4 passes through 2 again before 1, unlike a resume after a pause, which
    // goes from 3 straight to 1.
    EXPECT_EQ(spy->states["ep3"], (std::vector<long>{2, 1, 4, 2, 1, 5}));
    EXPECT_EQ(origin->requestCount("/vod0.ts"), 1u);  // finished segments are kept
    EXPECT_EQ(stored(kDownloadVidsKey), std::vector<std::string>{});
}

TEST_F(HlsDownload, CancelRemovesTheFolderAndEntriesButTypeAndLength) {
    origin->setFault("/vod1.ts", OriginFault{.stallAfter = 20000});
    downloader->addDownloadVideoWithVideoId("ep4", origin->url("/vod.m3u8"), ZVHLSDownloadTypeVod);
    ASSERT_TRUE(waitFor([&] { return spy->lastBytes > static_cast<int64_t>(streamFile("vod0.ts").size()); }));
    // The pointer is kept because the engine forgets the task on cancel, and the end of its
    // transfer still has to be observed.
    auto task = downloader->getSegmentListDownloadWithVideoId("ep4");
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(stored(kDownloadVidsKey), (std::vector<std::string>{"ep4"}));

    EXPECT_TRUE(downloader->cancelDownloadVideoWithVideoId("ep4"));
    // The second cancel finds no task and must say so by returning false.
    EXPECT_FALSE(downloader->cancelDownloadVideoWithVideoId("ep4"));
    // The transfer ends some time after cancel returns. The folder is checked only then, so a late
    // write that brought it back would be noticed.
    ASSERT_TRUE(waitFor([&] { return !task->arrmSegmentToDownload.front()->hasTask(); }));
    EXPECT_FALSE(core::files::exists(download::videoFolder("ep4")));
    // Only the video's own folder goes; the root stays for the other videos.
    EXPECT_TRUE(core::files::isDirectory(download::hlsRoot()));
    auto& prefs = core::Preferences::shared();
    // The last key belongs to the segment in flight. A pause would store resume data under it; a
    // cancel must not, since the partial file it refers to has been deleted.
    for (const auto& key :
         {ZVHLSDownloader::getHLSUrlKeyWithVid("ep4"), ZVHLSDownloader::getProgressKeyWithVid("ep4"),
          ZVHLSDownloader::getDownloadStateKeyWithVid("ep4"), ZVM3U8SegmentListDownload::resumePointKey("ep4"),
          ZVM3U8SegmentDownload::resumeDataKey(origin->url("/vod1.ts"))})
        EXPECT_FALSE(prefs.hasKey(key)) << key;
    // The type and length entries outlive a cancel, so their presence doesn't mean that the video
    // is known to either list.
    EXPECT_TRUE(prefs.hasKey(ZVHLSDownloader::getDownloadTypeKeyWithVid("ep4")));
    EXPECT_TRUE(prefs.hasKey(ZVHLSDownloader::getLengthKeyWithVid("ep4")));
    EXPECT_TRUE(stored(kDownloadVidsKey).empty());
    EXPECT_TRUE(stored(kDownloadedVidsKey).empty());
}

TEST_F(HlsDownload, HostileVideoIdsStayInsideTheDocumentRoot) {
    // Serves two purposes: a neighbour that must survive the deletions below, and a way to have
    // the document root exist before the listings are taken, so that its creation isn't seen as a
    // change.
    ASSERT_TRUE(download::ensureVideoFolder("keep").has_value());
    auto homeBefore = core::files::list(home);
    auto cachesBefore = core::files::list(core::files::caches());
    // A parent reference, a path separator, an empty name, and line breaks that would add an end
    // mark to a playlist if written out unchanged.
    const std::vector<std::string> vids = {"..", "a/b", "", "x\n#EXT-X-ENDLIST\ny"};
    for (const auto& vid : vids) downloader->addDownloadVideoWithVideoId(vid, origin->url("/vod.m3u8"), 1);
    ASSERT_TRUE(drive([&] {
        for (const auto& vid : vids)
            if (spy->lastState(vid) != 5) return false;
        return true;
    }));
    EXPECT_EQ(core::files::list(home), homeBefore);
    EXPECT_EQ(core::files::list(core::files::caches()), cachesBefore);
    // Four ids and the neighbour make five entries, so no two ids share a folder and none was
    // placed elsewhere.
    EXPECT_EQ(core::files::list(download::hlsRoot()).size(), vids.size() + 1);
    for (const auto& vid : vids) {
        SCOPED_TRACE(vid);
        std::string folder = download::videoFolder(vid);
        EXPECT_TRUE(core::files::isInside(folder, download::hlsRoot()));
        std::string movie = core::files::readFile(folder + "/movie.m3u8").value_or("");
        // An id written unescaped into the URLs would bring its own line breaks and raise the
        // count above 3 + 4 × 2 = 11. The end mark has no newline and adds nothing.
        EXPECT_EQ(std::count(movie.begin(), movie.end(), '\n'), 11);  // three head lines, four entries of two
        EXPECT_NE(movie.find("http://127.0.0.1:" + port() + "/" + download::safeVideoFolderName(vid) + "/id3.ts\n"),
                  std::string::npos);
        // The first deletion succeeds; the second finds that the id is no longer a finished
        // download and returns false, even though the folder is gone as asked.
        EXPECT_TRUE(downloader->deleteDownloadedVideoWithVideoId(vid));
        EXPECT_FALSE(core::files::exists(folder));
        EXPECT_FALSE(downloader->deleteDownloadedVideoWithVideoId(vid));
    }
    // Deleting "..", the empty id and the rest removed exactly their own folders and left the
    // neighbour in place.
    EXPECT_EQ(core::files::list(download::hlsRoot()), std::vector<std::string>{"keep"});
    EXPECT_EQ(core::files::list(core::files::caches()), cachesBefore);
}

// ---- the loopback server ----------------------------------------------------

// A request as written, so no client normalises the path first.
int rawStatus(int port, const std::string& requestLine, std::string* body = nullptr) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        // A failed connection gives -1, which also fails the checks for a status of 400 or more. A
        // dead server therefore can't pass for one that refuses.
        return -1;
    }
    // Asking the server to close is what ends the read loop below, as recv returns 0 only then.
    // The zero length gives the POST a complete, empty body.
    std::string req = requestLine + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    ::send(fd, req.data(), req.size(), 0);
    std::string reply;
    char buf[4096];
    ssize_t n;
    while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) reply.append(buf, static_cast<size_t>(n));
    ::close(fd);
    // Stays -1 when the reply has no readable status line.
    int status = -1;
    // The starred field reads the minor version without storing it: "HTTP/1.1 404 Not Found"
    // leaves 404 in status.
    std::sscanf(reply.c_str(), "HTTP/1.%*d %d", &status);
    if (body) {
        size_t at = reply.find("\r\n\r\n");
        *body = at == std::string::npos ? "" : reply.substr(at + 4);
    }
    return status;
}

TEST_F(HlsDownload, LoopbackServerServesOnlyPlaylistsAndSegmentsOfItsFolder) {
    std::string folder = *download::ensureVideoFolder("ep1");
    ASSERT_TRUE(core::files::writeFileAtomic(folder + "/movie.m3u8", "#EXTM3U\n"));
    ASSERT_TRUE(core::files::writeFileAtomic(folder + "/id0.ts", "0123456789"));
    // A partial segment lies in a served folder but must not be served, since a player would take
    // it for a complete one.
    ASSERT_TRUE(core::files::writeFileAtomic(folder + "/id1.ts.part", "partial"));
    // Lies in the home folder, outside the document root. Its content is the word looked for in
    // the replies below.
    ASSERT_TRUE(core::files::writeFileAtomic(core::files::join(home, "secret.ts"), "secret"));
    // A directory with a segment's suffix checks that the suffix alone isn't enough to be served.
    ASSERT_TRUE(core::files::makeDirs(folder + "/dir.ts"));
    // The link's name and place are both allowed; only its target is outside, so the server has to
    // look at where the path really leads.
    ASSERT_EQ(::symlink(core::files::join(home, "secret.ts").c_str(), (folder + "/link.ts").c_str()), 0);

    ASSERT_TRUE(downloader->setHttpServerForLocalM3U8Play());
    int p = downloader->httpServerPort();
    ASSERT_GT(p, 0);
    std::string body;
    EXPECT_EQ(rawStatus(p, "GET /ep1/movie.m3u8", &body), 200);
    EXPECT_EQ(body, "#EXTM3U\n");
    // The query isn't part of the file name and must be dropped before the lookup.
    EXPECT_EQ(rawStatus(p, "GET /ep1/id0.ts?x=1", &body), 200);
    EXPECT_EQ(body, "0123456789");
    // In order: parent references in plain and percent-encoded form, a link leading outside, a
    // partial file, directories, the root's own name used as a path, a missing file, and methods
    // other than GET.
    const std::vector<std::string> refused = {"GET /ep1/../../secret.ts",
                                              "GET /../secret.ts",
                                              "GET /%2e%2e/secret.ts",
                                              "GET /ep1/%2e%2e/%2e%2e/secret.ts",
                                              "GET /ep1/..%2f..%2fsecret.ts",
                                              "GET /ep1/link.ts",
                                              "GET /ep1/id1.ts.part",
                                              "GET /ep1/dir.ts",
                                              "GET /ep1",
                                              "GET /ep1/",
                                              "GET /",
                                              "GET /DownloadHLSVideos/ep1/movie.m3u8",
                                              "GET /ep1/missing.ts",
                                              "POST /ep1/movie.m3u8",
                                              "DELETE /ep1/id0.ts"};
    for (const auto& line : refused) {
        int status = rawStatus(p, line, &body);
        EXPECT_GE(status, 400) << line;
        // Stricter than a check for the file's content: several of the paths contain this word, so
        // an error page that repeats the path would fail as well.
        EXPECT_EQ(body.find("secret"), std::string::npos) << line;
    }
    EXPECT_TRUE(core::files::exists(folder + "/id0.ts"));

    // A restart serves the same folder again.
    ASSERT_TRUE(downloader->restartHttpServerForLocalM3U8Play());
    // The port is asked for again, because a restart on setting 0 may take another one.
    EXPECT_EQ(rawStatus(downloader->httpServerPort(), "GET /ep1/movie.m3u8"), 200);
}

// ---- live recording ---------------------------------------------------------

std::string livePlaylist(int first, int count) {
    // Writes no end mark, which is what makes a playlist live. For example, livePlaylist(1, 5) has
    // media sequence 1 and lists s1 to s5 by relative URLs, which resolve to /live/s1.ts and so
    // on.
    std::string text = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:" + std::to_string(first) + "\n";
    for (int i = first; i < first + count; ++i) text += "#EXTINF:1.000000,\nlive/s" + std::to_string(i) + ".ts\n";
    return text;
}

TEST_F(HlsDownload, LiveRecordingSlidesItsWindowAndIsReadyAtTheFifthSegment) {
    // Eight live segments reuse the four files in turn, so s5 has the bytes of vod1.ts, as 5 % 4 =
    // 1.
    for (int i = 0; i < 8; ++i)
        origin->setText("/live/s" + std::to_string(i) + ".ts", streamFile("vod" + std::to_string(i % 4) + ".ts"));
    origin->setText("/live.m3u8", livePlaylist(0, 3));
    // Stores how many segments were complete when the notification came, together with its
    // contents; the count is what shows the moment it was sent.
    std::vector<std::pair<size_t, core::UserInfo>> ready;
    // The observer reads this through a reference. It is assigned in the wait for the third
    // segment, before the fifth can trigger the notification.
    ZVM3U8SegmentListDownloadPtr task;
    core::NotificationCenter::defaultCenter().addObserver(
        this, kLocalLiveUrlIsReadyNotification, [&](const core::Notification& n) {
            ready.push_back({task->arrmSegmentDownloaded.size(), n.userInfo});
        });
    // A fixed time in the fixture's UTC zone, so the 14 digits in the id are known in advance.
    double date = core::dates::fromComponents(2026, 3, 4, 5, 6, 7);
    std::string vid = downloader->addDownloadLiveHLSwithChannelId("c1", origin->url("/live.m3u8"), date);
    EXPECT_EQ(vid, "c1--Live--20260304050607");
    EXPECT_EQ(ZVHLSDownloader::getOrginalVidWithDownloadLiveVid(vid), "c1");
    EXPECT_EQ(ZVHLSDownloader::getTimestampWithDownloadLiveVid(vid), "20260304050607");
    // An id without the live mark can't be split, and the result is empty rather than the id
    // itself.
    EXPECT_EQ(ZVHLSDownloader::getOrginalVidWithDownloadLiveVid("ep1"), std::nullopt);

    // The task exists only after the first analysis has finished, so it is looked up again on each
    // pass and tested for null.
    ASSERT_TRUE(waitFor([&] {
        task = downloader->getSegmentListDownloadWithVideoId(vid);
        return task && task->arrmSegmentDownloaded.size() == 3;
    }));
    EXPECT_TRUE(ready.empty());
    std::string base = "http://127.0.0.1:" + port() + "/" + vid + "/";
    std::string live = core::files::readFile(download::videoFolder(vid) + "/live.m3u8").value_or("");
    // The local live playlist has a media sequence and no end mark, so a player keeps reloading
    // it.
    EXPECT_EQ(live,
              "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXT-X-VERSION:3\n#EXT-X-MEDIA-SEQUENCE:0\n"
              "#EXTINF:1.00,\n" +
                  base + "id0.ts\n#EXTINF:1.00,\n" + base + "id1.ts\n#EXTINF:1.00,\n" + base + "id2.ts\n");
    EXPECT_EQ(downloader->getLocalLiveUrlWithLiveDownloadVideoId(vid), base + "live.m3u8");
    EXPECT_EQ(downloader->getLocalLiveUrlWithLiveDownloadVideoId("ep1"), std::nullopt);

    // The window moves on: s1, s2 are known, s3..s5 are new and numbered on.
    origin->setText("/live.m3u8", livePlaylist(1, 5));
    // Stops just short of the interval to show that the playlist isn't fetched early; the further
    // 0.1 s completes the 4 s.
    core::RunLoop::main().runFor(3.9);
    EXPECT_EQ(origin->requestCount("/live.m3u8"), 1u);  // not before 4 s
    core::RunLoop::main().runFor(0.1);
    // The new window lists s1 to s5. Two of them are known, so three are added to the first three,
    // which makes 6.
    ASSERT_TRUE(waitFor([&] { return task->arrmSegmentDownloaded.size() == 6; }));
    ASSERT_EQ(ready.size(), 1u);
    // Sent when the fifth segment was complete, not after the whole window, and not again for the
    // sixth.
    EXPECT_EQ(ready[0].first, 5u);
    EXPECT_EQ(*core::infoGet<std::string>(ready[0].second, kLocalLiveUrlIsReadyNotificationVidItem), vid);
    EXPECT_EQ(*core::infoGet<std::string>(ready[0].second, kLocalLiveUrlIsReadyNotificationLiveUrlItem),
              base + "live.m3u8");
    // The number the next new segment will get: id0 to id5 are in use.
    EXPECT_EQ(task->indexLiveTSCurrent, 6);
    EXPECT_EQ(origin->requestCount("/live/s1.ts"), 1u);
    live = core::files::readFile(download::videoFolder(vid) + "/live.m3u8").value_or("");
    // The sequence number rises as id0 leaves the local window, and it matches the first file
    // still listed. A player relies on this to line up the segments after a reload.
    EXPECT_NE(live.find("#EXT-X-MEDIA-SEQUENCE:1\n#EXTINF:1.00,\n" + base + "id1.ts\n"), std::string::npos) << live;
    EXPECT_NE(live.find(base + "id5.ts\n"), std::string::npos);
    EXPECT_TRUE(core::files::readFile(download::videoFolder(vid) + "/id5.ts") == streamFile("vod1.ts"));

    // Paused with nothing pending: a later window starts at once and numbers on.
    downloader->changeDownloadVideoStateWithVideoId(vid);
    EXPECT_EQ(spy->lastState(vid), 3);
    // The window s3 to s7 brings two new segments, s6 and s7. They become id6 and id7 and raise
    // the total from 6 to 8.
    origin->setText("/live.m3u8", livePlaylist(3, 5));
    core::RunLoop::main().runFor(4);
    ASSERT_TRUE(waitFor([&] { return task->arrmSegmentDownloaded.size() == 8; }));
    EXPECT_EQ(task->arrmSegmentDownloaded.back()->fileName, "id7.ts");
    EXPECT_EQ(origin->requestCount("/live/s3.ts"), 1u);

    // An id without a download task can't be stopped; the recording's own id can.
    EXPECT_FALSE(downloader->stopDownloadVideoWithVideoId("ep1"));
    EXPECT_TRUE(downloader->stopDownloadVideoWithVideoId(vid));
    core::RunLoop::main().runUntilIdle();
    EXPECT_EQ(stored(kDownloadedVidsKey), (std::vector<std::string>{vid}));
    // Once stopped, the recording counts as a finished download: its live URL is gone, and
    // movie.m3u8 with an end mark takes its place.
    EXPECT_EQ(downloader->getLocalLiveUrlWithLiveDownloadVideoId(vid), std::nullopt);
    std::string movie = core::files::readFile(download::videoFolder(vid) + "/movie.m3u8").value_or("");
    EXPECT_NE(movie.find(base + "id7.ts\n#EXT-X-ENDLIST"), std::string::npos) << movie;
    EXPECT_EQ(spy->lastState(vid), 5);

    // The loop has ended: no fetch after the stop.
    size_t fetches = origin->requestCount("/live.m3u8");
    // Analyses run on a global queue, where a stray one could be missed if it finished late.
    // Holding that work during two intervals and then running it here would bring such a fetch out
    // before the count is compared.
    core::dispatch::setHoldGlobalWork(true);
    core::RunLoop::main().runFor(8);
    core::dispatch::runHeldGlobalWork();
    core::dispatch::setHoldGlobalWork(false);
    core::RunLoop::main().runUntilIdle();
    EXPECT_EQ(origin->requestCount("/live.m3u8"), fetches);
    EXPECT_EQ(ready.size(), 1u);
    // The observer refers to local variables, so it must be removed before the test returns.
    core::NotificationCenter::defaultCenter().removeObserver(this);
}

// ---- resume and byte totals -------------------------------------------------

// A programme of `count` small segments with different sizes, served as texts.
int64_t serveManySegments(StreamOrigin& origin, int count) {
    // Returns the sum of the body sizes, which the caller compares with the reported, stored and
    // on-disk totals.
    std::string playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n";
    int64_t total = 0;
    for (int i = 0; i < count; ++i) {
        // Sizes run from 700 to 1599: i = 1 gives 737, and i = 25 gives 700 + 925 % 900 = 725. As
        // 37 and 900 share no factor, 300 segments all differ in size, so a segment counted twice
        // or left out shows in the total.
        std::string body(static_cast<size_t>(700 + (i * 37) % 900), static_cast<char>('a' + i % 26));
        total += static_cast<int64_t>(body.size());
        origin.setText("/many/s" + std::to_string(i) + ".ts", body);
        playlist += "#EXTINF:1,\ns" + std::to_string(i) + ".ts\n";
    }
    origin.setText("/many/index.m3u8", playlist + "#EXT-X-ENDLIST\n");
    return total;
}

class LengthSpy : public DownloaderSpy {
public:
    std::shared_ptr<ZVHLSDownloader> downloader;
    std::vector<std::pair<int64_t, int64_t>> reportedAndStored;
    // Asks the engine for the stored length from inside the callback. The two can agree only if
    // the length is stored before the delegate is called, and the question is possible because no
    // lock is held during delegate calls.
    void HLSDownloader_downloadProgress(ZVHLSDownloader& d, double p, int64_t bytes, const std::string& vid) override {
        DownloaderSpy::HLSDownloader_downloadProgress(d, p, bytes, vid);
        // The closing report has -1 bytes and nothing to compare with, so it is left out.
        if (bytes > 0) reportedAndStored.emplace_back(bytes, d.getDownloadLengthBytesWithVideoId(vid));
    }
};

TEST_F(HlsDownload, StoredLengthFollowsEveryReportAndEndsAtTheFilesSizes) {
    const int count = 300;
    const int64_t total = serveManySegments(*origin, count);
    auto lengths = std::make_shared<LengthSpy>();
    downloader->setDelegateHLSDownloader(lengths);
    downloader->addDownloadVideoWithVideoId("many", origin->url("/many/index.m3u8"), ZVHLSDownloadTypeVod);
    // The longer real-time limit allows for 300 separate transfers.
    ASSERT_TRUE(drive([&] { return lengths->lastState("many") == 5; }, 120));

    int64_t onDisk = 0;
    // A missing file counts as -1, which lowers the sum and makes the comparison fail.
    for (int i = 0; i < count; ++i)
        onDisk += core::files::fileSize(download::videoFolder("many") + "/id" + std::to_string(i) + ".ts").value_or(-1);
    EXPECT_EQ(onDisk, total);
    EXPECT_EQ(downloader->getDownloadLengthBytesWithVideoId("many"), total);
    EXPECT_EQ(lengths->maxBytes, total);
    // Without at least one report, the loop below would find nothing behind and pass without
    // having tested anything.
    ASSERT_FALSE(lengths->reportedAndStored.empty());
    size_t behind = 0;
    // Each pair that differs adds 1, so the failure message shows how many reports were affected.
    for (const auto& [reported, storedLength] : lengths->reportedAndStored) behind += reported != storedLength;
    EXPECT_EQ(behind, 0u) << "reports whose byte count the stored length did not take";
    // The finish reached the file as a whole, as a restart reads it.
    EXPECT_FALSE(core::Preferences::shared().hasUnwrittenChanges());
    core::Preferences::shared().reload();
    EXPECT_EQ(stored(kDownloadedVidsKey), (std::vector<std::string>{"many"}));
    EXPECT_EQ(downloader->getDownloadStateWithVideoId("many"), 5);
    EXPECT_FALSE(core::Preferences::shared().hasKey(ZVM3U8SegmentListDownload::resumePointKey("many")));
    // Each segment went over once, from its start.
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(rangesOf("/many/s" + std::to_string(i) + ".ts"), (std::vector<std::string>{""})) << i;
}

TEST_F(HlsDownload, SegmentsFinishedAfterTheLastCheckpointAreCheckedByRangeAfterARestart) {
    // As a kill leaves it: the resume point names the second segment, which
    // had finished, the third had finished short of its end (its tail lost),
    // and the fourth had its first bytes in a partial file with a record.
    const std::string folder = download::videoFolder("ep7");
    ASSERT_TRUE(core::files::makeDirs(folder));
    const std::string s1 = streamFile("vod1.ts"), s2 = streamFile("vod2.ts"), s3 = streamFile("vod3.ts");
    ASSERT_TRUE(core::files::writeFileAtomic(folder + "/id1.ts", s1));
    // Only the first 5000 bytes are there, but under the final name, so the name alone doesn't
    // prove that a segment is complete.
    ASSERT_TRUE(core::files::writeFileAtomic(folder + "/id2.ts", s2.substr(0, 5000)));
    ASSERT_TRUE(core::files::writeFileAtomic(folder + "/id3.ts.part", s3.substr(0, 7000)));
    // The record beside the partial file ties it to its URL; its byte count must agree with the
    // 7000 bytes written above.
    net::ResumeRecord record;
    record.url = origin->url("/vod3.ts");
    record.partialPath = folder + "/id3.ts.part";
    record.bytesOnDisk = 7000;
    ASSERT_TRUE(core::files::writeFileAtomic(folder + "/id3.ts.part.json", record.toData()));
    ZVM3U8SegmentListDownload::setUserDefaultsSegmentUrl(origin->url("/vod1.ts"), "ep7");

    downloader->addDownloadVideoWithVideoId("ep7", origin->url("/vod.m3u8"), ZVHLSDownloadTypeVod);
    ASSERT_TRUE(drive([&] { return spy->lastState("ep7") == 5; }));
    EXPECT_EQ(origin->requestCount("/vod0.ts"), 0u);
    // The file is complete, so the range starts at its very end and there is nothing left to send.
    // The check costs one request and must leave the file as it was, which the comparison below
    // confirms.
    EXPECT_EQ(rangesOf("/vod1.ts"), (std::vector<std::string>{"bytes=" + std::to_string(s1.size()) + "-"}));
    // The short file is continued at byte 5000 and not fetched again as a whole.
    EXPECT_EQ(rangesOf("/vod2.ts"), (std::vector<std::string>{"bytes=5000-"}));
    EXPECT_EQ(rangesOf("/vod3.ts"), (std::vector<std::string>{"bytes=7000-"}));
    // Starts at 1 because id0.ts was neither prepared nor requested.
    for (int i = 1; i < 4; ++i)
        EXPECT_TRUE(core::files::readFile(folder + "/id" + std::to_string(i) + ".ts") ==
                    streamFile("vod" + std::to_string(i) + ".ts"))
            << i;
    // The record goes with the partial file once the segment is complete, or it would describe a
    // file that no longer exists.
    EXPECT_FALSE(core::files::exists(folder + "/id3.ts.part.json"));
}

TEST_F(HlsDownload, WithoutAMatchingResumePointFilesInPlaceAreFetchedWhole) {
    // The playlist changed since the files were written: nothing old is continued.
    const std::string folder = download::videoFolder("ep8");
    ASSERT_TRUE(core::files::makeDirs(folder));
    // These 13 bytes belong to other content. Continuing them would show as a request for
    // "bytes=13-" and give a mixed file.
    ASSERT_TRUE(core::files::writeFileAtomic(folder + "/id0.ts", "old programme"));
    // This URL isn't in the playlist, so the download starts at the first segment and doesn't rely
    // on files already in place.
    ZVM3U8SegmentListDownload::setUserDefaultsSegmentUrl(origin->url("/elsewhere.ts"), "ep8");
    downloader->addDownloadVideoWithVideoId("ep8", origin->url("/vod.m3u8"), ZVHLSDownloadTypeVod);
    ASSERT_TRUE(drive([&] { return spy->lastState("ep8") == 5; }));
    EXPECT_EQ(rangesOf("/vod0.ts"), (std::vector<std::string>{""}));
    EXPECT_TRUE(core::files::readFile(folder + "/id0.ts") == streamFile("vod0.ts"));
}

// Stands outside the fixture, so it also runs where ffmpeg is missing; it has to set up the home
// folder, clock and preferences itself.
TEST(SegmentListPreferences, AnEmptyVideoIdHasNoResumePoint) {
    const std::string home = core::files::makeTempDir("hls-prefs");
    core::files::setHome(home);
    core::RunLoop::main().resetWithVirtualClock();
    auto& prefs = core::Preferences::shared();
    prefs.resetForTests();
    // An empty id would make a key of the bare prefix, belonging to no video, so the write must be
    // ignored.
    ZVM3U8SegmentListDownload::setUserDefaultsSegmentUrl("http://h/s0.ts", "");
    EXPECT_FALSE(prefs.hasKey(ZVM3U8SegmentListDownload::resumePointKey("")));
    // Not even one written by an older build under the bare prefix is read.
    prefs.setString(ZVM3U8SegmentListDownload::resumePointKey(""), "http://h/s1.ts");
    EXPECT_EQ(ZVM3U8SegmentListDownload::getUserDefaultsSegmentUrlWithVideoId(""), std::nullopt);
    // Removal ignores the empty id as well, so the entry set by hand above is still there.
    ZVM3U8SegmentListDownload::removeUserDefaultsSegmentUrlWithVideoId("");
    EXPECT_TRUE(prefs.hasKey(ZVM3U8SegmentListDownload::resumePointKey("")));
    // An ordinary id still stores and reads back while the odd entry exists.
    ZVM3U8SegmentListDownload::setUserDefaultsSegmentUrl("http://h/s2.ts", "v");
    EXPECT_EQ(ZVM3U8SegmentListDownload::getUserDefaultsSegmentUrlWithVideoId("v"), "http://h/s2.ts");
    // Writes out pending changes while the home folder still exists, before the preferences are
    // reset and the folder is removed.
    download::flushNow();
    prefs.resetForTests();
    core::files::removeFile(home);
}

}  // namespace
