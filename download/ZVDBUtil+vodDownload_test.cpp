/*
 * Exercises the download table's functions on the shared store, opened in a throwaway home folder,
 * and checks both the raw column text and the items read back. The DownloadTable fixture sets the
 * home, drops the old singleton and only then asks for the store, so the order in its SetUp
 * matters. Raw rows come from a plain select and log lines from a sink the fixture installs. The
 * cases cover quoting, number formatting, repeated inserts, ids without a row, moved folders and
 * the answers given once the table is gone.
 */
#include "download/ZVDBUtil+vodDownload.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "download/ZVHLSDownloader.h"
#include "platform/core/FileLocations.h"
#include "platform/core/Log.h"
#include "platform/core/Preferences.h"
#include "platform/core/RunLoop.h"

namespace {

using Row = std::map<std::string, std::optional<std::string>>;

class DownloadTable : public ::testing::Test {
protected:
    // A home whose own path contains "/temp", as a Linux home may.
    void SetUp() override {
        core::RunLoop::main().resetWithVirtualClock();
        home = core::files::makeTempDir("temple-home");
        // Set before any path is built: the tests expect caches() to lie under this home when they
        // compare stored paths.
        core::files::setHome(home);
        core::Preferences::shared().resetForTests();
        ZVDBUtil::resetSharedSingleton();
        store = ZVDBUtil::sharedSingleton();
        // A fatal failure in SetUp keeps the test body from running, so the tests may dereference
        // store without a check.
        ASSERT_TRUE(store);
        // The sink captures the fixture, so TearDown has to reset it before the fixture is
        // destroyed. The lock lets a line arrive from a thread other than the test's.
        core::log::setSink(std::function<void(std::string_view)>([this](std::string_view line) {
            std::lock_guard<std::mutex> guard(logMutex);
            logs.emplace_back(line);
        }));
    }
    void TearDown() override {
        core::log::resetSink();
        // The fixture's own reference goes before the singleton's, so that the store can be
        // released before its folder is removed.
        store.reset();
        ZVDBUtil::resetSharedSingleton();
        core::files::removeFile(home);
    }

    // Bypasses the item mapping, so a test sees the stored text itself, keyed by column name. The
    // optional leaves room for a column that is NULL.
    std::vector<Row> rows() {
        return store->withDb([](db::Database& d) {
            std::vector<Row> out;
            auto st = d.prepare("select * from 'table_vod_download'");
            while (st.step()) {
                Row row;
                for (int i = 0; i < st.columnCount(); ++i) row[st.columnName(i)] = st.text(i);
                out.push_back(std::move(row));
            }
            return out;
        });
    }
    bool logged(const std::string& line) {
        std::lock_guard<std::mutex> guard(logMutex);
        return std::find(logs.begin(), logs.end(), line) != logs.end();
    }

    // Builds an entry from its id alone: two calls with the same id give equal items, so a test
    // can compare against a fresh one. The titles hold quotes, a semicolon and a comment mark,
    // which would break a statement put together by plain concatenation.
    static ZVVodDownloadItem mp4Item(const std::string& id) {
        ZVVodDownloadItem item;
        item.programItemID = id;
        item.programID = "p-" + id;
        item.titleName = "It's 'quoted'; drop table x; --";
        item.posterUrl = "http://127.0.0.1/p.jpg";
        item.currentDownloadUrl = "http://127.0.0.1/a.mp4?sid=100862";
        item.episodeID = "e1";
        item.episodeName = "O'Brien's \"night\"";
        item.downloadStatus = 2;
        item.movieDataLength = 12.5;
        item.movieTempPath = core::files::join(core::files::caches(), "temp/ABC.mp4");
        item.movieLocalPath = core::files::join(core::files::caches(), "download/ABC.mp4");
        item.downloadProgress = 1.0;
        return item;
    }

    std::string home;
    std::shared_ptr<ZVDBUtil> store;
    std::mutex logMutex;
    std::vector<std::string> logs;
};

TEST_F(DownloadTable, RoundTripKeepsQuotesAndWritesSixDecimals) {
    ASSERT_TRUE(ZVDBUtil_vodDownload::saveVodDownloadItem(*store, mp4Item("a")));
    auto stored = rows();
    ASSERT_EQ(stored.size(), 1u);
    // Numbers are written with six fixed decimals. Both 1.0 and 12.5 are exact in single precision
    // too, so the items read back compare equal below.
    EXPECT_EQ(stored[0]["downloadProgress"], "1.000000");
    EXPECT_EQ(stored[0]["movieDataLength"], "12.500000");
    EXPECT_EQ(stored[0]["downloadStatus"], "2");

    auto list = ZVDBUtil_vodDownload::queryVodDownloadItemList(*store);
    ASSERT_EQ(list.size(), 1u);
    const auto& back = *list[0];
    const auto want = mp4Item("a");
    EXPECT_EQ(back.titleName, want.titleName);
    EXPECT_EQ(back.episodeName, want.episodeName);
    EXPECT_EQ(back.programID, want.programID);
    EXPECT_EQ(back.posterUrl, want.posterUrl);
    EXPECT_EQ(back.episodeID, want.episodeID);
    EXPECT_EQ(back.currentDownloadUrl, want.currentDownloadUrl);
    EXPECT_EQ(back.downloadStatus, 2);
    EXPECT_EQ(back.downloadProgress, 1.0);  // exactly: it marks a complete download
    EXPECT_EQ(back.movieDataLength, 12.5);
    // The caches root itself contains "/temp": the paths must come back as they went in.
    ASSERT_NE(home.find("/temp"), std::string::npos);
    EXPECT_EQ(back.movieTempPath, want.movieTempPath);
    EXPECT_EQ(back.movieLocalPath, want.movieLocalPath);
}

TEST_F(DownloadTable, SaveNeverOverwritesAndMissingRowsAreNoFailure) {
    ASSERT_TRUE(ZVDBUtil_vodDownload::saveVodDownloadItem(*store, mp4Item("a")));
    auto changed = mp4Item("a");
    changed.titleName = "other";
    changed.downloadStatus = 5;
    // Same id, other title and state: the answer is true because the row exists, yet the first
    // values stay.
    EXPECT_TRUE(ZVDBUtil_vodDownload::saveVodDownloadItem(*store, changed));
    auto stored = rows();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["titleName"], mp4Item("a").titleName);
    EXPECT_EQ(stored[0]["downloadStatus"], "2");

    // A statement that matches no row still counts as done. The manager repeats writes that answer
    // false, so false here would cost it useless attempts.
    EXPECT_TRUE(ZVDBUtil_vodDownload::deleteVodDownloadItem(*store, "nobody"));
    EXPECT_TRUE(ZVDBUtil_vodDownload::updateVodDownloadProgress(*store, 0.5, "nobody"));
    EXPECT_TRUE(ZVDBUtil_vodDownload::updateVodDownloadStatus(*store, 4, "nobody"));
    EXPECT_EQ(rows().size(), 1u);

    // An id holding a quote is matched as text, not as SQL.
    EXPECT_TRUE(ZVDBUtil_vodDownload::deleteVodDownloadItem(*store, "a' or '1'='1"));
    EXPECT_EQ(rows().size(), 1u);
}

TEST_F(DownloadTable, UpdatesWriteTheirValueAndReadBackAtSinglePrecision) {
    ZVDBUtil_vodDownload::saveVodDownloadItem(*store, mp4Item("a"));
    ZVDBUtil_vodDownload::saveVodDownloadItem(*store, mp4Item("b"));
    // Rounded to six decimals on writing, 1.23456789 becomes 1.234568; the read then goes through
    // single precision, hence the float casts further down.
    ZVDBUtil_vodDownload::updateVodDataLength(*store, 1.23456789, "a");
    EXPECT_TRUE(ZVDBUtil_vodDownload::updateVodDownloadProgress(*store, 0.3, "a"));
    EXPECT_TRUE(ZVDBUtil_vodDownload::updateVodDownloadStatus(*store, 3, "a"));
    auto stored = rows();
    EXPECT_EQ(stored[0]["movieDataLength"], "1.234568");
    EXPECT_EQ(stored[0]["downloadProgress"], "0.300000");
    EXPECT_EQ(stored[0]["downloadStatus"], "3");
    EXPECT_EQ(stored[1]["downloadStatus"], "2");  // only the named row

    auto list = ZVDBUtil_vodDownload::queryVodDownloadItemList(*store);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->programItemID, "a");  // insertion order
    // 0.3 has no exact binary form, so its float value differs from the double and a comparison
    // with plain 0.3 would fail.
    EXPECT_EQ(list[0]->downloadProgress, static_cast<double>(0.3f));
    EXPECT_EQ(list[0]->movieDataLength, static_cast<double>(1.234568f));
}

TEST_F(DownloadTable, StoredPathsMoveUnderTodaysFolders) {
    const std::string temp = core::files::join(core::files::caches(), "temp");
    const std::string download = core::files::join(core::files::caches(), "download");
    // Some homes hold the folder's name earlier in the path, as in temple and downloads, so only
    // the directory directly above the file may count. A last part of two dots is no file name and
    // leaves the path as it was.
    struct Case {
        std::string stored;
        const char* folder;
        std::string want;
    } cases[] = {
        {"/var/old/Library/Caches/temp/AB12.mp4", "temp", temp + "/AB12.mp4"},
        {"/home/temple/x/Library/Caches/temp/AB12.mp4", "temp", temp + "/AB12.mp4"},
        {"/old/Library/Caches/download/AB12.mp4", "download", download + "/AB12.mp4"},
        {"/downloads/old/Library/Caches/download/AB12.mp4", "download", download + "/AB12.mp4"},
        {kHLSDownloadMark, "temp", kHLSDownloadMark},
        {"http://127.0.0.1:54345/download/movie.m3u8", "download", "http://127.0.0.1:54345/download/movie.m3u8"},
        {"/old/Library/Caches/temp/..", "temp", "/old/Library/Caches/temp/.."},
        {"", "temp", ""},
    };
    for (const auto& c : cases) {
        std::string current = std::string(c.folder) == "temp" ? temp : download;
        EXPECT_EQ(ZVDBUtil_vodDownload::rerootedPath(c.stored, c.folder, current), c.want) << c.stored;
    }

    // And through a stored row: an HLS row keeps its mark and play URL.
    auto item = mp4Item("old");
    item.movieTempPath = "/var/old/Library/Caches/temp/AB12.mp4";
    item.movieLocalPath = "/var/old/Library/Caches/download/AB12.mp4";
    auto hls = mp4Item("hls");
    hls.movieTempPath = kHLSDownloadMark;
    hls.movieLocalPath = "http://127.0.0.1:54345/hls/movie.m3u8";
    ZVDBUtil_vodDownload::saveVodDownloadItem(*store, item);
    ZVDBUtil_vodDownload::saveVodDownloadItem(*store, hls);
    auto list = ZVDBUtil_vodDownload::queryVodDownloadItemList(*store);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->movieTempPath, temp + "/AB12.mp4");
    EXPECT_EQ(list[0]->movieLocalPath, download + "/AB12.mp4");
    EXPECT_EQ(list[1]->movieTempPath, kHLSDownloadMark);
    EXPECT_EQ(list[1]->movieLocalPath, "http://127.0.0.1:54345/hls/movie.m3u8");
}

TEST_F(DownloadTable, FailedStatementsReportFalseAndLogTheirStatementNumber) {
    ZVDBUtil_vodDownload::saveVodDownloadItem(*store, mp4Item("a"));
    // Dropped through the same store, so the connection stays usable and it is the statements
    // themselves that fail.
    store->withDb([](db::Database& d) { return d.execute("drop table 'table_vod_download'"); });

    // The field line is the number expected in the statement's log text; it ties a logged failure
    // to the call that caused it.
    struct Case {
        const char* name;
        std::function<bool()> run;
        int line;
    } cases[] = {
        {"insert", [&] { return ZVDBUtil_vodDownload::saveVodDownloadItem(*store, mp4Item("b")); }, 53},
        {"delete", [&] { return ZVDBUtil_vodDownload::deleteVodDownloadItem(*store, "a"); }, 66},
        {"size",
         [&] {
             // This update returns nothing, so the lambda answers false itself and only the log
             // line proves the failure.
             ZVDBUtil_vodDownload::updateVodDataLength(*store, 1, "a");
             return false;
         },
         121},
        {"progress", [&] { return ZVDBUtil_vodDownload::updateVodDownloadProgress(*store, 1, "a"); }, 133},
        {"status", [&] { return ZVDBUtil_vodDownload::updateVodDownloadStatus(*store, 1, "a"); }, 147},
    };
    for (const auto& c : cases) {
        {
            // Locked in a scope of its own: the sink takes the same mutex while run() logs, and
            // holding it across that call would deadlock.
            std::lock_guard<std::mutex> guard(logMutex);
            logs.clear();
        }
        EXPECT_FALSE(c.run()) << c.name;
        std::lock_guard<std::mutex> guard(logMutex);
        bool found = false;
        // Finding the text at position 0 makes this a prefix test, so the error code behind it may
        // be any.
        for (const auto& l : logs)
            found |= l.rfind("Before Line " + std::to_string(c.line) + ", Error Code = ", 0) == 0;
        EXPECT_TRUE(found) << c.name;
    }
    // Reading a missing table gives an empty list, not an exception.
    EXPECT_TRUE(ZVDBUtil_vodDownload::queryVodDownloadItemList(*store).empty());
}

}  // namespace
