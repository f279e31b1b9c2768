#pragma once
// Statement helpers shared by the table extensions (private to store/).
// Each logs a failed statement with the caller's line, as every table
// operation must, and carries on.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/Text.h"
#include "store/ZVDBUtil.h"

namespace zvdb {

struct StoredStamps {
    std::string server;
    std::string local;
};

// The save rule of the favourite, history and reminder tables: a record
// without a row is inserted; a change made here and not yet confirmed replaces
// the row; any other record replaces it only when one of its stamps is later,
// and a later deletion only removes it.
template <class Insert, class Remove>
void mergeRecord(const std::optional<StoredStamps>& row, bool unconfirmedLocalChange, const std::string& server,
                 const std::string& local, bool deleted, Insert insert, Remove remove) {
    if (!row) {
        insert();
    } else if (unconfirmedLocalChange) {
        remove();
        insert();
    } else if (ZVDBUtil::isLaterStamp(server, row->server) || ZVDBUtil::isLaterStamp(local, row->local)) {
        remove();
        if (!deleted) insert();
    }
}

// Runs one statement; false (and the two log lines) when it failed.
inline bool run(db::Database& d, std::string_view sql, const std::vector<db::Param>& params,
                int line = __builtin_LINE()) {
    d.execute(sql, params);
    return !ZVDBUtil::logErrorIfAny(d, line);
}

// A statement of a batch: prepared for its first row and run again, with new
// values, for each further one. Each run logs a failure with the caller's line.
class Reused {
public:
    Reused(db::Database& d, std::string_view sql) : d_(d), sql_(sql) {}

    // Runs the statement to its end; false (and the two log lines) when it failed.
    bool run(const std::vector<db::Param>& params, int line = __builtin_LINE()) {
        bool ok = start(params, line);
        if (ok) {
            while (st_.step()) {
            }
            ok = !ZVDBUtil::logErrorIfAny(d_, line);
        }
        st_.reset();
        return ok;
    }

    // As lookUpStamps(); a failed look-up clears `ok`.
    std::optional<StoredStamps> stamps(const std::vector<db::Param>& params, bool& ok, int line = __builtin_LINE()) {
        std::optional<StoredStamps> found;
        if (start(params, line)) {
            bool hasRow = st_.step();
            if (ZVDBUtil::logErrorIfAny(d_, line)) {
                ok = false;
            } else if (hasRow) {
                found = StoredStamps{st_.text("serverModifyTime").value_or(""), st_.text("localModifyTime").value_or("")};
            }
        } else {
            ok = false;
        }
        st_.reset();
        return found;
    }

private:
    bool start(const std::vector<db::Param>& params, int line) {
        // A statement that could not be prepared is tried again, so each run
        // reports the connection's own error.
        if (!st_.valid()) st_ = d_.prepare(sql_);
        if (!st_.valid() || !(st_.clearBindings(), st_.bindAll(params))) {
            ZVDBUtil::logErrorIfAny(d_, line);
            return false;
        }
        return true;
    }

    db::Database& d_;
    std::string_view sql_;
    db::Statement st_;
};

// Runs a batch as one transaction; when `body` reports a failed statement
// (already logged) or the commit fails, the whole batch is rolled back.
// Inside a transaction the caller holds, the batch is a savepoint of it, so
// only the batch is undone. True when the batch was kept.
template <class Body>
bool inOneTransaction(db::Database& d, Body&& body, int line = __builtin_LINE()) {
    const bool nested = d.inTransaction();
    if (!run(d, nested ? "savepoint zv_batch" : "begin", {}, line)) return false;
    bool ok = std::forward<Body>(body)();
    if (ok) ok = run(d, nested ? "release zv_batch" : "commit", {}, line);
    if (!ok) {
        if (nested) {
            d.execute("rollback to zv_batch");
            d.execute("release zv_batch");
        } else if (d.inTransaction()) {
            d.rollback();
        }
    }
    return ok;
}

// Saves a list with `save(statements, record, owner)` (false when a statement
// failed) in one transaction, each statement prepared once and the owner read
// once; the first failure undoes the whole list. True when the list was kept.
template <class Statements, class Record, class Save>
bool saveAll(ZVDBUtil& self, const std::vector<std::shared_ptr<Record>>& list, Save&& save,
             int line = __builtin_LINE()) {
    bool any = false;
    for (const auto& record : list) any = any || record != nullptr;
    if (!any) return true;
    const std::string owner = ZVDBUtil::currentOwner();
    return self.withDb([&](db::Database& d) {
        return inOneTransaction(
            d,
            [&] {
                Statements statements(d);
                for (const auto& record : list) {
                    if (record && !save(statements, *record, owner)) return false;
                }
                return true;
            },
            line);
    });
}

// Every row of a query turned into a record; empty when the query fails.
template <class Record>
std::vector<std::shared_ptr<Record>> queryList(db::Database& d, std::string_view sql,
                                               const std::vector<db::Param>& params,
                                               const std::function<void(const db::Statement&, Record&)>& fill) {
    std::vector<std::shared_ptr<Record>> list;
    auto st = d.prepare(sql);
    if (!st.valid() || !st.bindAll(params)) return list;
    while (st.step()) {
        auto record = std::make_shared<Record>();
        fill(st, *record);
        list.push_back(std::move(record));
    }
    return list;
}

// An integer kept as decimal text, read the platform's way (leading number, 0
// for NULL or no digits).
inline long long integerColumn(const db::Statement& st, std::string_view column) {
    return core::text::integerValue(st.text(column).value_or(""));
}

}  // namespace zvdb
