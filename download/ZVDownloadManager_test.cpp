/*
 * Runs the download manager against a local origin that can stall, cut or refuse responses, with a
 * throwaway home folder and the main run loop on a virtual clock. A test seeds rows or adds
 * episodes, turns the loop until an entry reaches a state, and compares what the entry, its table
 * row, the notifications, the delegate and the origin's request list each say. Rows have to be
 * seeded before the manager is created, because it reads the table at that moment. Table writes
 * lag behind the entries, so rows are mostly read through the helper that waits for queued writes.
 */
#include "download/ZVDownloadManager.h"

#include <gtest/gtest.h>

#include <set>

#include <map>
#include <mutex>

#include "download/ZVDBUtil+vodDownload.h"
#include "foundation/EnDecryptUtil.h"
#include "platform/core/FileLocations.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Preferences.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Settings.h"
#include "platform/core/Text.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Window.h"
#include "testing/streams/StreamOrigin.h"

namespace {

using zvtest::OriginFault;
using zvtest::StreamOrigin;
using Row = std::map<std::string, std::optional<std::string>>;

// Keeps delegate reports in arrival order, with state and size reports apart, so a test can show
// that progress alone produces no state report.
class ManagerSpy : public ZVDownloadManagerDelegate {
public:
    // Dereferences the id unchecked, so it relies on reported entries having one. Entry "h" in
    // state 2 is recorded as "h:2".
    void didDownloadStatusUpdate(const ZVVodDownloadItemPtr& item) override {
        statuses.push_back(*item->programItemID + ":" + std::to_string(item->downloadStatus));
    }
    // The length is in megabytes: a file of 1024 * 1024 bytes is recorded as 1.0.
    void didMovieDataLengthUpdate(const ZVVodDownloadItemPtr& item) override {
        lengths.push_back(item->movieDataLength);
    }
    std::vector<std::string> statuses;
    std::vector<double> lengths;
};

// A body whose every byte depends on its offset, so a wrongly spliced
// continuation shows.
std::string movieBytes(size_t n) {
    std::string s(n, '\0');
    // 131 is odd, so the first term alone repeats every 256 bytes; the i / 251 term breaks that
    // period. Byte 0 is 0, while byte 256 is (256 * 131 + 1) & 0xff = 1, so a splice that is off
    // by exactly 256 bytes shows as well.
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 251) & 0xff);
    return s;
}

// Gives each test its own home, table, origin and HLS downloader. The manager is left out of the
// set-up, so that a test can seed rows or prepare faults first and then call startManager.
class DownloadManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        core::RunLoop::main().resetWithVirtualClock();
        home = core::files::makeTempDir("dlm-home");
        // The home is switched before the database singleton is dropped and opened again, so that
        // nothing of an earlier test's home is carried over.
        core::files::setHome(home);
        core::Preferences::shared().resetForTests();
        core::settings::reset();
        core::settings::set("download.localHlsPort", 0);
        core::NotificationCenter::defaultCenter().reset();
        net::Reachability::shared().resetForTests();
        ZVDBUtil::resetSharedSingleton();
        // A failure here ends SetUp early and skips the test body, but TearDown still runs, with
        // origin, hls and spy still null.
        ASSERT_TRUE(ZVDBUtil::sharedSingleton());
        // The sink may be called from a thread other than the main one, so lines are collected
        // under the mutex.
        core::log::setSink(std::function<void(std::string_view)>([this](std::string_view line) {
            std::lock_guard<std::mutex> guard(mutex);
            logs.emplace_back(line);
        }));
        core::NotificationCenter::defaultCenter().addObserver(this, "", [this](const core::Notification& n) {
            // Entry notifications carry the id in front ("a_noti_status_paused") and the add
            // notification does not ("noti_add_one_vod_download"), so the mark is searched for
            // anywhere in the name.
            if (n.name.find("noti_") == std::string::npos) return;
            std::lock_guard<std::mutex> guard(mutex);
            notes.push_back(n.name);
            // Only notifications that carry a progress value get past this. The map keeps the
            // latest value for a name, not the history.
            if (auto p = core::infoGet<float>(n.userInfo, kKeyDownloadProgress)) progress[n.name] = *p;
        });
        originDir = core::files::makeTempDir("dlm-origin");
        origin = std::make_unique<StreamOrigin>(originDir);
        hls = ZVHLSDownloader::create();
        spy = std::make_shared<ManagerSpy>();
    }
    void TearDown() override {
        // Stalled responses are let go before anything is destroyed. The check covers a SetUp that
        // stopped before the origin existed.
        if (origin) origin->release();
        // The manager uses the HLS downloader, and both may still talk to the origin, so they are
        // dropped in that order.
        manager.reset();
        hls.reset();
        origin.reset();
        // The observer and the log sink both capture this fixture, so both are removed before it
        // goes away.
        core::NotificationCenter::defaultCenter().reset();
        core::log::resetSink();
        net::Reachability::shared().resetForTests();
        ZVDBUtil::resetSharedSingleton();
        core::settings::reset();
        core::files::removeFile(originDir);
        core::files::removeFile(home);
    }

    // Creating the manager loads the table, so this is also how a restart is played: drop the
    // manager, then call this again. The manager holds its delegate weakly; the fixture's spy
    // keeps it alive.
    void startManager() {
        manager = ZVDownloadManager::create(hls);
        manager->setDelegate(spy);
    }

    static ZVVodItemPtr episode(const std::string& id, const std::string& url) {
        auto e = std::make_shared<ZVVodItem>();
        e->programItemID = id;
        e->programID = "prog";
        e->titleName = "Title";
        e->episodeID = "ep-" + id;
        e->episodeName = "Episode " + id;
        // An empty URL leaves the whole map empty, which is the case where the manager turns to
        // movieUrl.
        if (!url.empty()) e->downloadUrl = {{"1", url}};
        return e;
    }
    long add(const std::string& id, const std::string& url) {
        return manager->addVodDownloadItem(episode(id, url), nullptr);
    }

    // The pointer leads to the manager's own entry, not to a copy: a test that sets downloadStatus
    // through it changes what the manager sees. Null when the id is unknown.
    ZVVodDownloadItemPtr entry(const std::string& id) {
        for (const auto& item : manager->getVodDownloadList())
            if (item->programItemID == id) return item;
        return nullptr;
    }
    long state(const std::string& id) {
        auto e = entry(id);
        // -1 is none of the entry states, so waiting for a real state of a missing entry runs into
        // the limit instead of matching.
        return e ? e->downloadStatus : -1;
    }
    // False means the limit passed first. The state is only sampled as the loop turns, so a
    // short-lived one such as downloading may be missed unless a fault holds the transfer there.
    bool waitState(const std::string& id, long want) {
        return core::RunLoop::main().runUntil([&] { return state(id) == want; }, 20);
    }

    std::vector<Row> rows() {
        return ZVDBUtil::sharedSingleton()->withDb([](db::Database& d) {
            std::vector<Row> out;
            auto st = d.prepare("select * from 'table_vod_download'");
            while (st.step()) {
                Row row;
                // Columns are kept as text, so tests compare the stored form, such as "4" or
                // "1.000000". A null column becomes an empty optional.
                for (int i = 0; i < st.columnCount(); ++i) row[st.columnName(i)] = st.text(i);
                out.push_back(std::move(row));
            }
            return out;
        });
    }
    // Gives an empty optional when there is no such row. Callers that use value() on it then
    // throw, which the test framework reports as a failure.
    std::optional<Row> row(const std::string& id) {
        for (auto& r : rows())
            if (r["programItemID"] == id) return r;
        return std::nullopt;
    }
    // The row as it stands once every queued write has run.
    std::optional<Row> settledRow(const std::string& id) {
        // Called only for its effect: it reads progress from the table, behind the writes already
        // queued. A write still waiting on a timer is not queued yet, so callers that expect one
        // turn the run loop first.
        manager->getVodDownloadList();
        return row(id);
    }
    // Writes straight to the table, past the manager, so a running manager does not notice it. The
    // assertion leaves only this helper when it fails, not the calling test.
    static void seedRow(const std::string& id, long status, double progress, const std::string& temp,
                        const std::string& local) {
        ZVVodDownloadItem item;
        item.programItemID = id;
        item.downloadStatus = status;
        item.downloadProgress = progress;
        item.movieTempPath = temp;
        item.movieLocalPath = local;
        ASSERT_TRUE(ZVDBUtil_vodDownload::saveVodDownloadItem(*ZVDBUtil::sharedSingleton(), item));
    }
    static std::string cachesPath(const std::string& rel) { return core::files::join(core::files::caches(), rel); }

    std::vector<std::string> notesOf(const std::string& id) {
        std::lock_guard<std::mutex> guard(mutex);
        std::vector<std::string> out;
        for (const auto& n : notes) {
            // The id is matched together with "_noti_status_", so id "a" does not pick up the
            // notes of an entry "ab".
            if (n.rfind(id + "_noti_status_", 0) != 0) continue;
            std::string suffix = n.substr(id.size() + 1);
            // How many progress notes arrive depends on how the data is split up in transit, so
            // they are left out to keep the sequences comparable.
            if (suffix == kNotiStatusProgressChange) continue;
            // For "a_noti_status_paused" the suffix is "noti_status_paused", and cutting its first
            // 12 characters leaves "paused".
            out.push_back(suffix.substr(std::string("noti_status_").size()));
        }
        return out;
    }
    size_t countNote(const std::string& name) {
        std::lock_guard<std::mutex> guard(mutex);
        return static_cast<size_t>(std::count(notes.begin(), notes.end(), name));
    }
    // Matches a whole line, not a part of one.
    bool logged(const std::string& line) {
        std::lock_guard<std::mutex> guard(mutex);
        return std::find(logs.begin(), logs.end(), line) != logs.end();
    }
    // Lists the Range value of each request for the path in order, with an empty string for a
    // request that had none. The path is compared without its query, so "/v/a.mp4" also finds
    // requests made with "?sid=".
    std::vector<std::string> rangesOf(const std::string& path) const {
        std::vector<std::string> out;
        for (const auto& r : origin->requests())
            if (r.path == path) out.push_back(r.range);
        return out;
    }

    std::string home, originDir;
    std::unique_ptr<StreamOrigin> origin;
    std::shared_ptr<ZVHLSDownloader> hls;
    std::shared_ptr<ZVDownloadManager> manager;
    std::shared_ptr<ManagerSpy> spy;
    // Guards logs, notes and progress, which the sink and the observer fill.
    std::mutex mutex;
    std::vector<std::string> logs, notes;
    std::map<std::string, float> progress;
};

// ---- adding ----------------------------------------------------------------------

TEST_F(DownloadManagerTest, AddChoosesKindUrlAndFileNames) {
    startManager();
    const std::string sid = "?sid=100862";
    // wantUrl is what the entry should hold after the manager has cut or refused the URL; it is
    // empty for a refusal. ext is the extension expected on the file name.
    struct Case {
        std::string id, url, wantUrl;
        bool hls;
        std::string ext = ".mp4";
    } cases[] = {
        {"query", origin->url("/v/a.mp4?token=secret&x=1"), origin->url("/v/a.mp4") + sid, false},
        {"twice", origin->url("/v/a.mp4/b.mp4"), origin->url("/v/a.mp4") + sid, false},
        // Other single files go through the same queue, as they are.
        {"upper", origin->url("/v/A.MP4"), origin->url("/v/A.MP4"), false},
        {"mkv", origin->url("/v/film.mkv?t=1"), origin->url("/v/film.mkv?t=1"), false, ".mkv"},
        {"webm", origin->url("/v/clip.webm"), origin->url("/v/clip.webm"), false, ".webm"},
        {"no extension", origin->url("/v/programme"), origin->url("/v/programme"), false},
        {"not http", "rtsp://127.0.0.1/v/a.mkv", "", false},
        {"hls", origin->url("/v/index.m3u8?k=1"), origin->url("/v/index.m3u8?k=1"), true},
        {"HLS", origin->url("/v/INDEX.M3U8"), origin->url("/v/INDEX.M3U8"), true},
    };
    // "query" and "twice" both reduce to /v/a.mp4?sid=100862. The second insert into urls
    // therefore fails and its exact name is not checked, but its temp path still has to be new in
    // files.
    std::set<std::string> files, urls;
    for (const auto& c : cases) {
        // Even the refused URL is answered with the waiting state. Its failure shows only once the
        // run loop turns, which is checked at the end of the test.
        EXPECT_EQ(add(c.id, c.url), ZVVodDownloadStatusWaiting) << c.id;
        auto e = entry(c.id);
        ASSERT_TRUE(e) << c.id;
        EXPECT_EQ(e->currentDownloadUrl, c.wantUrl) << c.id;
        EXPECT_EQ(ZVDownloadManager::isHLSDownloadItem(*e), c.hls) << c.id;
        if (c.hls) {
            EXPECT_EQ(e->movieTempPath, kHLSDownloadMark) << c.id;
            // For HLS the local path is a play URL under the downloader's base address with the id
            // as its folder, not a path on disk.
            EXPECT_EQ(e->movieLocalPath, hls->localBaseUrl() + "/" + c.id + "/movie.m3u8") << c.id;
        } else {
            EXPECT_TRUE(files.insert(e->movieTempPath).second) << c.id << " shares a file";
            // The first of a URL is named by it alone.
            if (!c.wantUrl.empty() && urls.insert(c.wantUrl).second) {
                auto md5 = EnDecryptUtil::md5String(std::string_view(c.wantUrl)).value();
                EXPECT_EQ(e->movieTempPath, cachesPath("temp/" + md5 + c.ext)) << c.id;
                EXPECT_EQ(e->movieLocalPath, cachesPath("download/" + md5 + c.ext)) << c.id;
            }
        }
        // c refers into the array, so &c - cases is its index: the third case gives 2 + 1 = 3, one
        // add notification for each entry so far.
        EXPECT_EQ(countNote(kNotiAddOneVodDownload), static_cast<size_t>(&c - cases + 1));
    }
    // Two programmes of one URL, and two without one, keep files of their own.
    for (const char* id : {"same", "none1", "none2"}) {
        EXPECT_EQ(add(id, std::string(id) == "same" ? origin->url("/v/clip.webm") : ""), ZVVodDownloadStatusWaiting);
        ASSERT_TRUE(entry(id));
        // Temp and final paths go into the same set, so this also fails if one entry's temp file
        // were another's final file.
        EXPECT_TRUE(files.insert(entry(id)->movieTempPath).second) << id << " shares a file";
        EXPECT_TRUE(files.insert(entry(id)->movieLocalPath).second) << id << " shares a file";
    }
    EXPECT_TRUE(logged("download of not http refused: no http(s) URL of a programme"));
    // A session value from the settings.
    core::settings::set("download.mp4Sid", "654321");
    // The query is dropped at the cut after ".mp4" and replaced by the session value. The setting
    // is read at the time of the call, so the change needs no new manager.
    EXPECT_EQ(ZVDownloadManager::mp4DownloadUrl("http://127.0.0.1/x.mp4?a=b"), "http://127.0.0.1/x.mp4?sid=654321");
    // An entry without a URL cannot run: it fails, never waits for ever.
    EXPECT_TRUE(waitState("not http", ZVVodDownloadStatusFailed));
}

TEST_F(DownloadManagerTest, AddFallsBackToTheMovieUrlsAndTheProgrammePoster) {
    startManager();
    auto e = episode("m", "");
    // movieUrl is used because downloadUrl is empty, and it goes through the same cut and session
    // value as a normal URL.
    e->movieUrl = {{"1", origin->url("/v/movie.mp4")}};
    auto info = std::make_shared<ZVVodInfo>();
    info->imageUrl = "http://127.0.0.1/poster.jpg";
    EXPECT_EQ(manager->addVodDownloadItem(e, info), ZVVodDownloadStatusWaiting);
    EXPECT_TRUE(logged("downloadUrl_is_nil"));
    auto item = entry("m");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->currentDownloadUrl, origin->url("/v/movie.mp4") + "?sid=100862");
    EXPECT_EQ(item->posterUrl, "http://127.0.0.1/poster.jpg");
    EXPECT_EQ(manager->addVodDownloadItem(std::make_shared<ZVVodItem>(), nullptr), 0);  // no id, no entry
}

TEST_F(DownloadManagerTest, AddingAnExistingEntryReturnsItsStateAndChangesNothing) {
    origin->setText("/v/a.mp4", movieBytes(2000));
    startManager();
    ASSERT_EQ(add("a", origin->url("/v/a.mp4")), ZVVodDownloadStatusWaiting);
    ASSERT_TRUE(waitState("a", ZVVodDownloadStatusDownloaded));
    // Both counts are taken after the first download has finished, so any later increase can only
    // come from the second add.
    size_t requests = origin->requests().size();
    size_t added = countNote(kNotiAddOneVodDownload);
    // The id alone decides whether an entry exists. The different URL is ignored, and the answer
    // is the state of the finished entry.
    EXPECT_EQ(add("a", origin->url("/v/other.mp4")), ZVVodDownloadStatusDownloaded);
    // Gives a wrongly started request the chance to go out before the counts are compared.
    core::RunLoop::main().runUntilIdle();
    EXPECT_EQ(manager->getVodDownloadList().size(), 1u);
    EXPECT_EQ(rows().size(), 1u);
    EXPECT_EQ(origin->requests().size(), requests);
    EXPECT_EQ(countNote(kNotiAddOneVodDownload), added);
    EXPECT_EQ(entry("a")->currentDownloadUrl, origin->url("/v/a.mp4") + "?sid=100862");
}

// ---- the MP4 queue ----------------------------------------------------------------

TEST_F(DownloadManagerTest, QueueRunsOneAtATimeAndContinuesAPausedFileByRange) {
    const std::string bodyA = movieBytes(600 * 1024), bodyB = movieBytes(3000);
    origin->setText("/v/a.mp4", bodyA);
    origin->setText("/v/b.mp4", bodyB);
    // Only the first request stalls, after 200 of 600 KB. That is a progress of about 0.33, enough
    // to pass the 0.2 waited for below but never enough to finish.
    origin->setFault("/v/a.mp4", OriginFault{.times = 1, .stallAfter = 200 * 1024});
    startManager();
    const std::string progressA = std::string("a_") + kNotiStatusProgressChange;

    ASSERT_EQ(add("a", origin->url("/v/a.mp4")), 1);
    ASSERT_TRUE(core::RunLoop::main().runUntil(
        [&] {
            std::lock_guard<std::mutex> guard(mutex);
            return progress.count(progressA) && progress[progressA] > 0.2f;
        },
        20));
    EXPECT_EQ(state("a"), ZVVodDownloadStatusDownloading);
    // 600 / 1024 = 0.5859375 MB, which a double holds exactly, so the comparison needs no
    // tolerance.
    const double fullMb = static_cast<double>(bodyA.size()) / 1024 / 1024;
    EXPECT_EQ(entry("a")->movieDataLength, fullMb);

    ASSERT_EQ(add("b", origin->url("/v/b.mp4")), 1);
    core::RunLoop::main().runFor(1.0);
    EXPECT_EQ(state("b"), ZVVodDownloadStatusWaiting);  // the first still holds the queue
    EXPECT_EQ(origin->requestCount("/v/b.mp4"), 0u);
    // The count takes in the stalled running request as well as the one waiting behind it.
    EXPECT_EQ(manager->mp4RequestCount(), 2u);

    // Paused and resumed again while it waits: the row ends with the state of
    // now, not with the pause's delayed write.
    EXPECT_EQ(manager->changeDownloadStatus("b"), ZVVodDownloadStatusPaused);
    // Only 0.1 passes before the resume but 1.0 after it, so a late write of the paused state
    // would have time to overwrite the newer one and be seen.
    core::RunLoop::main().runFor(0.1);
    EXPECT_EQ(manager->changeDownloadStatus("b"), ZVVodDownloadStatusWaiting);
    core::RunLoop::main().runFor(1.0);
    EXPECT_EQ(state("b"), ZVVodDownloadStatusWaiting);
    EXPECT_EQ(settledRow("b").value()["downloadStatus"], "1");

    // Pausing the first lets the second run.
    EXPECT_EQ(manager->changeDownloadStatus("a"), ZVVodDownloadStatusPaused);
    EXPECT_EQ(state("a"), ZVVodDownloadStatusPaused);
    ASSERT_TRUE(waitState("b", ZVVodDownloadStatusDownloaded));
    auto b = entry("b");
    // A finished file is moved: the whole body is at the final path and the temp path is gone.
    EXPECT_EQ(core::files::readFile(b->movieLocalPath), bodyB);
    EXPECT_FALSE(core::files::exists(b->movieTempPath));
    core::RunLoop::main().runFor(0.5);
    EXPECT_EQ(state("a"), ZVVodDownloadStatusPaused);  // a cancelled request reports nothing more
    EXPECT_EQ(settledRow("a").value()["downloadStatus"], "3");

    // Resuming continues the partial file; the size stays the whole file's.
    EXPECT_EQ(manager->changeDownloadStatus("a"), ZVVodDownloadStatusWaiting);
    ASSERT_TRUE(waitState("a", ZVVodDownloadStatusDownloaded));
    auto ranges = rangesOf("/v/a.mp4");
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0], "");
    EXPECT_EQ(ranges[1].rfind("bytes=", 0), 0u);
    // "bytes=0-" would also be a Range request, but one that fetches the file again from its start
    // instead of continuing it.
    EXPECT_NE(ranges[1], "bytes=0-");
    auto a = entry("a");
    EXPECT_EQ(core::files::readFile(a->movieLocalPath), bodyA);
    EXPECT_EQ(a->movieDataLength, fullMb);
    EXPECT_EQ(a->downloadProgress, 1.0);
    EXPECT_EQ(notesOf("a"),
              (std::vector<std::string>{"waiting", "downloading", "paused", "waiting", "downloading", "downloaded"}));
    EXPECT_EQ(notesOf("b"), (std::vector<std::string>{"waiting", "paused", "waiting", "downloading", "downloaded"}));
    // A continued response describes the rest of the file. Adding the part already on disk to a
    // size that is already whole would give more than fullMb.
    for (double mb : spy->lengths) EXPECT_LE(mb, fullMb);

    core::RunLoop::main().runFor(1.0);
    auto stored = settledRow("a").value();
    EXPECT_EQ(stored["downloadStatus"], "4");
    EXPECT_EQ(stored["downloadProgress"], "1.000000");
    // The row keeps six decimals, so the expected size is put into the same form before the
    // comparison.
    EXPECT_EQ(stored["movieDataLength"], core::text::formatNumberC(fullMb, 6));
}

TEST_F(DownloadManagerTest, FailingOriginsEndInTheFailedStateAndAToggleGoesOn) {
    const std::string body = movieBytes(64 * 1024);
    // Each fault is used up by one request, so the toggle meets a healthy origin. The error
    // statuses leave nothing to continue, and the retry goes without a Range; the cut leaves the
    // first 20000 of 65536 bytes, and the retry asks for the rest.
    struct Case {
        const char* id;
        OriginFault fault;
        bool resumes;  // the kept partial file is continued by Range
    } cases[] = {
        {"missing", OriginFault{.status = 404, .times = 1}, false},
        {"broken", OriginFault{.status = 500, .times = 1}, false},
        {"cut", OriginFault{.times = 1, .cutAfter = 20000}, true},
    };
    startManager();
    for (const auto& c : cases) {
        const std::string path = std::string("/v/") + c.id + ".mp4";
        origin->setText(path, body);
        origin->setFault(path, c.fault);
        add(c.id, origin->url(path));
        ASSERT_TRUE(waitState(c.id, ZVVodDownloadStatusFailed)) << c.id;
        EXPECT_EQ(notesOf(c.id).back(), "fail") << c.id;
        EXPECT_EQ(settledRow(c.id).value()["downloadStatus"], "5") << c.id;
        auto e = entry(c.id);
        EXPECT_FALSE(core::files::exists(e->movieLocalPath)) << c.id;  // no error page kept as the film

        EXPECT_EQ(manager->changeDownloadStatus(c.id), ZVVodDownloadStatusWaiting) << c.id;
        ASSERT_TRUE(waitState(c.id, ZVVodDownloadStatusDownloaded)) << c.id;
        EXPECT_EQ(core::files::readFile(e->movieLocalPath), body) << c.id;
        auto ranges = rangesOf(path);
        ASSERT_EQ(ranges.size(), 2u) << c.id;
        // An empty second entry means the file was fetched from its start, so this has to agree
        // with resumes in both directions.
        EXPECT_EQ(!ranges[1].empty(), c.resumes) << c.id << " " << ranges[1];
    }
}

TEST_F(DownloadManagerTest, ToggleFollowsTheNextStateTable) {
    struct Case {
        long from, next;
    } cases[] = {{1, 3}, {2, 3}, {3, 1}, {4, 4}, {5, 1}, {0, 0}, {6, 0}, {-1, 0}};
    for (const auto& c : cases) EXPECT_EQ(ZVDownloadManager::nextStatus(c.from), c.next) << c.from;

    // Stored as downloading but with progress 1.0, so loading turns it into a downloaded entry.
    // The toggle then answers 4 and starts no request.
    seedRow("done", 2, 1.0, cachesPath("temp/D.mp4"), cachesPath("download/D.mp4"));
    seedRow("hls", 2, 0.5, kHLSDownloadMark, "http://127.0.0.1:54345/hls/movie.m3u8");
    startManager();
    EXPECT_EQ(manager->changeDownloadStatus("done"), ZVVodDownloadStatusDownloaded);
    EXPECT_EQ(manager->changeDownloadStatus("nobody"), 0);
    // 0 here does not mean that the id is unknown: for an HLS entry the new state arrives later
    // from the downloader.
    EXPECT_EQ(manager->changeDownloadStatus("hls"), 0);
    core::RunLoop::main().runUntilIdle();
    EXPECT_EQ(manager->mp4RequestCount(), 0u);
    EXPECT_EQ(state("done"), ZVVodDownloadStatusDownloaded);
    EXPECT_TRUE(notesOf("done").empty());

    // An entry marked as running while the queue holds nothing for it (its
    // request not handed over yet, or its last report still on the way) is
    // paused as the answer says, in memory, in the announcements and in the row.
    for (long running : {ZVVodDownloadStatusWaiting, ZVVodDownloadStatusDownloading}) {
        SCOPED_TRACE(running);
        seedRow("idle", 3, 0.3, cachesPath("temp/I.mp4"), cachesPath("download/I.mp4"));
        // The old manager is dropped before the new one loads the table, so the entry starts from
        // the row just seeded.
        manager.reset();
        startManager();
        {
            std::lock_guard<std::mutex> guard(mutex);
            // Clears the notes of the previous round, so that exactly one "paused" can be expected
            // below.
            notes.clear();
        }
        ASSERT_TRUE(entry("idle"));
        // Puts the entry into a running state behind the manager's back while its queue holds no
        // request for it.
        entry("idle")->downloadStatus = running;
        EXPECT_EQ(manager->changeDownloadStatus("idle"), ZVVodDownloadStatusPaused);
        EXPECT_EQ(state("idle"), ZVVodDownloadStatusPaused);
        EXPECT_EQ(notesOf("idle"), std::vector<std::string>{"paused"});
        // Leaves time for delayed writes, so that a late one that brought back the running state
        // would be caught in the row.
        core::RunLoop::main().runFor(3);
        auto r = settledRow("idle");
        ASSERT_TRUE(r);
        EXPECT_EQ((*r)["downloadStatus"], "3");
    }
}

TEST_F(DownloadManagerTest, AfterARestartNothingRunsAndOnlyCompleteEntriesAreDownloaded) {
    // Progress decides, not the stored state: 0.99 stored as downloading comes back paused, while
    // 1.0 stored as failed comes back downloaded.
    struct Case {
        const char* id;
        long stored;
        double progress;
        long want;
    } cases[] = {
        {"waiting", 1, 0.2, 3}, {"downloading", 2, 0.99, 3}, {"paused", 3, 0, 3},
        {"done", 4, 1.0, 4},    {"failed", 5, 0.4, 3},       {"doneButFailed", 5, 1.0, 4},
    };
    for (const auto& c : cases)
        seedRow(c.id, c.stored, c.progress, cachesPath("temp/x.mp4"), cachesPath("download/x.mp4"));
    startManager();
    core::RunLoop::main().runFor(1.0);
    for (const auto& c : cases) EXPECT_EQ(state(c.id), c.want) << c.id;
    EXPECT_EQ(manager->mp4RequestCount(), 0u);
    // Loading corrects states without reporting them, to the delegate or as notifications.
    EXPECT_TRUE(spy->statuses.empty());
    EXPECT_TRUE(notes.empty());
    // The home is new, so these folders exist only because the manager made them when it started.
    EXPECT_TRUE(core::files::isDirectory(cachesPath("temp")));
    EXPECT_TRUE(core::files::isDirectory(cachesPath("download")));
}

TEST_F(DownloadManagerTest, LosingTheNetworkPausesMp4EntriesOnly) {
    origin->setText("/v/a.mp4", movieBytes(300 * 1024));
    // Both the first request and the resumed one stall, so "a" is still
    // downloading whenever the test pauses it, however fast the machine is.
    origin->setFault("/v/a.mp4", OriginFault{.times = 2, .stallAfter = 1000});
    origin->setText("/v/w.mp4", movieBytes(1000));
    seedRow("hls", 3, 0.5, kHLSDownloadMark, "http://127.0.0.1:54345/hls/movie.m3u8");
    startManager();
    add("a", origin->url("/v/a.mp4"));
    add("w", origin->url("/v/w.mp4"));
    ASSERT_TRUE(waitState("a", ZVVodDownloadStatusDownloading));
    // No HLS transfer runs here. The report is handed in directly to mark the entry as
    // downloading, so the test can show that losing the network leaves it alone.
    manager->HLSDownloader_downloadStateDidChange(*hls, ZVHLSDownloadStateDownloading, "hls");

    auto& reach = net::Reachability::shared();
    for (int status : {net::Reachability::ReachableViaWiFi, net::Reachability::ReachableViaWWAN}) {
        reach.setStatusOverride(status);
        // The NotReachable step below works without a post of its own, so this is an extra report
        // of a reachable status, and it must pause nothing.
        core::NotificationCenter::defaultCenter().post(net::kNetworkReachabilityChangedNotification, &reach);
        EXPECT_EQ(state("a"), ZVVodDownloadStatusDownloading) << status;
        EXPECT_EQ(state("w"), ZVVodDownloadStatusWaiting) << status;
    }
    reach.setStatusOverride(net::Reachability::NotReachable);
    EXPECT_TRUE(logged("pauseAllDownloadingItems_notReachbable"));
    // Checked without turning the loop: the entries are already paused when setStatusOverride
    // returns.
    EXPECT_EQ(state("a"), ZVVodDownloadStatusPaused);
    EXPECT_EQ(state("w"), ZVVodDownloadStatusPaused);
    EXPECT_EQ(state("hls"), ZVVodDownloadStatusDownloading);
    EXPECT_EQ(manager->mp4RequestCount(), 0u);
    core::RunLoop::main().runFor(1.0);
    EXPECT_EQ(settledRow("a").value()["downloadStatus"], "3");

    // Nothing resumes by itself; the app going inactive pauses the same way.
    reach.setStatusOverride(net::Reachability::ReachableViaWiFi);
    EXPECT_EQ(state("a"), ZVVodDownloadStatusPaused);
    EXPECT_EQ(manager->changeDownloadStatus("w"), ZVVodDownloadStatusWaiting);
    ASSERT_TRUE(waitState("w", ZVVodDownloadStatusDownloaded));
    manager->changeDownloadStatus("a");
    ASSERT_TRUE(waitState("a", ZVVodDownloadStatusDownloading));
    core::NotificationCenter::defaultCenter().post(ui::kApplicationWillResignActiveNotification);
    EXPECT_EQ(state("a"), ZVVodDownloadStatusPaused);
}

// ---- HLS reports ----------------------------------------------------------------------

TEST_F(DownloadManagerTest, HlsStatesMapToEntryStatesAndTheRowTakesTheLatest) {
    seedRow("h", 3, 0.25, kHLSDownloadMark, "http://127.0.0.1:54345/h/movie.m3u8");
    startManager();
    // The two numberings differ: HLS 1 is downloading (2) and HLS 2 is waiting (1). Values outside
    // the known states, here 0 and 9, end as failed. Finished comes last, so the row can be
    // checked for full progress afterwards.
    struct Case {
        long hlsState, want;
    } cases[] = {{1, 2}, {2, 1}, {3, 3}, {4, 5}, {0, 5}, {9, 5}, {5, 4}};
    size_t reports = 0;
    for (const auto& c : cases) {
        manager->HLSDownloader_downloadStateDidChange(*hls, c.hlsState, "h");
        EXPECT_EQ(state("h"), c.want) << c.hlsState;
        EXPECT_EQ(spy->statuses.size(), ++reports) << c.hlsState;  // reported even when unchanged
        // The row write of a state change is delayed; this lets it land before the row is read.
        core::RunLoop::main().runFor(0.6);
        EXPECT_EQ(settledRow("h").value()["downloadStatus"], std::to_string(c.want)) << c.hlsState;
    }
    // The row was seeded with 0.25 and no progress was reported, so the finished state itself sets
    // the progress to 1.
    EXPECT_EQ(settledRow("h").value()["downloadProgress"], "1.000000");
    EXPECT_EQ(notesOf("h"),
              (std::vector<std::string>{"downloading", "waiting", "paused", "fail", "fail", "fail", "downloaded"}));

    // Reports for an id without an entry are ignored.
    manager->HLSDownloader_downloadStateDidChange(*hls, ZVHLSDownloadStateFinished, "gone");
    manager->HLSDownloader_downloadProgress(*hls, 1.0, 100, "gone");
    EXPECT_EQ(spy->statuses.size(), reports);
}

TEST_F(DownloadManagerTest, HlsProgressWritesSizeInHalfMegabyteStepsAndAtCompletion) {
    seedRow("h", 3, 0, kHLSDownloadMark, "http://127.0.0.1:54345/h/movie.m3u8");
    startManager();
    const int64_t mb = 1024 * 1024;
    // The step counts from the last stored size. 0 to 0.25 MB is too small and 0 to 1 MB is
    // stored; 1 to 1.25 MB is too small again. 1 to 1.5 MB is exactly half a megabyte, not more,
    // and is stored only because progress is 1.0. The report with -1 bytes leaves the 1.5 in
    // place.
    struct Case {
        double progress;
        int64_t bytes;
        const char* wantSize;      // the stored size afterwards
        const char* wantProgress;  // the stored progress afterwards
    } cases[] = {
        {0.1, mb / 4, "0.000000", "0.000000"},  // within half a megabyte: nothing stored
        {0.3, mb, "1.000000", "0.300000"},      // a step of more than 0.5 MB
        {0.4, mb + mb / 4, "1.000000", "0.300000"},
        {1.0, mb + mb / 2, "1.500000", "1.000000"},  // completion is always stored
        {1.0, -1, "1.500000", "1.000000"},           // the final report stores nothing
    };
    const std::string note = std::string("h_") + kNotiStatusProgressChange;
    for (const auto& c : cases) {
        manager->HLSDownloader_downloadProgress(*hls, c.progress, c.bytes, "h");
        auto stored = settledRow("h").value();
        EXPECT_EQ(stored["movieDataLength"], c.wantSize) << c.progress << " " << c.bytes;
        EXPECT_EQ(stored["downloadProgress"], c.wantProgress) << c.progress << " " << c.bytes;
        // The notification carries a float, so the expected double is narrowed the same way; 0.1
        // would not compare equal otherwise.
        EXPECT_EQ(progress[note], static_cast<float>(c.progress));
        // The first report moves the paused entry to downloading. Progress 1.0 does not finish it;
        // that takes a state report.
        EXPECT_EQ(state("h"), ZVVodDownloadStatusDownloading);
    }
    EXPECT_EQ(spy->lengths, (std::vector<double>{1.0, 1.5}));
    EXPECT_TRUE(spy->statuses.empty());  // progress alone is no state report
}

TEST_F(DownloadManagerTest, HlsEpisodesGoThroughTheHlsDownloader) {
    origin->setText("/h/index.m3u8",
                    "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\nseg0.ts\n#EXTINF:1.0,\nseg1.ts\n"
                    "#EXT-X-ENDLIST\n");
    origin->setText("/h/seg0.ts", movieBytes(4000));
    origin->setText("/h/seg1.ts", movieBytes(5000));
    startManager();
    ASSERT_EQ(add("ok", origin->url("/h/index.m3u8")), ZVVodDownloadStatusWaiting);
    ASSERT_TRUE(waitState("ok", ZVVodDownloadStatusDownloaded));
    auto stored = settledRow("ok").value();
    EXPECT_EQ(stored["movieTempPath"], kHLSDownloadMark);
    // The manager builds this path when the entry is added, and it has to equal the URL under
    // which the downloader later serves the programme.
    EXPECT_EQ(stored["movieLocalPath"], hls->getLocalPlayUrlWithDownloadedVideoId("ok"));
    EXPECT_EQ(stored["downloadStatus"], "4");
    EXPECT_EQ(stored["downloadProgress"], "1.000000");
    EXPECT_EQ(manager->mp4RequestCount(), 0u);
    EXPECT_EQ(notesOf("ok").back(), "downloaded");

    // A finished programme is not fetched again by a toggle.
    size_t playlistFetches = origin->requestCount("/h/index.m3u8");
    EXPECT_EQ(manager->changeDownloadStatus("ok"), 0);
    core::RunLoop::main().runFor(1.0);
    EXPECT_EQ(origin->requestCount("/h/index.m3u8"), playlistFetches);
    EXPECT_EQ(state("ok"), ZVVodDownloadStatusDownloaded);

    // A playlist that cannot be fetched ends failed, not waiting.
    origin->setFault("/h/gone.m3u8", OriginFault{.status = 404});
    add("bad", origin->url("/h/gone.m3u8"));
    EXPECT_TRUE(waitState("bad", ZVVodDownloadStatusFailed));
}

TEST_F(DownloadManagerTest, PlaylistsTheManagerTakesForHlsAreFetchedAndToggledWithTheSameUrl) {
    const std::string playlist = "#EXTM3U\n#EXTINF:1.0,\nseg0.ts\n#EXT-X-ENDLIST\n";
    // "mp4path" contains both marks. The HLS check has to win, or the URL would be cut to /v/a.mp4
    // and the playlist never asked for.
    struct Case {
        std::string id, path;
    } cases[] = {
        {"upper", "/v/INDEX.M3U8"},
        {"mp4path", "/v/a.mp4/index.m3u8"},
    };
    startManager();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const std::string url = origin->url(c.path);
        // The playlist names its segment relatively, so the segment has to be served from the
        // playlist's own folder: "/v/a.mp4" for "/v/a.mp4/index.m3u8".
        const std::string folder = c.path.substr(0, c.path.rfind('/'));
        origin->setText(folder + "/seg0.ts", movieBytes(3000));
        // The first try finds no playlist; the toggle then asks again for the same one.
        origin->setFault(c.path, OriginFault{.status = 404, .times = 1});
        origin->setText(c.path, playlist);
        ASSERT_EQ(add(c.id, url), ZVVodDownloadStatusWaiting);
        EXPECT_EQ(entry(c.id)->currentDownloadUrl, url);
        ASSERT_TRUE(waitState(c.id, ZVVodDownloadStatusFailed));
        // The toggle answers 0 for an HLS entry even though it does start the retry, so success is
        // seen only in the state waited for next.
        EXPECT_EQ(manager->changeDownloadStatus(c.id), 0);
        ASSERT_TRUE(waitState(c.id, ZVVodDownloadStatusDownloaded));
        // One failed fetch and one after the toggle, both for the unchanged path.
        EXPECT_EQ(origin->requestCount(c.path), 2u);
        EXPECT_EQ(settledRow(c.id).value()["currentDownloadUrl"], url);
    }
    // No request went to the path that cutting after ".mp4" would have produced.
    EXPECT_EQ(origin->requestCount("/v/a.mp4"), 0u);
}

TEST_F(DownloadManagerTest, AContinuedMp4TransferAnnouncesTheSizeOnlyOnce) {
    const std::string body = movieBytes(400 * 1024);
    origin->setText("/v/c.mp4", body);
    // The stall at 100 of 400 KB holds progress at 0.25, just past the 0.2 waited for below.
    origin->setFault("/v/c.mp4", OriginFault{.times = 1, .stallAfter = 100 * 1024});
    startManager();
    const std::string progressC = std::string("c_") + kNotiStatusProgressChange;
    ASSERT_EQ(add("c", origin->url("/v/c.mp4")), 1);
    ASSERT_TRUE(core::RunLoop::main().runUntil(
        [&] {
            std::lock_guard<std::mutex> guard(mutex);
            return progress.count(progressC) && progress[progressC] > 0.2f;
        },
        20));
    EXPECT_EQ(manager->changeDownloadStatus("c"), ZVVodDownloadStatusPaused);
    origin->release();
    EXPECT_EQ(manager->changeDownloadStatus("c"), ZVVodDownloadStatusWaiting);
    ASSERT_TRUE(waitState("c", ZVVodDownloadStatusDownloaded));
    auto ranges = rangesOf("/v/c.mp4");
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_NE(ranges[1], "");
    EXPECT_EQ(core::files::readFile(entry("c")->movieLocalPath), body);
    // The size is announced by the first response, as 400 / 1024 = 0.390625 MB. The continued
    // response comes to the same whole size, so no second report follows.
    EXPECT_EQ(spy->lengths, (std::vector<double>{static_cast<double>(body.size()) / 1024 / 1024}));
}

// Between checkpoints the row may lag; a pause is one, and the list read
// while the transfer runs shows the progress made, not the row's.
TEST_F(DownloadManagerTest, AnMp4sProgressReachesItsRowWhenPausedAndTheListShowsItMeanwhile) {
    origin->setText("/v/c.mp4", movieBytes(400 * 1024));
    // 150 of 400 KB is 0.375, so the transfer passes the 0.3 waited for and then stands still
    // short of the end.
    origin->setFault("/v/c.mp4", OriginFault{.times = 1, .stallAfter = 150 * 1024});
    startManager();
    ASSERT_EQ(add("c", origin->url("/v/c.mp4")), 1);
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return entry("c")->downloadProgress > 0.3; }, 20));
    // Entries change only on the main thread and the loop is not turned before the comparison, so
    // this value cannot move in between.
    const double reached = entry("c")->downloadProgress;
    for (const auto& item : manager->getVodDownloadList()) {
        if (item->programItemID == "c") {
            EXPECT_EQ(item->downloadProgress, reached);
        }
    }
    EXPECT_EQ(manager->changeDownloadStatus("c"), ZVVodDownloadStatusPaused);
    char text[32];
    // "%f" writes six decimals, the form in which the row holds its progress.
    std::snprintf(text, sizeof text, "%f", reached);
    EXPECT_EQ(settledRow("c").value()["downloadProgress"], text);
    origin->release();
}

// ---- deleting ---------------------------------------------------------------------------

TEST_F(DownloadManagerTest, DeleteRemovesRowAndFilesButOnlyInsideTheDownloadFolders) {
    const std::string outside = core::files::join(home, "keep.txt");
    const std::string outside2 = core::files::join(home, "keep2.txt");
    core::files::writeFileAtomic(outside, "mine");
    core::files::writeFileAtomic(outside2, "mine");
    // From download, the first step up reaches the caches folder and the next two climb out of it,
    // so a check of the path's beginning alone would take this file for one of the manager's own.
    seedRow("evil", 3, 0, outside, cachesPath("download/../../../keep2.txt"));
    // Names the two folders themselves instead of files in them; deleting this entry must leave
    // both standing.
    seedRow("folder", 3, 0, cachesPath("temp"), cachesPath("download"));
    const std::string partialBody = movieBytes(200 * 1024);
    origin->setText("/v/p.mp4", partialBody);
    origin->setFault("/v/p.mp4", OriginFault{.times = 1, .stallAfter = 50 * 1024});
    origin->setText("/v/d.mp4", movieBytes(1000));
    startManager();
    add("p", origin->url("/v/p.mp4"));
    add("d", origin->url("/v/d.mp4"));
    // Some progress means bytes have arrived, so the pause below has a partial file to leave
    // behind.
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return entry("p")->downloadProgress > 0; }, 20));
    // Pausing "p" also frees the queue; "d" could not run while the stalled request held it.
    manager->changeDownloadStatus("p");  // leaves its partial file in temp
    ASSERT_TRUE(waitState("d", ZVVodDownloadStatusDownloaded));
    // These pointers keep both entries alive after their deletion, so the manager forgets them
    // without destroying them.
    auto p = entry("p"), d = entry("d");
    // Makes sure there is a partial file to remove; without one the empty temp folder below would
    // prove nothing.
    ASSERT_FALSE(core::files::list(cachesPath("temp")).empty());

    for (const char* id : {"evil", "folder", "p", "d"}) manager->deleteDownloadItem(entry(id));
    EXPECT_TRUE(manager->getVodDownloadList().empty());
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(core::files::readFile(outside), "mine");
    EXPECT_EQ(core::files::readFile(outside2), "mine");
    EXPECT_TRUE(core::files::isDirectory(cachesPath("temp")));
    EXPECT_TRUE(core::files::isDirectory(cachesPath("download")));
    EXPECT_TRUE(core::files::list(cachesPath("temp")).empty());
    EXPECT_TRUE(core::files::list(cachesPath("download")).empty());

    // Late callbacks and timers of deleted entries change nothing.
    core::RunLoop::main().runFor(1.0);
    // A delayed write of the paused "p" that still ran after its deletion would bring its row
    // back.
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(manager->changeDownloadStatus("p"), 0);
}

}  // namespace
