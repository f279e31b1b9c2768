#pragma once
// A small SQLite wrapper. Every value reaches SQL through a bound parameter:
// there is deliberately no way to run SQL text with values pasted into it.
//
// One Database is one connection. It is not itself locked: the owner of a
// shared connection serialises access (a statement and the error it leaves
// must be read under the same guard).
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace db {

// A byte string stored as a BLOB (a std::string would be bound as text).
struct Blob {
    std::string bytes;
    bool operator==(const Blob&) const = default;
};

struct Null {
    bool operator==(const Null&) const = default;
};
inline constexpr Null null{};

// One parameter or one column value.
using Value = std::variant<Null, long long, double, std::string, Blob>;

// Text bound without a copy, for loops that bind many rows. The text must
// stay alive and unchanged until the statement has been stepped and its
// bindings cleared or replaced.
struct TextView {
    std::string_view text;
};

// Plain ints and C strings would otherwise pick surprising alternatives
// (bool, pointer); these keep the call sites natural: bindAll({"a", 1, 2.5}).
struct Param {
    std::variant<Null, long long, double, std::string, Blob, TextView> value;
    Param(Null) : value(Null{}) {}
    Param(std::nullptr_t) : value(Null{}) {}
    Param(int v) : value(static_cast<long long>(v)) {}
    Param(long v) : value(static_cast<long long>(v)) {}
    Param(long long v) : value(v) {}
    Param(double v) : value(v) {}
    Param(const char* v) : value(std::string(v)) {}
    Param(std::string_view v) : value(std::string(v)) {}
    Param(const std::string& v) : value(v) {}
    Param(std::string&& v) : value(std::move(v)) {}
    Param(Blob v) : value(std::move(v)) {}
    // Absent text binds as SQL NULL.
    Param(const std::optional<std::string>& v) : value(v ? decltype(value)(*v) : decltype(value)(Null{})) {}
    Param(TextView v) : value(v) {}
    Param(Value v) : value(Null{}) {
        std::visit([this](auto&& x) { value = std::move(x); }, std::move(v));
    }
};

// Borrowed forms of the common field types: absent text binds as SQL NULL.
inline Param borrow(const std::string& text) { return TextView{text}; }
inline Param borrow(const std::optional<std::string>& text) { return text ? Param(TextView{*text}) : Param(Null{}); }

struct Error {
    int code = 0;  // SQLite's result code; 0 = no error
    std::string message;
};

class Database;

// A prepared statement. Obtained from Database::prepare; a statement that
// failed to prepare is invalid (valid() false) and every step answers false.
class Statement {
public:
    Statement() = default;
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool valid() const { return stmt_ != nullptr; }

    // Parameters are numbered from 1, as SQLite numbers them. False (and the
    // connection's error set) when the index is out of range.
    bool bind(int index, const Param& value);
    // Binds ?1..?n in order.
    bool bindAll(std::initializer_list<Param> values);
    bool bindAll(const std::vector<Param>& values);
    // Binds a named parameter (":name", "@name" or "$name", prefix included).
    bool bind(std::string_view name, const Param& value);
    int parameterCount() const;

    // True when a row is ready. False at the end or on an error; tell them
    // apart with done() or the connection's lastErrorCode().
    bool step();
    bool done() const { return done_; }
    // Back to the first row with the same bindings.
    void reset();
    void clearBindings();

    int columnCount() const;
    std::string columnName(int index) const;
    // -1 when no column has that name (case-insensitive, as SQL names are).
    int columnIndex(std::string_view name) const;

    // Column reads of the current row. Text is nullopt for SQL NULL; an
    // unknown name reads as NULL. Numbers and text convert as SQLite does.
    bool isNull(int index) const;
    bool isNull(std::string_view name) const;
    std::optional<std::string> text(int index) const;
    std::optional<std::string> text(std::string_view name) const;
    long long integer(int index) const;
    long long integer(std::string_view name) const;
    double real(int index) const;
    double real(std::string_view name) const;
    std::optional<Blob> blob(int index) const;
    std::optional<Blob> blob(std::string_view name) const;
    Value value(int index) const;
    Value value(std::string_view name) const;

private:
    friend class Database;
    Statement(Database* owner, sqlite3_stmt* stmt) : owner_(owner), stmt_(stmt) {}
    void release();

    Database* owner_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    bool done_ = false;
};

class Database {
public:
    Database() = default;
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens (creating when missing) the file at `path`. False on failure,
    // with the error in lastErrorCode()/lastErrorMessage().
    bool open(const std::string& path);
    void close();
    bool isOpen() const { return handle_ != nullptr; }
    const std::string& path() const { return path_; }

    // Prepares one statement. On failure the statement is invalid and the
    // connection's error is set.
    Statement prepare(std::string_view sql);

    // Runs one statement that returns no rows you need (create, insert,
    // update, delete). True when it ran to the end.
    bool execute(std::string_view sql, std::initializer_list<Param> params = {});
    bool execute(std::string_view sql, const std::vector<Param>& params);

    // The first column of the first row as an integer; nullopt when there is
    // no row or the statement failed.
    std::optional<long long> queryInteger(std::string_view sql, std::initializer_list<Param> params = {});

    bool beginTransaction();
    bool commit();
    bool rollback();
    bool inTransaction() const;

    long long lastInsertRowId() const;
    // Rows changed by the most recent insert, update or delete.
    int changes() const;

    // The error of the most recent operation through this connection (open,
    // prepare, bind, step, execute); code 0 once an operation succeeded.
    int lastErrorCode() const { return lastError_.code; }
    const std::string& lastErrorMessage() const { return lastError_.message; }
    const Error& lastError() const { return lastError_; }

private:
    friend class Statement;
    void setError(int code);
    void setError(int code, std::string message);
    void clearError() { lastError_ = {}; }
    bool runPrepared(Statement& st);

    sqlite3* handle_ = nullptr;
    std::string path_;
    Error lastError_;
};

}  // namespace db
