// The local store's bulk paths beside raw SQLite doing the same work: for
// each favourite a look-up of its key, then the insert, all in one
// transaction, through a second connection to the same file, table and index
// (what a hand-written loop can do at best). Ours saves the same rows through
// the merge rules as one list, and as a synchronisation hands them over: in
// pages of 100, one transaction for the kind and a savepoint per page. A full
// cloud synchronisation of 1,000 records of every kind against the fake
// portal closes the program.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Json.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "shell/ZVPreferenceUtil.h"
#include "shell/ZVSystemUtil.h"
#include "store/ZVCloudUtil.h"
#include "store/ZVDBUtil+LiveCollect.h"
#include "store/ZVDBUtil+LiveRemind.h"
#include "store/ZVDBUtil+VodFavorite.h"
#include "store/ZVDBUtil+VodHistory.h"
#include "store/ZVDBUtil.h"
#include "testing/PortalTestEnvironment.h"

namespace {

constexpr long long kStampBase = 1767225000000;  // milliseconds
constexpr size_t kPage = 100;

std::string stamp(long long offsetSeconds) { return std::to_string(kStampBase + offsetSeconds * 1000); }

// One client with a fresh home, database and fake portal for the whole program.
struct Store {
    zvtest::PortalTestEnvironment env;
    std::shared_ptr<ZVDBUtil> db;
    Store() {
        // The synchronisation lists every record it reads on the console.
        core::log::setSink(std::function<void(std::string_view)>([](std::string_view) {}));
        ZVSystemUtil::resetForTests();
        ZVDBUtil::resetSharedSingleton();
        ZVCloudUtil::resetSharedSingleton();
        db = ZVDBUtil::sharedSingleton();
        env.portal().setRecording(false);
    }
    void clear(const char* table) {
        db->withDb([&](db::Database& d) { d.execute(std::string("delete from '") + table + "'"); });
    }
    long long count(const char* table) {
        return db->withDb([&](db::Database& d) {
            return d.queryInteger(std::string("select count(*) from '") + table + "'").value_or(-1);
        });
    }
};

Store& store() {
    static Store s;
    return s;
}

// Portal records as the sync hands them to the save rules: confirmed, each
// newer than the last.
std::vector<ZVVodFavoriteInfoPtr> favorites(size_t n) {
    std::vector<ZVVodFavoriteInfoPtr> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        auto f = std::make_shared<ZVVodFavoriteInfo>();
        f->programID = "prog" + std::to_string(100000 + i);
        f->programName = "节目 " + std::to_string(i) + " 'quoted'";
        f->actors = "演员甲, 演员乙";
        f->rank = 7.5 + static_cast<double>(i % 20) / 10.0;
        f->director = "导演";
        f->year = "2025";
        f->imageUrl = "http://127.0.0.1/img/" + std::to_string(i) + ".jpg";
        f->localModifyTime = stamp(static_cast<long long>(i));
        f->serverModifyTime = stamp(600 + static_cast<long long>(i));
        f->totalEpisode = 12;
        out.push_back(std::move(f));
    }
    return out;
}

std::vector<std::vector<ZVVodFavoriteInfoPtr>> inPages(const std::vector<ZVVodFavoriteInfoPtr>& all) {
    std::vector<std::vector<ZVVodFavoriteInfoPtr>> pages;
    for (size_t from = 0; from < all.size(); from += kPage)
        pages.emplace_back(all.begin() + static_cast<std::ptrdiff_t>(from),
                           all.begin() + static_cast<std::ptrdiff_t>(std::min(all.size(), from + kPage)));
    return pages;
}

// The peer: the look-up, then the insert, with the same values, prepared once,
// text bound in place, one transaction, on its own connection to the file.
class RawPeer {
public:
    RawPeer() {
        const std::string path = store().db->withDb([](db::Database& d) { return d.path(); });
        ok_ = sqlite3_open_v2(path.c_str(), &raw_, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(raw_,
                                 "select serverModifyTime, localModifyTime from 'table_vod_favorite' where "
                                 "programID = ? and owner = ?",
                                 -1, &lookUp_, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(raw_,
                                 "insert into 'table_vod_favorite' (ProgramID, ProgramName, actors, rank, director, "
                                 "year, imageUrl, localModifyTime, serverModifyTime, status, totalEpisode, owner) "
                                 "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                                 -1, &insert_, nullptr) == SQLITE_OK;
    }
    ~RawPeer() {
        sqlite3_finalize(lookUp_);
        sqlite3_finalize(insert_);
        sqlite3_close_v2(raw_);
    }
    bool ok() const { return ok_; }

    void save(const std::vector<ZVVodFavoriteInfoPtr>& rows, const std::string& owner) {
        auto text = [](sqlite3_stmt* st, int i, std::string_view v) {
            sqlite3_bind_text(st, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
        };
        auto seconds = [](const std::string& ms) { return std::string_view(ms).substr(0, ms.size() - 3); };
        sqlite3_exec(raw_, "begin", nullptr, nullptr, nullptr);
        for (const auto& f : rows) {
            text(lookUp_, 1, *f->programID);
            text(lookUp_, 2, owner);
            const bool found = sqlite3_step(lookUp_) == SQLITE_ROW;
            sqlite3_reset(lookUp_);
            if (found) continue;
            text(insert_, 1, *f->programID);
            text(insert_, 2, *f->programName);
            text(insert_, 3, *f->actors);
            sqlite3_bind_double(insert_, 4, f->rank);
            text(insert_, 5, *f->director);
            text(insert_, 6, *f->year);
            text(insert_, 7, *f->imageUrl);
            text(insert_, 8, seconds(*f->localModifyTime));
            text(insert_, 9, seconds(*f->serverModifyTime));
            sqlite3_bind_int64(insert_, 10, f->status);
            sqlite3_bind_int64(insert_, 11, f->totalEpisode);
            text(insert_, 12, owner);
            sqlite3_step(insert_);
            sqlite3_reset(insert_);
        }
        sqlite3_exec(raw_, "commit", nullptr, nullptr, nullptr);
    }

private:
    sqlite3* raw_ = nullptr;
    sqlite3_stmt* lookUp_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    bool ok_ = false;
};

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Wall time of `work`; its CPU time on this thread is added to `cpu`.
double secondsOf(const std::function<void()>& work, double& cpu) {
    const double cpuStart = threadCpuSeconds();
    auto start = std::chrono::steady_clock::now();
    work();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu += threadCpuSeconds() - cpuStart;
    return wall;
}

// Each iteration empties the table and saves the rows with the peer, then
// empties it again and saves them our way (every other iteration ours
// first); the time shown is ours. The
// counters give both sides' mean and the median of the iterations' ratios
// (x): a disk sync that stalls one side now and then, or a machine that gets
// busier during the run, does not move it. x_cpu is the ratio of the two
// sides' processor time, which waits on the disk leave out.
void timePair(benchmark::State& state, size_t rows, const std::function<void()>& peer,
              const std::function<void()>& ours) {
    Store& s = store();
    double peerTotal = 0, oursTotal = 0, peerCpu = 0, oursCpu = 0;
    std::vector<double> ratios;
    bool complete = true;
    bool oursFirst = false;
    for (auto _ : state) {
        double theirs = 0, mine = 0;
        auto runPeer = [&] {
            s.clear(ZVDBUtil::kTableVodFavorite);
            theirs = secondsOf(peer, peerCpu);
            complete = complete && s.count(ZVDBUtil::kTableVodFavorite) == static_cast<long long>(rows);
        };
        auto runOurs = [&] {
            s.clear(ZVDBUtil::kTableVodFavorite);
            mine = secondsOf(ours, oursCpu);
            complete = complete && s.count(ZVDBUtil::kTableVodFavorite) == static_cast<long long>(rows);
        };
        // The two sides take turns at going first.
        if (oursFirst) runOurs();
        runPeer();
        if (!oursFirst) runOurs();
        oursFirst = !oursFirst;
        peerTotal += theirs;
        oursTotal += mine;
        state.SetIterationTime(mine);
        if (theirs > 0) ratios.push_back(mine / theirs);
    }
    if (!complete) state.SkipWithError("rows missing");
    const double n = static_cast<double>(state.iterations());
    state.counters["peer_ms"] = 1000 * peerTotal / n;
    state.counters["ours_ms"] = 1000 * oursTotal / n;
    std::sort(ratios.begin(), ratios.end());
    state.counters["x"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];
    state.counters["x_cpu"] = peerCpu > 0 ? oursCpu / peerCpu : 0;
}

// The rows through the merge rules as one list.
void BM_OneListBesideRaw(benchmark::State& state) {
    const auto rows = favorites(static_cast<size_t>(state.range(0)));
    const std::string owner = ZVDBUtil::currentOwner();
    RawPeer raw;
    if (!raw.ok()) return state.SkipWithError("no raw connection");
    timePair(
        state, rows.size(), [&] { raw.save(rows, owner); },
        [&] { ZVDBUtil_VodFavorite::saveVodFavoriteInfoList(*store().db, rows); });
}

// The rows as a synchronisation saves them: pages of 100, one transaction for
// the kind, each page a savepoint of it.
void BM_SyncPagesBesideRaw(benchmark::State& state) {
    const auto rows = favorites(static_cast<size_t>(state.range(0)));
    const auto pages = inPages(rows);
    const std::string owner = ZVDBUtil::currentOwner();
    RawPeer raw;
    if (!raw.ok()) return state.SkipWithError("no raw connection");
    timePair(
        state, rows.size(), [&] { raw.save(rows, owner); },
        [&] { ZVDBUtil_VodFavorite::saveVodFavoriteInfoPages(*store().db, pages); });
}

// What one transaction per kind buys: each page saved as a list of its own,
// so each commits (and syncs the disk) on its own.
void BM_PagesEachItsOwnTransactionBesideRaw(benchmark::State& state) {
    const auto rows = favorites(static_cast<size_t>(state.range(0)));
    const auto pages = inPages(rows);
    const std::string owner = ZVDBUtil::currentOwner();
    RawPeer raw;
    if (!raw.ok()) return state.SkipWithError("no raw connection");
    timePair(
        state, rows.size(), [&] { raw.save(rows, owner); },
        [&] {
            for (const auto& page : pages) ZVDBUtil_VodFavorite::saveVodFavoriteInfoList(*store().db, page);
        });
}

// ---- full synchronisation ------------------------------------------------------

constexpr int kSyncRecords = 1000;

core::Json imageList(int i) {
    return core::Json::array({{{"1", "http://127.0.0.1/img/" + std::to_string(i) + "_s.jpg"}},
                              {{"2", "http://127.0.0.1/img/" + std::to_string(i) + "_l.jpg"}}});
}

// The portal's changed records of each kind, oldest first, as the cloud sends them.
struct CloudData {
    core::Json favorites = core::Json::array(), history = core::Json::array(), reminders = core::Json::array(),
               channels = core::Json::array();
    CloudData() {
        for (int i = 0; i < kSyncRecords; ++i) {
            std::string id = std::to_string(100000 + i);
            favorites.push_back({{"programId", "prog" + id},
                                 {"programName", "节目 " + id},
                                 {"randk", "8.5"},
                                 {"actors", "演员甲"},
                                 {"director", "导演"},
                                 {"year", "2025"},
                                 {"imageUrl", imageList(i)},
                                 {"localModifyTime", stamp(i)},
                                 {"serverModifyTime", stamp(600 + i)},
                                 {"status", "0"}});
            history.push_back({{"programId", "prog" + id},
                               {"programName", "节目 " + id},
                               {"episodeId", "ep" + std::to_string(i % 30)},
                               {"titleName", "第1集"},
                               {"imageUrl", imageList(i)},
                               {"lastPosition", std::to_string(95000 + i)},
                               {"localModifyTime", stamp(i)},
                               {"serverModifyTime", stamp(600 + i)},
                               {"status", "0"}});
            reminders.push_back({{"channelId", "ch" + std::to_string(i % 200)},
                                 {"channelName", "频道"},
                                 {"programId", "epg" + id},
                                 {"programName", "节目 " + id},
                                 {"imageUrl", imageList(i)},
                                 {"remindTime", stamp(7200 + i * 60)},
                                 {"localModifyTime", stamp(i)},
                                 {"serverModifyTime", stamp(600 + i)},
                                 {"status", "0"}});
            channels.push_back({{"channelId", "ch" + id},
                                {"channelName", "频道 " + id},
                                {"imageUrl", imageList(i)},
                                {"localModifyTime", stamp(i)},
                                {"serverModifyTime", stamp(600 + i)},
                                {"status", "0"}});
        }
    }
};

// Answers each query page with its slice of the records.
void servePages(zvtest::FakePortal& portal, const std::string& method, const char* key, const core::Json& all) {
    portal.handle(method, [key, &all](const zvtest::RecordedRequest& r) {
        core::Json params = r.parameters().value_or(core::Json::object());
        auto number = [&](const char* name) {
            const core::Json* v = params.contains(name) ? &params[name] : nullptr;
            if (!v) return 0L;
            if (v->is_string()) return std::stol(v->get<std::string>());
            return v->is_number() ? v->get<long>() : 0L;
        };
        long start = std::clamp(number("start"), 0L, static_cast<long>(all.size()));
        long end = std::clamp(number("end"), start, static_cast<long>(all.size()));
        core::Json page = core::Json::array();
        for (long i = start; i < end; ++i) page.push_back(all[static_cast<size_t>(i)]);
        return zvtest::Answer::ok({{key, std::move(page)}});
    });
}

struct Sync {
    CloudData data;
    Sync() {
        Store& s = store();
        auto& portal = s.env.portal();
        servePages(portal, "queryVodFavorite", "vod", data.favorites);
        servePages(portal, "queryHistory", "historys", data.history);
        servePages(portal, "queryRemind", "reminds", data.reminders);
        servePages(portal, "queryLiveFavorite", "Live", data.channels);
        s.env.logIn("bench", "token-bench");
        ZVPreferenceUtil::setGlobalBoolKey(zvpref::kAutoCloudOn, true);
    }
    void clearTables() {
        for (const char* t : {ZVDBUtil::kTableVodFavorite, ZVDBUtil::kTableVodHistory, ZVDBUtil::kTableLiveRemind,
                              ZVDBUtil::kTableLiveCollect})
            store().clear(t);
    }
    bool complete() {
        Store& s = store();
        return s.count(ZVDBUtil::kTableVodFavorite) == kSyncRecords &&
               s.count(ZVDBUtil::kTableVodHistory) == kSyncRecords &&
               s.count(ZVDBUtil::kTableLiveRemind) == kSyncRecords &&
               s.count(ZVDBUtil::kTableLiveCollect) == kSyncRecords;
    }
};

Sync& sync() {
    static Sync s;
    return s;
}

// Query every kind page by page, save through the rules, push nothing back.
void BM_FullSync1000PerKind(benchmark::State& state) {
    Sync& y = sync();
    bool allSaved = true;
    for (auto _ : state) {
        state.PauseTiming();
        y.clearTables();
        state.ResumeTiming();
        ZVCloudUtil::sharedSingleton().syncCloudData();
        bool ended =
            core::RunLoop::main().runUntil([] { return !ZVCloudUtil::sharedSingleton().isSyncRunning(); }, 300);
        state.PauseTiming();
        if (!ended) {
            state.SkipWithError("the synchronisation did not end");
            break;
        }
        allSaved = allSaved && y.complete();
        state.ResumeTiming();
    }
    if (!allSaved) state.SkipWithError("not every record was saved");
    state.counters["records/s"] =
        benchmark::Counter(4.0 * kSyncRecords * state.iterations(), benchmark::Counter::kIsRate);
}

// The query half alone (40 pages over loopback and their conversion), to tell
// the portal's share of a synchronisation from the saves'.
void BM_SyncQueriesOnly1000PerKind(benchmark::State& state) {
    sync();
    ZVCloudUtil& cloud = ZVCloudUtil::sharedSingleton();
    for (auto _ : state) {
        size_t n = 0;
        n += cloud.getVodFavoriteInfoList("0").value_or(std::vector<ZVVodFavoriteInfoPtr>{}).size();
        n += cloud.getVodHistoryInfoList("0").value_or(std::vector<ZVVodHistoryInfoPtr>{}).size();
        n += cloud.getLiveRemindInfoList("0").value_or(std::vector<ZVLiveRemindInfoPtr>{}).size();
        n += cloud.getLiveCollectInfoList("0").value_or(std::vector<ZVLiveCollectInfoPtr>{}).size();
        if (n != 4 * kSyncRecords) state.SkipWithError("records missing");
    }
    state.counters["records/s"] =
        benchmark::Counter(4.0 * kSyncRecords * state.iterations(), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_OneListBesideRaw)->Arg(1000)->Iterations(41)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneListBesideRaw)->Arg(10000)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneListBesideRaw)->Arg(100000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SyncPagesBesideRaw)->Arg(1000)->Iterations(41)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SyncPagesBesideRaw)->Arg(10000)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SyncPagesBesideRaw)->Arg(100000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PagesEachItsOwnTransactionBesideRaw)
    ->Arg(10000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_FullSync1000PerKind)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_SyncQueriesOnly1000PerKind)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
