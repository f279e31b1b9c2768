#pragma once
// Statement helpers shared by the table extensions (private to store/).
// Each logs a failed statement with the caller's line, as every table
// operation must, and carries on.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Text.h"
#include "store/ZVDBUtil.h"

namespace zvdb {

struct StoredStamps {
    std::string server;
    std::string local;
};

// Runs one statement; false (and the two log lines) when it failed.
inline bool run(db::Database& d, std::string_view sql, const std::vector<db::Param>& params,
                int line = __builtin_LINE()) {
    d.execute(sql, params);
    return !ZVDBUtil::logErrorIfAny(d, line);
}

// The stored stamps of the first row the look-up finds; nullopt when there is
// none (or the look-up failed, which is logged). NULL stamps read as "", which
// every real stamp compares greater than.
inline std::optional<StoredStamps> lookUpStamps(db::Database& d, std::string_view sql,
                                                const std::vector<db::Param>& params,
                                                int line = __builtin_LINE()) {
    auto st = d.prepare(sql);
    st.bindAll(params);
    bool hasRow = st.step();
    if (ZVDBUtil::logErrorIfAny(d, line) || !hasRow) return std::nullopt;
    return StoredStamps{st.text("serverModifyTime").value_or(""), st.text("localModifyTime").value_or("")};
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
