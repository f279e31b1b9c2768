// The stream matrix: each form an operator's origins hand out (the forms of
// testing/streams/MatrixForms.h, made once per build tree), served from the
// loopback origin, redirects included. For each row the playback core plays
// it whole (every frame of the counter clip once, in order, at its place on
// the playlist's time line, across joints too), a seek to the middle lands on
// its frame and plays on; then the download engine keeps it (every file of a
// playlist programme fetched once with the play right, the local playlist
// naming only this device; a single file through the MP4 queue as the very
// file) and the offline copy plays whole again, with its sound. A form the
// engine refuses by name is a row with the refusal and its reason.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "download/HlsLocalFiles.h"
#include "download/ZVDownloadManager.h"
#include "download/ZVHLSAnalyse.h"
#include "download/ZVHLSDownloader.h"
#include "platform/core/Dates.h"
#include "platform/core/FileLocations.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Preferences.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Settings.h"
#include "platform/core/testing/RunLoopTestSupport.h"
#include "platform/media/MoviePlayerController.h"
#include "platform/media/testing/MediaTestSupport.h"
#include "platform/net/Reachability.h"
#include "store/ZVDBUtil.h"
#include "testing/streams/MatrixForms.h"
#include "testing/streams/StreamOrigin.h"
#include "testing/streams/TestMedia.h"
#include "vod/ZVVodItem.h"

namespace {

using media::MoviePlayerController;

constexpr int kFrames = zvtest::kMatrixSeconds * 25;

enum class Hop { None, SameHost, OtherHost };

struct Row {
    const char* id;    // the test's name
    const char* form;  // zvtest::matrixForm
    Hop hop = Hop::None;
    bool pictures = true;
    std::vector<std::string> kept = {};  // beside the segments in the offline copy
    bool tokens = false;                 // every segment URI carries its own token
    const char* refusal = "";            // the download engine refuses it, for this reason
    bool single = false;                 // one file, which goes through the MP4 queue
};

const Row kRows[] = {
    {"TsH264Aac", "h264-aac"},
    {"TsHevcAc3", "hevc-ac3"},
    {"TsMpeg2Mp2", "mpeg2-mp2"},
    {"TsH264Eac3FivePointOne", "h264-eac3-51"},
    {"Fmp4H264BehindAMap", "fmp4-h264", Hop::None, true, {"init0.mp4"}},
    {"Fmp4Hevc", "fmp4-hevc", Hop::None, true, {"init0.mp4"}},
    {"Aes128WithIv", "aes-iv", Hop::None, true, {"key0.key"}},
    {"Aes128TwoKeysWithoutIv", "aes-two-keys-no-iv", Hop::None, true, {"key0.key", "key1.key"}},
    {"DiscontinuityInTheMiddle", "discontinuity"},
    {"SeparateAudioRendition", "rendition", Hop::None, true, {"video.m3u8", "audio.m3u8"}},
    {"AudioOnly", "audio-only", Hop::None, false},
    {"Interlaced", "interlaced"},
    {"EventPlaylist", "event"},
    {"TwoSecondSegmentsWithDateTime", "pdt-2s"},
    {"ProgrammeInOneSegment", "one-segment"},
    {"TokensInSegmentUris", "tokens", Hop::None, true, {}, true},
    {"RedirectToTheSameHost", "h264-aac", Hop::SameHost},
    {"RedirectToAnotherHost", "h264-aac", Hop::OtherHost},
    {"Mp4IndexFirst", "mp4-faststart", Hop::None, true, {}, false, "", true},
    {"Mp4IndexLast", "mp4-index-last", Hop::None, true, {}, false, "", true},
    {"Mp4Fragmented", "mp4-fragmented", Hop::None, true, {}, false, "", true},
    {"Matroska", "mkv", Hop::None, true, {}, false, "", true},
    {"WebmVp9Opus", "webm", Hop::None, true, {}, false, "", true},
    // The byterange engineer's downloads flip this row.
    {"ByteRanges", "byterange", Hop::None, true, {}, false, ""},
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.id; }

// Seconds of sound in a programme as ffprobe, the peer, reads it.
double soundSeconds(const std::string& url) {
    std::string out =
        zvtest::commandOutput("ffprobe -v error -select_streams a -show_entries packet=duration_time -of csv=p=0 " +
                              zvtest::shellQuote(url) + " 2>/dev/null");
    double total = 0;
    for (size_t at = 0; at < out.size();) {
        size_t nl = out.find('\n', at);
        total += std::atof(out.c_str() + at);
        at = nl == std::string::npos ? out.size() : nl + 1;
    }
    return total;
}

class StateSpy : public ZVHLSDownloaderDelegate {
public:
    void HLSDownloader_downloadStateDidChange(ZVHLSDownloader&, long state, const std::string&) override {
        last = state;
    }
    long last = 0;
};

class AnalyseSpy : public ZVHLSAnalyseDelegate {
public:
    void HLSAnalyseFail(ZVHLSAnalyse&, const core::ErrorPtr& e) override { reason = e ? e->localizedDescription : ""; }
    std::string reason;
};

class StreamMatrix : public media::testing::MediaTest, public ::testing::WithParamInterface<Row> {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        if (!zvtest::haveFfmpeg() || !zvtest::haveTool("openssl") || !zvtest::haveTool("ffprobe"))
            GTEST_SKIP() << "ffmpeg, ffprobe or openssl is not installed; skipped";
        const auto* form = zvtest::matrixForm(GetParam().form);
        ASSERT_NE(form, nullptr);
        folder = zvtest::cachedForm(*form);
        ASSERT_FALSE(folder.empty()) << "ffmpeg or openssl could not make " << form->name;
        home = core::files::makeTempDir("matrix-home");
        core::files::setHome(home);
        core::Preferences::shared().resetForTests();
        core::settings::set("download.localHlsPort", 0);
        core::dates::setDeviceTimeZone("UTC");
        core::NotificationCenter::defaultCenter().reset();
        origin = std::make_unique<zvtest::StreamOrigin>(zvtest::formCacheFolder());
        edge = std::make_unique<zvtest::StreamOrigin>(zvtest::formCacheFolder(), "127.0.0.2");
        const std::string path = "/" + folder + "/" + form->entry;
        switch (GetParam().hop) {
        case Hop::None: url = origin->url(path); break;
        case Hop::SameHost:
            origin->setRedirect("/hop/" + folder + "/" + form->entry, path, 302, true);
            url = origin->url("/hop/" + folder + "/" + form->entry);
            break;
        case Hop::OtherHost:
            origin->setRedirect("/edge/" + folder + "/" + form->entry, edge->url(path), 302, true);
            url = origin->url("/edge/" + folder + "/" + form->entry);
            break;
        }
    }
    void TearDown() override {
        manager.reset();
        downloader.reset();
        settle();
        if (GetParam().single) {
            ZVDBUtil::resetSharedSingleton();
            net::Reachability::shared().resetForTests();
        }
        origin.reset();
        edge.reset();
        core::NotificationCenter::defaultCenter().reset();
        if (!home.empty()) core::files::removeFile(home);
        MediaTest::TearDown();
    }

    std::shared_ptr<MoviePlayerController> movie(const std::string& at, bool autoplay, bool file = false) {
        auto c = std::make_shared<MoviePlayerController>(at);
        c->setMovieSourceType(file ? media::MovieSourceTypeFile : media::MovieSourceTypeStreaming);
        c->setShouldAutoplay(autoplay);
        c->setProbe(probe);
        return c;
    }

    // Plays `at` from its start to its end on the virtual clock: it lasts the
    // programme's length, ends as ended, and shows every frame of the counter
    // clip once, in order, each at its time.
    void playsWhole(const std::string& at, bool file = false) {
        probe->clear();
        std::vector<int> reasons;
        auto& nc = core::NotificationCenter::defaultCenter();
        auto m = movie(at, true, file);
        nc.addObserver(
            this, media::kMPMoviePlayerPlaybackDidFinishNotification, [&, raw = m.get()](const core::Notification& n) {
                auto* obj = std::any_cast<MoviePlayerController*>(&n.object);
                if (!obj || *obj != raw) return;
                auto* r = core::infoGet<int>(n.userInfo, media::kMPMoviePlayerPlaybackDidFinishReasonUserInfoKey);
                reasons.push_back(r ? *r : -1);
            });
        m->play();
        ASSERT_TRUE(waitFor([&] { return m->isPreparedToPlay() || !reasons.empty(); }));
        if (GetParam().pictures) {
            ASSERT_TRUE(waitFor([&] { return probe->count() >= 1 || !reasons.empty(); }));
        }
        EXPECT_NEAR(m->duration(), zvtest::kMatrixSeconds, 0.1);
        core::RunLoop::main().runFor(zvtest::kMatrixSeconds - 0.5);
        EXPECT_TRUE(reasons.empty()) << "it ended before its time";
        core::RunLoop::main().runFor(1.5);
        ASSERT_TRUE(waitFor([&] { return !reasons.empty(); }, 60));
        nc.removeObserver(this);
        EXPECT_EQ(reasons, std::vector<int>{media::MovieFinishReasonPlaybackEnded});
        auto records = probe->records();
        ASSERT_EQ(records.size(), GetParam().pictures ? static_cast<size_t>(kFrames) : 0u);
        for (size_t i = 0; i < records.size(); ++i) {
            ASSERT_EQ(records[i].counter, static_cast<int>(i)) << "frame " << i;
            ASSERT_NEAR(records[i].position, i / 25.0, 0.03) << "frame " << i;
        }
        m->stop();
        m.reset();
        settle();
    }

    // A seek to the middle (past the joint of the joined form) lands on the
    // frame of its time and plays on from there; it never ends the playback.
    void seeksToTheMiddle(const std::string& at) {
        const double target = 3.48;
        const int want = static_cast<int>(target * 25 + 0.5);
        probe->clear();
        auto s = movie(at, false);
        s->prepareToPlay();
        ASSERT_TRUE(waitFor([&] { return s->isPreparedToPlay() && (!GetParam().pictures || probe->count() >= 1); }));
        probe->clear();
        s->setCurrentPlaybackTime(target);
        if (GetParam().pictures) {
            ASSERT_TRUE(waitFor([&] { return probe->count() >= 1; }));
            EXPECT_EQ(probe->records()[0].counter, want);
            EXPECT_NEAR(probe->records()[0].position, want / 25.0, 0.03);
        }
        EXPECT_NEAR(s->currentPlaybackTime(), target, 0.04);
        s->play();
        if (GetParam().pictures) {
            core::RunLoop::main().runFor(1.0);
            ASSERT_TRUE(waitFor([&] { return probe->count() >= 20; }));
            auto after = probe->records();
            for (size_t i = 1; i < after.size(); ++i) ASSERT_EQ(after[i].counter, want + static_cast<int>(i)) << i;
        } else {
            // The sound starts at the buffer that holds the target (an AAC
            // frame is 1024 samples), and the clock runs on from there.
            ASSERT_TRUE(waitFor([&] { return s->currentPlaybackTime() != target; }));
            const double landed = s->currentPlaybackTime();
            EXPECT_NEAR(landed, target, 1024 / 48000.0);
            bool onwards = false;
            for (int i = 0; i < 600 && !onwards; ++i) {
                core::RunLoop::main().runFor(0.1);
                onwards = waitFor([&] { return s->currentPlaybackTime() >= landed + 0.9; }, 0.1);
            }
            EXPECT_TRUE(onwards) << "it played on from the target";
        }
        EXPECT_EQ(s->playbackState(), media::MoviePlaybackStatePlaying);
        s->stop();
        s.reset();
        settle();
    }

    // Waits for the download threads; lets virtual time pass too, so retry timers fire.
    bool drive(const std::function<bool()>& pred, double realSeconds = 120) {
        return zvtest::driveUntil(pred, realSeconds);
    }

    // Each segment request carried the token its URI names.
    void expectSegmentTokens(const zvtest::StreamOrigin& o) {
        for (const auto& r : o.requests()) {
            size_t at = r.path.rfind("/seg");
            if (at == std::string::npos) continue;
            std::string number = r.path.substr(at + 4, r.path.size() - at - 7);
            EXPECT_EQ(r.query.rfind("tok=k" + number + "&exp=9", 0), 0u) << r.path << "?" << r.query;
        }
    }

    std::string folder, home, url;
    std::unique_ptr<zvtest::StreamOrigin> origin, edge;
    std::shared_ptr<ZVHLSDownloader> downloader;
    std::shared_ptr<ZVDownloadManager> manager;
    std::shared_ptr<media::ProbeVideoSink> probe = std::make_shared<media::ProbeVideoSink>();
};

TEST_P(StreamMatrix, PlaysWholeSeeksToTheFrameAndDownloadsToPlayOffline) {
    const Row& row = GetParam();
    media::Backend::setCurrent(std::make_shared<media::FfmpegBackend>());
    {
        SCOPED_TRACE("online");
        playsWhole(url);
        if (row.tokens) expectSegmentTokens(*origin);
        if (row.hop == Hop::OtherHost) {
            EXPECT_GE(edge->requests().size(), 1u + zvtest::kMatrixSeconds) << "the segments came from the other host";
        }
        seeksToTheMiddle(url);
    }
    if (HasFatalFailure()) return;

    origin->clearLog();
    edge->clearLog();
    downloader = ZVHLSDownloader::create();
    if (row.single) {
        // The MP4 queue sends its own appendix ("sid") in place of the play
        // URL's query, as the service's file downloads do.
        net::Reachability::shared().resetForTests();
        ZVDBUtil::resetSharedSingleton();
        ASSERT_TRUE(ZVDBUtil::sharedSingleton());
        manager = ZVDownloadManager::create(downloader);
        auto episode = std::make_shared<ZVVodItem>();
        episode->programItemID = row.id;
        episode->programID = "prog";
        episode->titleName = "Title";
        episode->episodeID = std::string("ep-") + row.id;
        episode->episodeName = row.id;
        episode->downloadUrl = {{"1", url}};
        manager->addVodDownloadItem(episode, nullptr);
        auto entry = [&]() -> ZVVodDownloadItemPtr {
            for (const auto& item : manager->getVodDownloadList())
                if (item->programItemID == row.id) return item;
            return nullptr;
        };
        ASSERT_TRUE(drive([&] {
            auto e = entry();
            return e && (e->downloadStatus == ZVVodDownloadStatusDownloaded ||
                         e->downloadStatus == ZVVodDownloadStatusFailed);
        }));
        ASSERT_EQ(entry()->downloadStatus, ZVVodDownloadStatusDownloaded);
        const std::string local = entry()->movieLocalPath;
        const auto* form = zvtest::matrixForm(row.form);
        EXPECT_TRUE(core::files::readFile(local) ==
                    core::files::readFile(zvtest::formCacheFolder() + "/" + folder + "/" + form->entry))
            << "the copy is the file";

        SCOPED_TRACE("offline");
        playsWhole(local, true);
        EXPECT_GT(soundSeconds(local), zvtest::kMatrixSeconds - 0.5) << "the copy has its sound";
        return;
    }
    // A programme's play URL carries a play right, which every request of
    // the programme (keys, initialisation sections, renditions, the other
    // host's segments) must carry too.
    origin->requireItems({"t=A"});
    edge->requireItems({"t=A"});
    const std::string playUrl = url + "?t=A";
    auto spy = std::make_shared<StateSpy>();
    downloader->setDelegateHLSDownloader(spy);
    downloader->addDownloadVideoWithVideoId(row.id, playUrl, ZVHLSDownloadTypeVod);
    ASSERT_TRUE(drive([&] { return spy->last == 5 || spy->last == 4; }));
    if (*row.refusal) {
        EXPECT_EQ(spy->last, 4);
        auto why = std::make_shared<AnalyseSpy>();
        ZVHLSAnalyse analyse;
        analyse.delegateHLSAnalyse = why;
        analyse.vid = row.id;
        analyse.typeHLSAnalyse = 1;
        analyse.analyseVideoUrl(playUrl);
        EXPECT_EQ(why->reason, row.refusal);
        return;
    }
    ASSERT_EQ(spy->last, 5);
    const std::string copy = download::videoFolder(row.id);
    for (const auto& f : row.kept) EXPECT_TRUE(core::files::exists(copy + "/" + f)) << f;
    for (const char* list : {"/movie.m3u8", "/video.m3u8", "/audio.m3u8"}) {
        auto text = core::files::readFile(copy + list).value_or("");
        EXPECT_EQ(text.find(origin->origin()), std::string::npos) << "the local playlist names only this device\n"
                                                                  << text;
        EXPECT_EQ(text.find(edge->origin()), std::string::npos) << text;
    }
    std::map<std::string, int> fetched;
    for (const auto* o : {origin.get(), edge.get()})
        for (const auto& r : o->requests()) {
            // A byte range is a file of its own.
            ++fetched[o->origin() + r.path + (r.range.empty() ? "" : " " + r.range)];
            EXPECT_NE(("&" + r.query + "&").find("&t=A&"), std::string::npos) << r.path << "?" << r.query;
        }
    for (const auto& [path, times] : fetched) EXPECT_EQ(times, 1) << path << " fetched more than once";
    if (row.tokens) expectSegmentTokens(*origin);

    SCOPED_TRACE("offline");
    const std::string local = downloader->getLocalPlayUrlWithDownloadedVideoId(row.id);
    playsWhole(local);
    EXPECT_GT(soundSeconds(local), zvtest::kMatrixSeconds - 0.5) << "the copy has its sound";
}

INSTANTIATE_TEST_SUITE_P(Forms, StreamMatrix, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.id); });

}  // namespace
