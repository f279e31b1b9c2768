#pragma once
// The one owner of the local database "pexora.db" in the Documents folder.
//
// All access to the connection is serialised by one lock, because the main
// queue and the download subsystem's background threads share it. Table
// operations (ZVDBUtil_VodFavorite and the other extensions) run their whole
// read-decide-write sequence under that lock, so two saves of one record never
// interleave. Code outside this folder reaches the connection through
// withDb(), which holds the lock for the length of the call.
//
// The table operations take the instance explicitly:
//     if (auto store = ZVDBUtil::sharedSingleton())
//         ZVDBUtil_VodFavorite::saveVodFavoriteInfo(*store, info);
// With no instance (the file could not be opened) there is nothing to call,
// which is the "does nothing, lists nothing" of a missing database.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/db/Database.h"

class ZVDBUtil {
public:
    // Table names, fixed by the file format.
    static constexpr const char* kTableVodFavorite = "table_vod_favorite";
    static constexpr const char* kTableVodHistory = "table_vod_history";
    static constexpr const char* kTableLiveRemind = "table_live_remind";
    static constexpr const char* kTableVodDownload = "table_vod_download";
    static constexpr const char* kTableBootAd = "table_boot_ad";
    static constexpr const char* kTableLiveCollect = "TableLiveCollect";
    static constexpr const char* kFileName = "pexora.db";
    static constexpr const char* kFreeUser = "freeuser";

    // The one instance, created on first use; nullptr while the file cannot
    // be opened (the next call tries again).
    static std::shared_ptr<ZVDBUtil> sharedSingleton();
    // Forgets the instance so the next sharedSingleton() opens the database
    // of the current home afresh. For tests.
    static void resetSharedSingleton();

    // Opens "<Documents>/pexora.db" and creates the missing tables; nullptr
    // when the file cannot be opened.
    static std::shared_ptr<ZVDBUtil> init();

    // The connection. Using it directly bypasses the lock: prefer withDb().
    std::shared_ptr<db::Database> db() const;
    void setDb(std::shared_ptr<db::Database> connection);

    // Runs fn(db::Database&) while holding the connection's lock and returns
    // its result. Calls nest on one thread.
    template <class Fn>
    auto withDb(Fn&& fn) -> std::invoke_result_t<Fn, db::Database&> {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        return std::forward<Fn>(fn)(*db_);
    }

    bool isTableExist(const std::string& tableName);
    bool createTableVodFavorite();
    bool createTableVodHistory();
    bool createTableLiveRemind();
    bool createTableVodDownload();
    bool createtableBootAd();
    bool createTableLiveCollect();

    // The newest stored server stamp (+"000") of the logged-in user's rows of
    // one kind: 0 favourites, 1 history, 2 reminders, 4 favourite channels.
    // nullopt for other kinds, with nobody logged in, or when the user has no row.
    std::optional<std::string> queryLastQueryTime(long long kind);
    // Gives the free user's favourites, history and reminders to the
    // logged-in user (favourite channels stay).
    void mergeDefaultRecord();

    // ---- conventions shared by the table operations ----------------------

    // The logged-in user: the global preference "user_current" when it is a
    // non-empty text.
    static std::optional<std::string> loggedInUser();
    // Whose rows an operation reads and writes: the logged-in user, else "freeuser".
    static std::string currentOwner();
    // A stamp in milliseconds as stored (seconds): a text longer than
    // `cutAbove` characters loses its last three, anything else is "0".
    static std::string storedStamp(const std::optional<std::string>& stamp, size_t cutAbove = 3);
    // A stored stamp as records carry it: "000" appended, NULL stays absent.
    static std::optional<std::string> readStamp(const std::optional<std::string>& stored);
    // Whether stored stamp `a` is later than `b`. Stamps are kept as text, but
    // comparing them as text misorders numbers of different lengths
    // ("999999999" > "1000000000"); digit strings compare as numbers, anything
    // else as text. "" (NULL) is earlier than every real stamp.
    static bool isLaterStamp(const std::string& a, const std::string& b);
    // A rating as it is stored: the number its numeral with six decimals
    // reads as; nullopt (SQL NULL) for NaN and infinities.
    static std::optional<double> storedRating(double rank);
    // The two console lines of a failed statement, when the connection holds
    // an error. True when it did. `line` is the caller's, for "Before Line".
    static bool logErrorIfAny(const db::Database& connection, int line = __builtin_LINE());

    ZVDBUtil() = default;
    ZVDBUtil(const ZVDBUtil&) = delete;
    ZVDBUtil& operator=(const ZVDBUtil&) = delete;

private:
    bool createTable(const char* name, std::string_view createSql);

    mutable std::recursive_mutex mutex_;
    // Never null: an instance that failed to open still has a (closed)
    // connection, on which every statement fails and is logged.
    std::shared_ptr<db::Database> db_ = std::make_shared<db::Database>();
};
