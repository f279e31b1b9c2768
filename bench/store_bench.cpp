// The local store's bulk paths: 10,000 favourites and history rows saved
// through the merge rules in sync-sized batches, beside the same rows inserted
// raw in one transaction (what SQLite can do at best), and a full cloud
// synchronisation of 1,000 records of every kind against the fake portal.
//
// The "InOneTransaction" and "WithKeyIndex" variants wrap the unchanged save
// rules from the outside: they show what a transaction per batch and an index
// on the look-up key would buy, without changing the store.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/Json.h"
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

constexpr int kRows = 10000;
constexpr long long kStampBase = 1767225000000;  // milliseconds

std::string stamp(long long offsetSeconds) { return std::to_string(kStampBase + offsetSeconds * 1000); }

// One client with a fresh home, database and fake portal for the whole program.
struct Store {
    zvtest::PortalTestEnvironment env;
    std::shared_ptr<ZVDBUtil> db;
    Store() {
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
std::vector<ZVVodFavoriteInfoPtr> favorites(int n) {
    std::vector<ZVVodFavoriteInfoPtr> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        auto f = std::make_shared<ZVVodFavoriteInfo>();
        f->programID = "prog" + std::to_string(100000 + i);
        f->programName = "节目 " + std::to_string(i) + " 'quoted'";
        f->actors = "演员甲, 演员乙";
        f->rank = 7.5 + (i % 20) / 10.0;
        f->director = "导演";
        f->year = "2025";
        f->imageUrl = "http://127.0.0.1/img/" + std::to_string(i) + ".jpg";
        f->localModifyTime = stamp(i);
        f->serverModifyTime = stamp(600 + i);
        f->totalEpisode = 12;
        out.push_back(std::move(f));
    }
    return out;
}

std::vector<ZVVodHistoryInfoPtr> histories(int n) {
    std::vector<ZVVodHistoryInfoPtr> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        auto h = std::make_shared<ZVVodHistoryInfo>();
        h->programID = "prog" + std::to_string(100000 + i);
        h->programName = "节目 " + std::to_string(i);
        h->episodeID = "ep" + std::to_string(i % 30);
        h->titleName = "第" + std::to_string(i % 30 + 1) + "集";
        h->imageUrl = "http://127.0.0.1/img/" + std::to_string(i) + ".jpg";
        h->lastPosition = 60 + i % 3000;
        h->localModifyTime = stamp(i);
        h->serverModifyTime = stamp(600 + i);
        out.push_back(std::move(h));
    }
    return out;
}

enum class Wrap { None, Transaction, TransactionAndIndex };

template <class Record>
void saveInBatches(ZVDBUtil& db, const std::vector<Record>& all, size_t batch, Wrap wrap,
                   void (*save)(ZVDBUtil&, const std::vector<Record>&)) {
    for (size_t from = 0; from < all.size(); from += batch) {
        std::vector<Record> slice(all.begin() + static_cast<std::ptrdiff_t>(from),
                                  all.begin() + static_cast<std::ptrdiff_t>(std::min(all.size(), from + batch)));
        if (wrap == Wrap::None) {
            save(db, slice);
        } else {
            db.withDb([&](db::Database& d) {
                d.beginTransaction();
                save(db, slice);
                d.commit();
            });
        }
    }
}

void withKeyIndex(const char* table, bool on) {
    store().db->withDb([&](db::Database& d) {
        d.execute(std::string("drop index if exists bench_key_index"));
        if (on) d.execute(std::string("create index bench_key_index on '") + table + "' (ProgramID, owner)");
    });
}

void BM_SaveFavoritesThroughRules(benchmark::State& state, Wrap wrap) {
    Store& s = store();
    const auto rows = favorites(kRows);
    withKeyIndex(ZVDBUtil::kTableVodFavorite, wrap == Wrap::TransactionAndIndex);
    for (auto _ : state) {
        state.PauseTiming();
        s.clear(ZVDBUtil::kTableVodFavorite);
        state.ResumeTiming();
        saveInBatches<ZVVodFavoriteInfoPtr>(*s.db, rows, static_cast<size_t>(state.range(0)), wrap,
                                            &ZVDBUtil_VodFavorite::saveVodFavoriteInfoList);
    }
    if (s.count(ZVDBUtil::kTableVodFavorite) != kRows) state.SkipWithError("rows missing");
    withKeyIndex(ZVDBUtil::kTableVodFavorite, false);
    state.counters["rows/s"] = benchmark::Counter(double(kRows) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_SaveHistoryThroughRules(benchmark::State& state, Wrap wrap) {
    Store& s = store();
    const auto rows = histories(kRows);
    withKeyIndex(ZVDBUtil::kTableVodHistory, wrap == Wrap::TransactionAndIndex);
    for (auto _ : state) {
        state.PauseTiming();
        s.clear(ZVDBUtil::kTableVodHistory);
        state.ResumeTiming();
        saveInBatches<ZVVodHistoryInfoPtr>(*s.db, rows, static_cast<size_t>(state.range(0)), wrap,
                                           &ZVDBUtil_VodHistory::saveVodHistoryInfoList);
    }
    if (s.count(ZVDBUtil::kTableVodHistory) != kRows) state.SkipWithError("rows missing");
    withKeyIndex(ZVDBUtil::kTableVodHistory, false);
    state.counters["rows/s"] = benchmark::Counter(double(kRows) * state.iterations(), benchmark::Counter::kIsRate);
}

// The limit: the same values, one prepared insert, one transaction.
void BM_RawInsertFavoritesOneTransaction(benchmark::State& state) {
    Store& s = store();
    const auto rows = favorites(kRows);
    const std::string owner = ZVDBUtil::currentOwner();
    for (auto _ : state) {
        state.PauseTiming();
        s.clear(ZVDBUtil::kTableVodFavorite);
        state.ResumeTiming();
        s.db->withDb([&](db::Database& d) {
            d.beginTransaction();
            auto st = d.prepare(
                "insert into 'table_vod_favorite' (ProgramID, ProgramName, actors, rank, director, year, imageUrl, "
                "localModifyTime, serverModifyTime, status, totalEpisode, owner) values (?, ?, ?, ?, ?, ?, ?, ?, ?, "
                "?, ?, ?)");
            for (const auto& f : rows) {
                st.reset();
                st.bindAll({f->programID, f->programName, f->actors, f->rank, f->director, f->year, f->imageUrl,
                            ZVDBUtil::storedStamp(f->localModifyTime), ZVDBUtil::storedStamp(f->serverModifyTime),
                            f->status, f->totalEpisode, owner});
                st.step();
            }
            d.commit();
        });
    }
    if (s.count(ZVDBUtil::kTableVodFavorite) != kRows) state.SkipWithError("rows missing");
    state.counters["rows/s"] = benchmark::Counter(double(kRows) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_RawInsertHistoryOneTransaction(benchmark::State& state) {
    Store& s = store();
    const auto rows = histories(kRows);
    const std::string owner = ZVDBUtil::currentOwner();
    for (auto _ : state) {
        state.PauseTiming();
        s.clear(ZVDBUtil::kTableVodHistory);
        state.ResumeTiming();
        s.db->withDb([&](db::Database& d) {
            d.beginTransaction();
            auto st = d.prepare(
                "insert into 'table_vod_history' (ProgramID, ProgramName, episodeID, titleName, imageUrl, "
                "lastPosition, localModifyTime, serverModifyTime, status, owner) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
            for (const auto& h : rows) {
                st.reset();
                st.bindAll({h->programID, h->programName, h->episodeID, h->titleName, h->imageUrl, h->lastPosition,
                            ZVDBUtil::storedStamp(h->localModifyTime), ZVDBUtil::storedStamp(h->serverModifyTime),
                            h->status, owner});
                st.step();
            }
            d.commit();
        });
    }
    if (s.count(ZVDBUtil::kTableVodHistory) != kRows) state.SkipWithError("rows missing");
    state.counters["rows/s"] = benchmark::Counter(double(kRows) * state.iterations(), benchmark::Counter::kIsRate);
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
            favorites.push_back({{"programId", "prog" + id}, {"programName", "节目 " + id}, {"randk", "8.5"},
                                 {"actors", "演员甲"}, {"director", "导演"}, {"year", "2025"},
                                 {"imageUrl", imageList(i)}, {"localModifyTime", stamp(i)},
                                 {"serverModifyTime", stamp(600 + i)}, {"status", "0"}});
            history.push_back({{"programId", "prog" + id}, {"programName", "节目 " + id},
                               {"episodeId", "ep" + std::to_string(i % 30)}, {"titleName", "第1集"},
                               {"imageUrl", imageList(i)}, {"lastPosition", std::to_string(95000 + i)},
                               {"localModifyTime", stamp(i)}, {"serverModifyTime", stamp(600 + i)}, {"status", "0"}});
            reminders.push_back({{"channelId", "ch" + std::to_string(i % 200)}, {"channelName", "频道"},
                                 {"programId", "epg" + id}, {"programName", "节目 " + id},
                                 {"imageUrl", imageList(i)}, {"remindTime", stamp(7200 + i * 60)},
                                 {"localModifyTime", stamp(i)}, {"serverModifyTime", stamp(600 + i)},
                                 {"status", "0"}});
            channels.push_back({{"channelId", "ch" + id}, {"channelName", "频道 " + id}, {"imageUrl", imageList(i)},
                                {"localModifyTime", stamp(i)}, {"serverModifyTime", stamp(600 + i)},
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
        bool ended = core::RunLoop::main().runUntil([] { return !ZVCloudUtil::sharedSingleton().isSyncRunning(); },
                                                    300);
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

// Batches of 100 are what one sync page hands the save rules.
BENCHMARK_CAPTURE(BM_SaveFavoritesThroughRules, asShipped, Wrap::None)
    ->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_SaveFavoritesThroughRules, InOneTransaction, Wrap::Transaction)
    ->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_SaveFavoritesThroughRules, InOneTransactionWithKeyIndex, Wrap::TransactionAndIndex)
    ->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_RawInsertFavoritesOneTransaction)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

BENCHMARK_CAPTURE(BM_SaveHistoryThroughRules, asShipped, Wrap::None)
    ->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_SaveHistoryThroughRules, InOneTransaction, Wrap::Transaction)
    ->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_SaveHistoryThroughRules, InOneTransactionWithKeyIndex, Wrap::TransactionAndIndex)
    ->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_RawInsertHistoryOneTransaction)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

BENCHMARK(BM_FullSync1000PerKind)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_SyncQueriesOnly1000PerKind)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
