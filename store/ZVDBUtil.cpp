/*
 * Opens the local database, brings its tables and indexes into being, and supplies the rules by
 * which the table operations name owners and convert stamps and ratings. sharedSingleton() creates
 * the instance through init(), which opens the file and then runs the creations inside one
 * withDb() call. Public operations take the lock themselves and call each other while holding it,
 * which works because the mutex is recursive. The static conversions touch no connection and can
 * be called without the lock.
 */
#include "store/ZVDBUtil.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "platform/core/FileLocations.h"
#include "platform/core/Log.h"
#include "platform/core/Preferences.h"
#include "platform/core/Text.h"

namespace {

// Guards gShared only; the connection has its own lock inside the instance.
std::mutex gSharedMutex;
std::shared_ptr<ZVDBUtil> gShared;

// The create statements are kept character for character as the files already
// in use hold them in sqlite_master.
constexpr std::string_view kCreateVodFavorite =
    "create table 'table_vod_favorite' (ProgramID text, ProgramName text, actors text, rank text, "
    "director text, year text, imageUrl text, localModifyTime text, serverModifyTime text, status text, "
    "totalEpisode text, owner text)";
constexpr std::string_view kCreateVodHistory =
    "create table 'table_vod_history' (ProgramID text, ProgramName text, episodeID text, titleName, "
    "imageUrl text, lastPosition text, localModifyTime text, serverModifyTime text, status text, owner text)";
constexpr std::string_view kCreateLiveRemind =
    "create table 'table_live_remind' (channelID text, channelName text, programID text, programName text, "
    "imageUrl text, localModifyTime text, serverModifyTime text, remindTime text, status text, owner text)";
constexpr std::string_view kCreateVodDownload =
    "create table 'table_vod_download' (programItemID text, programID text, titleName text, posterUrl text, "
    "currentDownloadUrl text, episodeID text, episodeName text, downloadStatus int, movieDataLength text, "
    "movieTempPath text, movieLocalPath text, downloadProgress text)";
constexpr std::string_view kCreateBootAd =
    "create table 'table_boot_ad' (adId text, version text, imageUrl text, type int, duration int, "
    "targetUrl text, startDate text, endDate text, description text, resolution text, localAdImageUrl text, "
    "locationid text)";
// Here the user's column is called userName, not owner, so statements shared in form with the
// other tables need that name changed.
constexpr std::string_view kCreateLiveCollect =
    "create table 'TableLiveCollect' (channelId text, channelName text, imageUrl text, localModifyTime text, "
    "serverModifyTime, status text, userName text)";

// These run at every opening, hence "if not exists". They are not unique indexes, so rows that
// already share a key cannot make the creation fail.
constexpr std::string_view kLookUpIndexes[] = {
    "create index if not exists 'index_vod_favorite_key' on 'table_vod_favorite' (ProgramID, owner)",
    "create index if not exists 'index_vod_history_key' on 'table_vod_history' (ProgramID, owner)",
    "create index if not exists 'index_live_remind_key' on 'table_live_remind' (channelID, programID, owner)",
    "create index if not exists 'index_vod_download_key' on 'table_vod_download' (programItemID)",
    "create index if not exists 'index_boot_ad_key' on 'table_boot_ad' (adId)",
    "create index if not exists 'index_live_collect_key' on 'TableLiveCollect' (channelId, userName)",
};

}  // namespace

std::shared_ptr<ZVDBUtil> ZVDBUtil::sharedSingleton() {
    std::lock_guard<std::mutex> guard(gSharedMutex);
    // init() runs with gSharedMutex held, so simultaneous first callers get one instance. That
    // mutex is not recursive: nothing reached from init() may call sharedSingleton(). A failed
    // init() leaves gShared empty, and the next call tries again.
    if (!gShared) gShared = init();
    return gShared;
}

void ZVDBUtil::resetSharedSingleton() {
    std::lock_guard<std::mutex> guard(gSharedMutex);
    // Drops only this reference; a caller still holding the pointer keeps the old instance and its
    // connection alive.
    gShared.reset();
}

std::shared_ptr<ZVDBUtil> ZVDBUtil::init() {
    auto self = std::make_shared<ZVDBUtil>();
    auto connection = std::make_shared<db::Database>();
    connection->open(core::files::join(core::files::documents(), kFileName));
    self->db_ = connection;
    if (logErrorIfAny(*connection)) return nullptr;

    struct Creation {
        const char* table;
        bool (ZVDBUtil::*create)();
    };
    // A new table needs an entry here as well as its create text. The member pointers require
    // every creation to have the same signature.
    static constexpr Creation kCreations[] = {
        {kTableVodFavorite, &ZVDBUtil::createTableVodFavorite}, {kTableVodHistory, &ZVDBUtil::createTableVodHistory},
        {kTableLiveRemind, &ZVDBUtil::createTableLiveRemind},   {kTableVodDownload, &ZVDBUtil::createTableVodDownload},
        {kTableBootAd, &ZVDBUtil::createtableBootAd},           {kTableLiveCollect, &ZVDBUtil::createTableLiveCollect},
    };
    // A fresh file gets its tables and indexes in one transaction: one wait
    // for the disk instead of one for each statement.
    self->withDb([&](db::Database& d) {
        // Without a transaction the statements still run, each committing by itself, so a failed
        // begin costs time but not the tables.
        const bool batched = d.beginTransaction();
        for (const auto& c : kCreations) {
            // A failure is logged and the loop goes on, so init() can return an instance that
            // lacks a table. shared_ptr has no ->* operator, hence get().
            if (!(self.get()->*c.create)()) core::log::infof("create %s failed", c.table);
        }
        // Every save and update looks its row up by these keys; without an index
        // each look-up reads the whole table. An index leaves the tables as they
        // are, so older files stay readable and gain it when first opened here.
        for (auto sql : kLookUpIndexes) {
            d.execute(sql);
            logErrorIfAny(d);
        }
        // The error is logged before the rollback, which could replace it as the connection's last
        // one. After the rollback none of this batch's tables or indexes remain, yet the instance
        // is still returned.
        if (batched && !d.commit()) {
            logErrorIfAny(d);
            d.rollback();
        }
    });
    return self;
}

std::shared_ptr<db::Database> ZVDBUtil::db() const {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    return db_;
}

void ZVDBUtil::setDb(std::shared_ptr<db::Database> connection) {
    // Every operation dereferences the connection; there is always one.
    if (!connection) return;
    // Waits until other threads have left withDb(). A thread already inside withDb() passes this
    // lock while its Database& still refers to the old connection, so the swap belongs outside
    // such calls.
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    db_ = std::move(connection);
}

bool ZVDBUtil::isTableExist(const std::string& tableName) {
    return withDb([&](db::Database& d) {
        auto st = d.prepare("select count(*) from sqlite_master where type = 'table' and name = ?");
        st.bindAll({tableName});
        bool hasRow = st.step();
        // Checked before the count is read. An error answers false, the same as a missing table,
        // so createTable() then goes on to try the create statement.
        if (logErrorIfAny(d)) return false;
        return hasRow && st.integer(0) == 1;
    });
}

bool ZVDBUtil::createTable(const char* name, std::string_view createSql) {
    return withDb([&](db::Database& d) {
        // Only the name is compared, not the columns: an edited create text reaches new files but
        // leaves tables in existing files as they are.
        if (isTableExist(name)) return true;
        d.execute(createSql);
        return !logErrorIfAny(d);
    });
}

bool ZVDBUtil::createTableVodFavorite() { return createTable(kTableVodFavorite, kCreateVodFavorite); }
bool ZVDBUtil::createTableVodHistory() { return createTable(kTableVodHistory, kCreateVodHistory); }
bool ZVDBUtil::createTableLiveRemind() { return createTable(kTableLiveRemind, kCreateLiveRemind); }
bool ZVDBUtil::createTableVodDownload() { return createTable(kTableVodDownload, kCreateVodDownload); }
bool ZVDBUtil::createtableBootAd() { return createTable(kTableBootAd, kCreateBootAd); }
bool ZVDBUtil::createTableLiveCollect() { return createTable(kTableLiveCollect, kCreateLiveCollect); }

// The cast makes max() numeric; as text "999999999" would beat "1000000000". Rows of any status
// count, so stamps "0" and "1700000000" give "1700000000000", and a user with only unconfirmed
// rows gets "0000".
std::optional<std::string> ZVDBUtil::queryLastQueryTime(long long kind) {
    std::string_view sql;
    switch (kind) {
    case 0:
        sql =
            "select max(cast(serverModifyTime as integer)) as lastQueryTime from 'table_vod_favorite' where owner = ?";
        break;
    case 1:
        sql = "select max(cast(serverModifyTime as integer)) as lastQueryTime from 'table_vod_history' where owner = ?";
        break;
    case 2:
        sql = "select max(cast(serverModifyTime as integer)) as lastQueryTime from 'table_live_remind' where owner = ?";
        break;
    case 4:
        sql =
            "select max(cast(serverModifyTime as integer)) as lastQueryTime from 'TableLiveCollect' where userName = ?";
        break;
    default: return std::nullopt;
    }
    // loggedInUser() rather than currentOwner(): the free user gets no query time, even with rows
    // stored.
    auto user = loggedInUser();
    if (!user) return std::nullopt;
    return withDb([&](db::Database& d) -> std::optional<std::string> {
        auto st = d.prepare(sql);
        st.bindAll({*user});
        bool hasRow = st.step();
        if (logErrorIfAny(d) || !hasRow) return std::nullopt;
        // max() over no rows still yields one row, holding NULL, which readStamp passes on as
        // nullopt.
        return readStamp(st.text("lastQueryTime"));
    });
}

void ZVDBUtil::mergeDefaultRecord() {
    auto user = loggedInUser();
    if (!user) return;
    // The literal must stay equal to kFreeUser. Only the owner changes: stamps and status are
    // kept, so a row with server stamp "0" then appears among the logged-in user's unconfirmed
    // ones. A failed update does not stop the next, and a repeated call finds no free user's rows
    // left to move.
    static constexpr std::string_view kMerges[] = {
        "update 'table_vod_favorite' set owner = ? where owner = 'freeuser'",
        "update 'table_vod_history' set owner = ? where owner = 'freeuser'",
        "update 'table_live_remind' set owner = ? where owner = 'freeuser'",
    };
    withDb([&](db::Database& d) {
        for (auto sql : kMerges) {
            d.execute(sql, {*user});
            logErrorIfAny(d);
        }
    });
}

std::optional<std::string> ZVDBUtil::loggedInUser() {
    // The shell's preference helper will own this read; until then it is the
    // global preference itself. Only a text counts, never a number or a list.
    auto value = core::Preferences::shared().valueForKey("user_current");
    if (!value || value->kind != core::PrefValue::Kind::Text || !value->value.is_string()) return std::nullopt;
    auto user = value->value.get<std::string>();
    if (user.empty()) return std::nullopt;
    return user;
}

std::string ZVDBUtil::currentOwner() { return loggedInUser().value_or(kFreeUser); }

std::string ZVDBUtil::storedStamp(const std::optional<std::string>& stamp, size_t cutAbove) {
    if (!stamp) return "0";
    // Stamps are digits in practice; their UTF-16 length is their byte length.
    const bool ascii =
        std::all_of(stamp->begin(), stamp->end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        // The second test matters when cutAbove is below 3: for "12" the subtraction size() - 3
        // would wrap round. With the default, "123" gives "0" and "1700000000123" gives
        // "1700000000".
        if (stamp->size() <= cutAbove || stamp->size() <= 3) return "0";
        return stamp->substr(0, stamp->size() - 3);
    }
    // Outside ASCII a character takes several bytes, and cutting three bytes could split one, so
    // length and cut are both counted in UTF-16 units.
    size_t length = core::text::utf16Length(*stamp);
    if (length <= cutAbove || length <= 3) return "0";
    return core::text::utf16Substr(*stamp, 0, length - 3);
}

std::optional<std::string> ZVDBUtil::readStamp(const std::optional<std::string>& stored) {
    if (!stored) return std::nullopt;
    // "0" becomes "0000", which storedStamp turns back into "0", so an unconfirmed record stays
    // unconfirmed when read and saved again.
    return *stored + "000";
}

bool ZVDBUtil::isLaterStamp(const std::string& a, const std::string& b) {
    auto digits = [](const std::string& t) {
        return !t.empty() && t.find_first_not_of("0123456789") == std::string::npos;
    };
    if (!digits(a) || !digits(b)) return a > b;
    // Leading zeros carry no value: "0" and "0000" both shrink to an empty view and compare as
    // equal. The views point into a and b, which outlive them.
    auto significant = [](const std::string& t) {
        size_t i = t.find_first_not_of('0');
        return i == std::string::npos ? std::string_view() : std::string_view(t).substr(i);
    };
    std::string_view x = significant(a), y = significant(b);
    // Without leading zeros the longer number is the larger, and at equal length text order is
    // number order. No conversion to an integer takes place, so a stamp of any length cannot
    // overflow.
    if (x.size() != y.size()) return x.size() > y.size();
    return x > y;
}

std::optional<double> ZVDBUtil::storedRating(double rank) {
    if (!std::isfinite(rank)) return std::nullopt;
    // rank = m * 2^e exactly, so rank * 10^6 = m * 15625 * 2^(e + 6) rounds to
    // an integer n in integer arithmetic; n / 10^6, both exact doubles while n
    // is below 2^53, is one correctly rounded division: the number the numeral
    // of n with six decimals reads as. This spares the numeral for every row
    // of a list; halves (where the numeral's rounding rule decides) and
    // values too large for the sum go the long way.
    const auto bits = std::bit_cast<uint64_t>(rank);
    const bool negative = bits >> 63;
    const int field = static_cast<int>((bits >> 52) & 0x7ff);
    const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    // Normal numbers have an implicit leading bit. With exponent field 0 (zero and subnormals)
    // that bit is absent and the exponent is that of field 1; 1075 is the bias 1023 plus the 52
    // fraction bits.
    const uint64_t m = field ? fraction | (uint64_t{1} << 52) : fraction;
    const int e = (field ? field : 1) - 1075;
    constexpr double kLimit = 9e9;  // 9e9 * 10^6 < 2^53
    if (std::fabs(rank) < kLimit) {
        // m is below 2^53 and 15625 below 2^14, so the product can reach 67 bits and needs the
        // wider type.
        const unsigned __int128 scaled = static_cast<unsigned __int128>(m) * 15625u;
        const int shift = e + 6;
        // n stays 0 when the right shift would be 127 or more: scaled is below 2^67, so the value
        // is far under half a unit, and shifting by the full width of the type would be undefined.
        uint64_t n = 0;
        bool half = false;
        if (shift >= 0) {
            n = static_cast<uint64_t>(scaled << shift);  // below 9e15: no bits lost
        } else if (-shift < 127) {
            const int s = -shift;
            const unsigned __int128 one = 1;
            // For 0.5, m is 2^52 and e is -53, so s is 47: the shift leaves 500000 with rest 0,
            // and the result is 500000 / 10^6. The bits shifted out are compared with half a unit
            // to round n.
            const unsigned __int128 rest = scaled & ((one << s) - 1), mid = one << (s - 1);
            n = static_cast<uint64_t>(scaled >> s) + (rest > mid ? 1 : 0);
            // 0.0078125 is such a case: times 10^6 it is exactly 7812.5, and to_chars below
            // decides which neighbour is taken.
            half = rest == mid;
        }
        if (!half) {
            const double whole = static_cast<double>(n);
            // Rounding worked on the magnitude; the sign returns here, so -0.0000001 gives
            // negative zero, as reading "-0.000000" does.
            return (negative ? -whole : whole) / 1e6;
        }
    }
    // The largest double has 309 digits before the point; with sign, point and six decimals that
    // fits.
    char numeral[400];
    auto written = std::to_chars(numeral, numeral + sizeof numeral, rank, std::chars_format::fixed, 6);
    double rounded = 0;
    if (written.ec != std::errc() || std::from_chars(numeral, written.ptr, rounded).ec != std::errc())
        return std::nullopt;
    return rounded;
}

bool ZVDBUtil::logErrorIfAny(const db::Database& connection, int line) {
    // Looks at the connection's last error, not at a particular statement, so callers ask right
    // after the work in question. The default for line is evaluated at the call, which makes the
    // logged number the caller's.
    if (connection.lastErrorCode() == 0) return false;
    core::log::infof("Before Line %d, Error Code = %d", line, connection.lastErrorCode());
    core::log::infof("Error Message = %s", connection.lastErrorMessage().c_str());
    return true;
}
