#pragma once
// Statement helpers shared by the table extensions (private to store/).
// Each logs a failed statement with the caller's line, as every table
// operation must, and carries on.
#include <algorithm>
#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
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
// Values may be borrowed (db::borrow): a run that binds every parameter
// replaces all the values of the run before, so a borrowed text is never read
// after its run; the bindings of a run that binds fewer (or fails to bind)
// are cleared after it.
class Reused {
public:
    Reused(db::Database& d, std::string_view sql) : d_(d), sql_(sql) {}

    // Runs the statement to its end; false (and the two log lines) when it failed.
    bool run(std::initializer_list<db::Param> params, int line = __builtin_LINE()) {
        bool ok = start(params, line);
        if (ok) {
            while (st_.step()) {
            }
            ok = !ZVDBUtil::logErrorIfAny(d_, line);
        }
        finish();
        return ok;
    }

    // The server and local stamps of the first row of a look-up that selects
    // them in that order; a failed look-up clears `ok`.
    std::optional<StoredStamps> stamps(std::initializer_list<db::Param> params, bool& ok, int line = __builtin_LINE()) {
        std::optional<StoredStamps> found;
        if (start(params, line)) {
            bool hasRow = st_.step();
            if (ZVDBUtil::logErrorIfAny(d_, line)) {
                ok = false;
            } else if (hasRow) {
                found = StoredStamps{st_.text(0).value_or(""), st_.text(1).value_or("")};
            }
        } else {
            ok = false;
        }
        finish();
        return found;
    }

private:
    bool start(std::initializer_list<db::Param> params, int line) {
        // A statement that could not be prepared is tried again, so each run
        // reports the connection's own error.
        if (!st_.valid()) {
            st_ = d_.prepare(sql_);
            parameters_ = st_.parameterCount();
        }
        bindsAll_ = static_cast<int>(params.size()) == parameters_;
        // Parameters this run leaves unbound are NULL, never the run before's.
        if (!bindsAll_ && kept_) st_.clearBindings();
        kept_ = false;
        if (!st_.valid() || !st_.bindAll(params)) {
            bindsAll_ = false;
            ZVDBUtil::logErrorIfAny(d_, line);
            finish();
            return false;
        }
        return true;
    }
    void finish() {
        st_.reset();
        kept_ = bindsAll_;
        if (!kept_) st_.clearBindings();
    }

    db::Database& d_;
    std::string_view sql_;
    db::Statement st_;
    int parameters_ = 0;
    bool bindsAll_ = false;
    // The last run's values are still bound (each of them replaced by the next full run).
    bool kept_ = false;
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

// Saves lists (the pages a synchronisation received) with
// `save(statements, record, owner)` (false when a statement failed) in one
// transaction, so the whole kind costs one commit; each list is undone alone
// at its first failure: a savepoint of the transaction, except while the
// transaction holds nothing else, when undoing the transaction undoes the
// list (and spares a savepoint that would copy every page the list touches).
// The statements are prepared once and the owner is read once. Gives, per
// list, whether it was kept (none is when the commit fails).
template <class Statements, class Pages, class Save>
std::vector<bool> savePages(ZVDBUtil& self, const Pages& pages, Save&& save, int line = __builtin_LINE()) {
    std::vector<bool> kept(pages.size(), true);
    auto hasRecords = [](const auto& page) {
        return std::any_of(page.begin(), page.end(), [](const auto& r) { return r != nullptr; });
    };
    if (std::none_of(pages.begin(), pages.end(), hasRecords)) return kept;
    const std::string owner = ZVDBUtil::currentOwner();
    self.withDb([&](db::Database& d) {
        Statements statements(d);
        auto saveList = [&](size_t i) {
            for (const auto& record : pages[i]) {
                if (record && !save(statements, *record, owner)) return false;
            }
            return true;
        };
        // Inside a transaction of the caller, or once ours holds a kept list.
        const bool callers = d.inTransaction();
        bool begun = false, holdsKept = false;
        for (size_t i = 0; i < pages.size(); ++i) {
            if (!hasRecords(pages[i])) continue;
            if (!callers && !begun) {
                begun = run(d, "begin", {}, line);
                if (!begun) {
                    kept[i] = false;
                    continue;
                }
            }
            if (callers || holdsKept) {
                kept[i] = inOneTransaction(
                    d, [&] { return saveList(i); }, line);
                // Some errors (a full disk, I/O) end the whole transaction:
                // what came before is gone, and nothing after may run outside it.
                if (!d.inTransaction()) {
                    kept.assign(pages.size(), false);
                    return;
                }
            } else if (saveList(i)) {
                holdsKept = true;
            } else {
                kept[i] = false;
                if (d.inTransaction()) d.rollback();
                begun = false;
            }
        }
        if (begun && !run(d, "commit", {}, line)) {
            if (d.inTransaction()) d.rollback();
            kept.assign(pages.size(), false);
        }
    });
    return kept;
}

// One list saved as savePages() saves one page: all of it, or on the first
// failure none of it. True when the list was kept.
template <class Statements, class Record, class Save>
bool saveAll(ZVDBUtil& self, const std::vector<std::shared_ptr<Record>>& list, Save&& save,
             int line = __builtin_LINE()) {
    const std::array<std::span<const std::shared_ptr<Record>>, 1> one{std::span(list)};
    return savePages<Statements>(self, one, std::forward<Save>(save), line).front();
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
