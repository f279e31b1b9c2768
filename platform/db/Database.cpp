/*
 * Runs SQL through SQLite with a Database that owns the connection and Statements that own one
 * compiled query each. The usual path is open, prepare, bind, step until it returns false, and
 * read columns between steps; execute and queryInteger do this in one call. Failures come back as
 * false or an empty result, with the details in the Database's lastError_, which Statements also
 * write through their owner pointer. A Database must therefore stay at its address and outlive the
 * use of its Statements. Since step also returns false at a normal end, lastError_ is what
 * separates the end from a failure.
 */
#include "platform/db/Database.h"

#include <sqlite3.h>

#include <cstring>

namespace db {

namespace {

// Lengths are compared first because sqlite3_strnicmp looks at no more than the given count: "idx"
// would otherwise equal "id". It folds ASCII letters only.
bool equalsNoCase(const char* a, std::string_view b) {
    if (a == nullptr || std::strlen(a) != b.size()) return false;
    return sqlite3_strnicmp(a, b.data(), static_cast<int>(b.size())) == 0;
}

}  // namespace

// ---- Statement ---------------------------------------------------------------

Statement::~Statement() { release(); }

// The source gives up its pointer so that the statement is finalised once. Its methods then act as
// on an empty Statement.
Statement::Statement(Statement&& other) noexcept : owner_(other.owner_), stmt_(other.stmt_), done_(other.done_) {
    other.owner_ = nullptr;
    other.stmt_ = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept {
    // On self-assignment, release() would finalise the very statement about to be taken over.
    if (this != &other) {
        release();
        owner_ = other.owner_;
        stmt_ = other.stmt_;
        done_ = other.done_;
        other.owner_ = nullptr;
        other.stmt_ = nullptr;
    }
    return *this;
}

void Statement::release() {
    // The result of finalising is dropped: it only repeats the last step's error, which step() has
    // already recorded.
    if (stmt_ != nullptr) sqlite3_finalize(stmt_);
    stmt_ = nullptr;
}

// Indexes start at 1. Strings and blobs are copied by SQLite (SQLITE_TRANSIENT), but a TextView is
// not (SQLITE_STATIC), so its characters must stay alive and unchanged until the parameter is
// bound again or the statement is finalised. SQLite refuses a bind on a statement that is part-way
// through its rows; call reset() first.
bool Statement::bind(int index, const Param& param) {
    if (stmt_ == nullptr) return false;
    int rc = SQLITE_OK;
    const auto& v = param.value;
    if (std::holds_alternative<Null>(v)) {
        rc = sqlite3_bind_null(stmt_, index);
    } else if (auto* i = std::get_if<long long>(&v)) {
        rc = sqlite3_bind_int64(stmt_, index, static_cast<sqlite3_int64>(*i));
    } else if (auto* d = std::get_if<double>(&v)) {
        rc = sqlite3_bind_double(stmt_, index, *d);
    } else if (auto* s = std::get_if<std::string>(&v)) {
        rc = sqlite3_bind_text64(stmt_, index, s->data(), s->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    } else if (auto* t = std::get_if<TextView>(&v)) {
        // An empty view may have no storage; SQLite needs a pointer for "" (NULL would bind NULL).
        rc = sqlite3_bind_text64(stmt_, index, t->text.data() ? t->text.data() : "", t->text.size(), SQLITE_STATIC,
                                 SQLITE_UTF8);
    } else if (auto* b = std::get_if<Blob>(&v)) {
        // A zero-length blob still has to be a blob, not NULL.
        rc = b->bytes.empty() ? sqlite3_bind_zeroblob(stmt_, index, 0)
                              : sqlite3_bind_blob64(stmt_, index, b->bytes.data(), b->bytes.size(), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK) {
        if (owner_) owner_->setError(rc);
        return false;
    }
    return true;
}

// Stops at the first failure and leaves the earlier values bound. Too many values fail with a
// range error; too few go unnoticed, and the rest keep their old value or NULL.
bool Statement::bindAll(std::initializer_list<Param> values) {
    int i = 1;
    for (const auto& v : values) {
        if (!bind(i++, v)) return false;
    }
    return true;
}

bool Statement::bindAll(const std::vector<Param>& values) {
    int i = 1;
    for (const auto& v : values) {
        if (!bind(i++, v)) return false;
    }
    return true;
}

bool Statement::bind(std::string_view name, const Param& value) {
    if (stmt_ == nullptr) return false;
    // SQLite needs a terminated string, which a view does not promise. The name includes its
    // prefix, as in ":id".
    std::string n(name);
    int index = sqlite3_bind_parameter_index(stmt_, n.c_str());
    if (index == 0) {
        if (owner_) owner_->setError(SQLITE_RANGE, "no parameter named " + n);
        return false;
    }
    return bind(index, value);
}

int Statement::parameterCount() const { return stmt_ ? sqlite3_bind_parameter_count(stmt_) : 0; }

// Returns true with a row ready to read, false at the end or on an error.
bool Statement::step() {
    if (stmt_ == nullptr || done_) return false;
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) {
        if (owner_) owner_->clearError();
        return true;
    }
    // Remembering the end matters because sqlite3_step on a finished statement starts it over: one
    // more call after an INSERT would insert again. Only reset() lifts this.
    done_ = true;
    if (rc == SQLITE_DONE) {
        if (owner_) owner_->clearError();
    } else if (owner_) {
        owner_->setError(rc);
    }
    return false;
}

// Bindings survive a reset, so a loop needs to bind only what changes; clearBindings() sets them
// back to NULL. The return code is ignored because it repeats the last step's error.
void Statement::reset() {
    if (stmt_ == nullptr) return;
    sqlite3_reset(stmt_);
    done_ = false;
}

void Statement::clearBindings() {
    if (stmt_ != nullptr) sqlite3_clear_bindings(stmt_);
}

int Statement::columnCount() const { return stmt_ ? sqlite3_column_count(stmt_) : 0; }

std::string Statement::columnName(int index) const {
    const char* n = stmt_ ? sqlite3_column_name(stmt_, index) : nullptr;
    return n ? std::string(n) : std::string();
}

// With duplicate names the first column wins. A missing name gives -1, which isNull() treats as
// NULL, so a misspelt name reads as 0 or an empty result without an error.
int Statement::columnIndex(std::string_view name) const {
    int count = columnCount();
    for (int i = 0; i < count; ++i) {
        if (equalsNoCase(sqlite3_column_name(stmt_, i), name)) return i;
    }
    return -1;
}

// The typed getters all pass through here first, so an empty Statement or an index out of range
// never reaches SQLite's column calls.
bool Statement::isNull(int index) const {
    if (stmt_ == nullptr || index < 0 || index >= columnCount()) return true;
    return sqlite3_column_type(stmt_, index) == SQLITE_NULL;
}

bool Statement::isNull(std::string_view name) const { return isNull(columnIndex(name)); }

std::optional<std::string> Statement::text(int index) const {
    if (isNull(index)) return std::nullopt;
    // Fetch the text before its size: the call may convert the value, as from a number, and the
    // byte count must describe the converted form. Using the count also keeps embedded NULs.
    const unsigned char* p = sqlite3_column_text(stmt_, index);
    int n = sqlite3_column_bytes(stmt_, index);
    if (p == nullptr) return std::string();
    return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
}

std::optional<std::string> Statement::text(std::string_view name) const { return text(columnIndex(name)); }

long long Statement::integer(int index) const {
    if (isNull(index)) return 0;
    return static_cast<long long>(sqlite3_column_int64(stmt_, index));
}

long long Statement::integer(std::string_view name) const { return integer(columnIndex(name)); }

double Statement::real(int index) const {
    if (isNull(index)) return 0.0;
    return sqlite3_column_double(stmt_, index);
}

double Statement::real(std::string_view name) const { return real(columnIndex(name)); }

std::optional<Blob> Statement::blob(int index) const {
    if (isNull(index)) return std::nullopt;
    const void* p = sqlite3_column_blob(stmt_, index);
    int n = sqlite3_column_bytes(stmt_, index);
    Blob b;
    // SQLite returns a null pointer for a zero-length blob, so that case yields an empty Blob,
    // while NULL has already returned nullopt.
    if (p != nullptr && n > 0) b.bytes.assign(static_cast<const char*>(p), static_cast<size_t>(n));
    return b;
}

std::optional<Blob> Statement::blob(std::string_view name) const { return blob(columnIndex(name)); }

Value Statement::value(int index) const {
    if (isNull(index)) return Null{};
    // The type is that of the value in this row, not the column's declared one, so it can differ
    // between rows. NULL was ruled out above, which is why the optionals can be dereferenced.
    switch (sqlite3_column_type(stmt_, index)) {
    case SQLITE_INTEGER: return integer(index);
    case SQLITE_FLOAT: return real(index);
    case SQLITE_BLOB: return *blob(index);
    default: return *text(index);
    }
}

Value Statement::value(std::string_view name) const { return value(columnIndex(name)); }

// ---- Database ----------------------------------------------------------------

Database::~Database() { close(); }

// An earlier connection is closed first, even if the new open then fails. After a failure handle_
// stays null and prepare() reports that the database is not open.
bool Database::open(const std::string& path) {
    close();
    path_ = path;
    sqlite3* handle = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails. The message belongs to it,
        // so it is copied before the handle is closed.
        std::string message = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
        if (handle) sqlite3_close_v2(handle);
        setError(rc, std::move(message));
        return false;
    }
    handle_ = handle;
    // Keeps result codes to the primary ones: a unique violation arrives as SQLITE_CONSTRAINT
    // (19), not as 2067.
    sqlite3_extended_result_codes(handle_, 0);
    // Another process (or a second connection in a test) may hold the file
    // for a moment; wait rather than fail at once.
    sqlite3_busy_timeout(handle_, 5000);
    clearError();
    return true;
}

void Database::close() {
    if (handle_ != nullptr) {
        // v2 defers the close until stray statements are finalised instead of
        // failing with SQLITE_BUSY.
        sqlite3_close_v2(handle_);
        handle_ = nullptr;
    }
}

// Must run before another SQLite call on this connection, which could replace the message it
// reads.
void Database::setError(int code) {
    std::string message = handle_ ? sqlite3_errmsg(handle_) : sqlite3_errstr(code);
    // After a bind error errmsg may still describe an older call.
    if (message.empty() || message == "not an error") message = sqlite3_errstr(code);
    setError(code, std::move(message));
}

void Database::setError(int code, std::string message) {
    lastError_.code = code;
    lastError_.message = std::move(message);
}

Statement Database::prepare(std::string_view sql) {
    if (handle_ == nullptr) {
        setError(SQLITE_MISUSE, "database is not open");
        return Statement();
    }
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    // The length is passed because the view need not be terminated.
    int rc = sqlite3_prepare_v2(handle_, sql.data(), static_cast<int>(sql.size()), &stmt, &tail);
    if (rc != SQLITE_OK) {
        setError(rc);
        if (stmt) sqlite3_finalize(stmt);
        return Statement();
    }
    // Blank or comment-only text compiles without an error but yields no statement.
    if (stmt == nullptr) {
        setError(SQLITE_MISUSE, "empty statement");
        return Statement();
    }
    // One statement per call: a second one in the text would silently be
    // ignored, so refuse it instead.
    if (tail != nullptr && tail < sql.data() + sql.size()) {
        // Whatever follows must compile to nothing (blanks, ";", comments).
        sqlite3_stmt* next = nullptr;
        // "SELECT 1; -- note" passes, as the rest compiles to nothing. "SELECT 1; SELECT 2" is
        // refused, and so is a tail with a syntax error, under the same message.
        int restRc =
            sqlite3_prepare_v2(handle_, tail, static_cast<int>(sql.data() + sql.size() - tail), &next, nullptr);
        if (restRc != SQLITE_OK || next != nullptr) {
            if (next) sqlite3_finalize(next);
            sqlite3_finalize(stmt);
            setError(SQLITE_MISUSE, "more than one statement");
            return Statement();
        }
    }
    clearError();
    return Statement(this, stmt);
}

// Rows are thrown away. The last step either clears the error or sets it, so a zero code here
// means the statement ran to its end.
bool Database::runPrepared(Statement& st) {
    if (!st.valid()) return false;
    while (st.step()) {
    }
    return lastError_.code == 0;
}

bool Database::execute(std::string_view sql, std::initializer_list<Param> params) {
    Statement st = prepare(sql);
    if (!st.valid() || !st.bindAll(params)) return false;
    return runPrepared(st);
}

bool Database::execute(std::string_view sql, const std::vector<Param>& params) {
    Statement st = prepare(sql);
    if (!st.valid() || !st.bindAll(params)) return false;
    return runPrepared(st);
}

// No row and an error both give nullopt; only lastError_ tells them apart. A NULL in the first
// column reads as 0, so "SELECT max(x)" on an empty table gives 0, not nullopt.
std::optional<long long> Database::queryInteger(std::string_view sql, std::initializer_list<Param> params) {
    Statement st = prepare(sql);
    if (!st.valid() || !st.bindAll(params)) return std::nullopt;
    if (!st.step()) return std::nullopt;
    return st.integer(0);
}

// SQLite does not nest BEGIN: a second one before the commit or rollback fails and returns false.
bool Database::beginTransaction() { return execute("BEGIN"); }
bool Database::commit() { return execute("COMMIT"); }
bool Database::rollback() { return execute("ROLLBACK"); }

// Asks SQLite instead of keeping a flag, because some errors make SQLite roll back by itself.
bool Database::inTransaction() const { return handle_ != nullptr && sqlite3_get_autocommit(handle_) == 0; }

long long Database::lastInsertRowId() const {
    return handle_ ? static_cast<long long>(sqlite3_last_insert_rowid(handle_)) : 0;
}

int Database::changes() const { return handle_ ? sqlite3_changes(handle_) : 0; }

}  // namespace db
