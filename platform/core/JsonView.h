#pragma once
// A JSON text read once and looked at in place, for the hot replies whose
// models are taken straight from the reader's own record instead of from a
// value tree (one heap block per string, object and array of the reply).
//
// What a Document holds reads exactly as core::json::parse() of the same text:
// it accepts the same texts, and where the fast reader turns a text down it
// keeps that value tree instead (tree()). A View of it answers as the value of
// the tree at the same place would: find() gives the last value of a key given
// twice, members() lists each key once, where it first stood, with its last
// value; numbers have the tree's kinds. The accessors of JsonUtil.h have an
// overload for View of the same meaning, so one converter template reads
// both.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Json.h"

namespace core::json {

class View {
public:
    View() = default;  // absent

    explicit operator bool() const { return present_; }
    // Pointer-like, so that code written over `const Json*` reads a View too.
    const View& operator*() const { return *this; }
    const View* operator->() const { return this; }

    bool is_object() const;
    bool is_array() const;
    bool is_string() const;
    bool is_number() const;
    bool is_boolean() const;
    bool is_null() const;
    // Containers: no members or items; absent and null: true; other scalars: false.
    bool empty() const;
    // The text of a string, "" for anything else.
    std::string_view text() const;

    class Iterator {
    public:
        View operator*() const;
        Iterator& operator++();
        bool operator==(const Iterator& other) const;
        bool operator!=(const Iterator& other) const { return !(*this == other); }

    private:
        friend class View;
        alignas(8) unsigned char at_[16] = {};
    };
    // An array's items (nothing for anything else).
    Iterator begin() const;
    Iterator end() const;

    class Member;
    // An object's members as the tree has them (nothing for anything else).
    class Members;
    Members members() const;

    // The member's value, absent when there is none or this is no object.
    View member(std::string_view key) const;

private:
    friend class Document;
    friend Json toJson(const View& value);
    // The fast reader's element, its type kept out of this header.
    alignas(8) unsigned char element_[16] = {};
    bool present_ = false;
};

class View::Member {
public:
    std::string_view key() const { return {key_, keySize_}; }
    View value() const;

private:
    friend class View;
    // Trivial, so that a Members' slots cost nothing until used.
    const char* key_;
    size_t keySize_;
    alignas(8) unsigned char element_[16];
};

class View::Members {
public:
    const Member* begin() const { return large_.empty() ? small_ : large_.data(); }
    const Member* end() const { return begin() + count_; }
    // The value of `key` (absent when none): an object read for many of its
    // members is searched faster here than through View::member().
    View find(std::string_view key) const;

private:
    friend class View;
    static constexpr size_t kSmall = 32;
    Member small_[kSmall];
    std::vector<Member> large_;
    size_t count_ = 0;
    uint64_t keyBits_ = 0;     // a bit of each key's length and last byte
    mutable size_t next_ = 0;  // where the next search starts
};

class Document {
public:
    // nullopt where core::json::parse() gives nullopt.
    static std::optional<Document> read(std::string_view text);

    Document(Document&&) noexcept;
    Document& operator=(Document&&) noexcept;
    ~Document();

    // The value tree when the fast reader turned the text down, else nullptr
    // and root() holds the value.
    const Json* tree() const;
    View root() const;

private:
    struct Held;
    explicit Document(std::unique_ptr<Held> held);
    std::unique_ptr<Held> held_;
};

// The accessors of JsonUtil.h, for a View.
View find(const View& obj, std::string_view key);
bool isPresentText(const View& value);
std::string stringValue(const View& value);
long long integerValue(const View& value);
double doubleValue(const View& value);
float floatValue(const View& value);
bool boolValue(const View& value);
long long integerValue(const View& obj, std::string_view key);
View find(const View::Members& obj, std::string_view key);
long long integerValue(const View::Members& obj, std::string_view key);

// The value as a tree of its own; for a Json, the value itself.
Json toJson(const View& value);
inline const Json& toJson(const Json& value) { return value; }

}  // namespace core::json
