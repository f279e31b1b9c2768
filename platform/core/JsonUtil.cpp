#include "platform/core/JsonUtil.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <simdjson.h>

#include "platform/core/Json.h"
#include "platform/core/JsonView.h"
#include "platform/core/Text.h"

namespace core::json {

namespace {

long long clampToInteger(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 9223372036854775807.0) return LLONG_MAX;
    if (d <= -9223372036854775808.0) return LLONG_MIN;
    return static_cast<long long>(d);
}

// Copying, comparing and printing a value recurse, so a hostile reply nested
// deeply enough would exhaust the stack long after parsing succeeded.
constexpr int kMaxDepth = 512;

int nestingDepth(std::string_view text) {
    int depth = 0, deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

}  // namespace

bool isPresentText(const Json& value) { return value.is_string() && !value.get_ref<const std::string&>().empty(); }
bool isPresentText(const Json* value) { return value && isPresentText(*value); }

const Json* find(const Json& obj, std::string_view key) {
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(key);
    if (it == obj.end()) return nullptr;
    return &*it;
}

std::optional<std::string> presentText(const Json& obj, std::string_view key) {
    const Json* v = find(obj, key);
    if (!isPresentText(v)) return std::nullopt;
    return v->get<std::string>();
}

std::optional<std::string> scalarText(const Json* value) {
    if (!value) return std::nullopt;
    if (value->is_string()) return value->get_ref<const std::string&>();
    if (value->is_number() || value->is_boolean()) return stringValue(*value);
    return std::nullopt;
}

std::string stringValue(const Json& value) {
    switch (value.type()) {
    case Json::value_t::string: return value.get<std::string>();
    case Json::value_t::number_integer: return text::formatInteger(value.get<long long>());
    case Json::value_t::number_unsigned: return std::to_string(value.get<unsigned long long>());
    case Json::value_t::number_float: return text::formatDoubleShortest(value.get<double>());
    case Json::value_t::boolean: return value.get<bool>() ? "1" : "0";
    default: return {};
    }
}
std::string stringValue(const Json* value) { return value ? stringValue(*value) : std::string(); }

long long integerValue(const Json& value) {
    switch (value.type()) {
    case Json::value_t::string: return text::integerValue(value.get_ref<const std::string&>());
    case Json::value_t::number_integer: return value.get<long long>();
    case Json::value_t::number_unsigned: {
        auto u = value.get<unsigned long long>();
        return u > static_cast<unsigned long long>(LLONG_MAX) ? LLONG_MAX : static_cast<long long>(u);
    }
    case Json::value_t::number_float: return clampToInteger(value.get<double>());
    case Json::value_t::boolean: return value.get<bool>() ? 1 : 0;
    default: return 0;
    }
}
long long integerValue(const Json* value) { return value ? integerValue(*value) : 0; }

int intValue(const Json& value) {
    long long v = integerValue(value);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

double doubleValue(const Json& value) {
    switch (value.type()) {
    case Json::value_t::string: return text::doubleValue(value.get_ref<const std::string&>());
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return value.get<double>();
    case Json::value_t::boolean: return value.get<bool>() ? 1 : 0;
    default: return 0;
    }
}
double doubleValue(const Json* value) { return value ? doubleValue(*value) : 0; }

float floatValue(const Json& value) { return static_cast<float>(doubleValue(value)); }

bool boolValue(const Json& value) {
    switch (value.type()) {
    case Json::value_t::string: return text::boolValue(value.get_ref<const std::string&>());
    case Json::value_t::number_integer: return value.get<long long>() != 0;
    case Json::value_t::number_unsigned: return value.get<unsigned long long>() != 0;
    case Json::value_t::number_float: return value.get<double>() != 0;
    case Json::value_t::boolean: return value.get<bool>();
    default: return false;
    }
}
bool boolValue(const Json* value) { return value && boolValue(*value); }

std::string stringValue(const Json& obj, std::string_view key) { return stringValue(find(obj, key)); }
long long integerValue(const Json& obj, std::string_view key) { return integerValue(find(obj, key)); }
double doubleValue(const Json& obj, std::string_view key) { return doubleValue(find(obj, key)); }
bool boolValue(const Json& obj, std::string_view key) { return boolValue(find(obj, key)); }

namespace {

// Of a key given twice the last value stands, where the key first stood (as
// nlohmann's reader has it). A small object is searched; a large one gets an
// index, so a hostile reply of many keys in one object costs time in
// proportion to its size rather than to its square.
class Members {
public:
    explicit Members(Json::object_t& members) : members_(members) {}

    // The slot of `key`: a fresh one at the end, or the earlier one emptied.
    Json& slot(std::string_view key) {
        if (members_.size() >= kIndexFrom && index_.empty()) {
            index_.reserve(members_.size() * 2);
            for (size_t i = 0; i < members_.size(); ++i) index_.emplace((members_.begin() + i)->first, i);
        }
        if (index_.empty()) {
            auto same = std::find_if(members_.begin(), members_.end(),
                                     [&](const auto& member) { return std::string_view(member.first) == key; });
            if (same != members_.end()) return same->second = Json();
        } else if (auto it = index_.find(std::string(key)); it != index_.end()) {
            return (members_.begin() + it->second)->second = Json();
        }
        auto& member = members_.emplace_back(std::piecewise_construct, std::forward_as_tuple(key.data(), key.size()),
                                             std::forward_as_tuple());
        if (!index_.empty()) index_.emplace(member.first, members_.size() - 1);
        return member.second;
    }

private:
    static constexpr size_t kIndexFrom = 32;
    Json::object_t& members_;
    std::unordered_map<std::string, size_t> index_;
};

// The values nlohmann's own reader makes of the same text: a non-negative
// integer is unsigned, a negative one signed, anything with a fraction or an
// exponent a double. Each value is made in its place (members and items are
// reserved up front), so nothing is built twice or moved.
void fill(Json& out, simdjson::dom::element e) {
    switch (e.type()) {
    case simdjson::dom::element_type::OBJECT: {
        const simdjson::dom::object object = e.get_object().value_unsafe();
        out = Json::object();
        auto& members = out.get_ref<Json::object_t&>();
        members.reserve(object.size());
        Members slots(members);
        for (auto field : object) fill(slots.slot(field.key), field.value);
        return;
    }
    case simdjson::dom::element_type::ARRAY: {
        const simdjson::dom::array array = e.get_array().value_unsafe();
        out = Json::array();
        auto& items = out.get_ref<Json::array_t&>();
        items.reserve(array.size());
        for (auto item : array) fill(items.emplace_back(), item);
        return;
    }
    case simdjson::dom::element_type::STRING: {
        const std::string_view text = e.get_string().value_unsafe();
        out = Json::string_t(text.data(), text.size());
        return;
    }
    case simdjson::dom::element_type::INT64: {
        const int64_t v = e.get_int64().value_unsafe();
        if (v >= 0) out = static_cast<Json::number_unsigned_t>(v);
        else out = static_cast<Json::number_integer_t>(v);
        return;
    }
    case simdjson::dom::element_type::UINT64:
        out = static_cast<Json::number_unsigned_t>(e.get_uint64().value_unsafe());
        return;
    case simdjson::dom::element_type::DOUBLE: out = e.get_double().value_unsafe(); return;
    case simdjson::dom::element_type::BOOL: out = e.get_bool().value_unsafe(); return;
    case simdjson::dom::element_type::NULL_VALUE: out = nullptr; return;
    }
}

// nlohmann's reader for what the fast one turns down, with the values built
// here: its own builder searches an object's keys at every member.
class Builder : public nlohmann::json_sax<Json> {
public:
    explicit Builder(Json& root) : root_(root) {}

    bool null() override { return put(nullptr); }
    bool boolean(bool v) override { return put(v); }
    bool number_integer(number_integer_t v) override { return put(v); }
    bool number_unsigned(number_unsigned_t v) override { return put(v); }
    bool number_float(number_float_t v, const string_t&) override { return put(v); }
    bool string(string_t& v) override { return put(std::move(v)); }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override {
        Json& made = place(Json::object());
        open_.push_back({&made, std::make_unique<Members>(made.get_ref<Json::object_t&>())});
        return true;
    }
    bool key(string_t& k) override {
        key_ = &open_.back().members->slot(k);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override {
        open_.push_back({&place(Json::array()), nullptr});
        return true;
    }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    struct Open {
        Json* value;
        std::unique_ptr<Members> members;  // objects only
    };
    // Where the next value goes: the root, the member just named, or the end of the open array.
    Json& place(Json v) {
        if (open_.empty()) return root_ = std::move(v);
        if (open_.back().members) return *key_ = std::move(v);
        return open_.back().value->get_ref<Json::array_t&>().emplace_back(std::move(v));
    }
    bool put(Json v) {
        place(std::move(v));
        return true;
    }
    bool close() {
        open_.pop_back();
        return true;
    }
    Json& root_;
    Json* key_ = nullptr;
    std::vector<Open> open_;
};

// A reader keeps its buffers for the next text; one this large is read with
// a reader of its own, so no thread keeps that much memory for good.
constexpr size_t kKeptReaderBytes = 1 << 20;

// "-0" is a signed integer to nlohmann's reader and an unsigned one to the
// fast reader's values: such text (or what looks like it, in a string) is
// left to nlohmann's.
bool mayHoldNegativeZero(std::string_view text) {
    for (size_t i = text.find('-'); i != std::string_view::npos; i = text.find('-', i + 1)) {
        if (i + 1 >= text.size() || text[i + 1] != '0') continue;
        const char after = i + 2 < text.size() ? text[i + 2] : ' ';
        if (!(after >= '0' && after <= '9') && after != '.' && after != 'e' && after != 'E') return true;
    }
    return false;
}

bool madeReady(simdjson::dom::parser& reader) {
    return reader.allocate(4096, static_cast<size_t>(kMaxDepth)) == simdjson::SUCCESS;
}

// The fast reader counts a level more than nestingDepth() for some texts,
// never fewer: what it takes at this depth is within kMaxDepth.
bool readFastInto(simdjson::dom::parser& reader, std::string_view text, simdjson::dom::element& root) {
    // An empty view may carry no pointer at all, which the fast reader
    // copies from; nothing of it is JSON anyway.
    if (text.empty() || mayHoldNegativeZero(text)) return false;
    return !reader.parse(text.data(), text.size(), /*realloc_if_needed=*/true).get(root);
}

std::optional<Json> readFast(std::string_view text) {
    auto read = [&](simdjson::dom::parser& reader) -> std::optional<Json> {
        simdjson::dom::element root;
        if (!readFastInto(reader, text, root)) return std::nullopt;
        std::optional<Json> out(std::in_place);
        fill(*out, root);
        return out;
    };
    if (text.size() > kKeptReaderBytes) {
        simdjson::dom::parser reader;
        if (!madeReady(reader)) return std::nullopt;
        return read(reader);
    }
    thread_local simdjson::dom::parser reader;
    thread_local bool ready = madeReady(reader);
    if (!ready) return std::nullopt;
    return read(reader);
}

// What the fast reader turns down (also text nlohmann's reader takes, such as
// a number too large for 64 bits, or nesting it counts as too deep) goes
// through nlohmann's, so no text reads differently than before.
std::optional<Json> readSlow(std::string_view text) {
    if (nestingDepth(text) > kMaxDepth) return std::nullopt;
    Json j;
    Builder builder(j);
    if (!Json::sax_parse(text.begin(), text.end(), &builder)) return std::nullopt;
    return j;
}

}  // namespace

std::optional<Json> parse(std::string_view text) {
    try {
        if (auto fast = readFast(text)) return fast;
        return readSlow(text);
    } catch (...) {
        return std::nullopt;
    }
}

// ---- a document looked at in place -------------------------------------------

namespace {

using Element = simdjson::dom::element;
using ArrayIterator = simdjson::dom::array::iterator;

static_assert(sizeof(Element) == 16 && std::is_trivially_copyable_v<Element>);
static_assert(sizeof(ArrayIterator) == 16 && std::is_trivially_copyable_v<ArrayIterator>);

Element elementOf(const unsigned char* raw) {
    Element e;
    std::memcpy(static_cast<void*>(&e), raw, sizeof e);
    return e;
}

template <class T>
void store(unsigned char* raw, const T& value) {
    std::memcpy(raw, static_cast<const void*>(&value), sizeof value);
}

ArrayIterator arrayIteratorOf(const unsigned char* raw) {
    ArrayIterator it;
    std::memcpy(static_cast<void*>(&it), raw, sizeof it);
    return it;
}

// A Document's reader is its own (a conversion may read other JSON on the
// same thread while the document is looked at); one is kept per thread for
// the next document.
thread_local std::unique_ptr<simdjson::dom::parser> spareReader;

}  // namespace

struct Document::Held {
    std::unique_ptr<simdjson::dom::parser> reader;
    Element root;
    size_t textSize = 0;
    std::optional<Json> tree;

    ~Held() {
        if (reader && !spareReader && textSize <= kKeptReaderBytes) spareReader = std::move(reader);
    }
};

Document::Document(std::unique_ptr<Held> held) : held_(std::move(held)) {}
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

std::optional<Document> Document::read(std::string_view text) {
    try {
        auto held = std::make_unique<Held>();
        held->textSize = text.size();
        if (spareReader) {
            held->reader = std::move(spareReader);
        } else {
            held->reader = std::make_unique<simdjson::dom::parser>();
            if (!madeReady(*held->reader)) held->reader.reset();
        }
        if (held->reader && readFastInto(*held->reader, text, held->root)) return Document(std::move(held));
        held->tree = readSlow(text);
        if (!held->tree) return std::nullopt;
        return Document(std::move(held));
    } catch (...) {
        return std::nullopt;
    }
}

const Json* Document::tree() const { return held_->tree ? &*held_->tree : nullptr; }

View Document::root() const {
    View v;
    if (held_->tree) return v;
    store(v.element_, held_->root);
    v.present_ = true;
    return v;
}

bool View::is_object() const { return present_ && elementOf(element_).type() == simdjson::dom::element_type::OBJECT; }
bool View::is_array() const { return present_ && elementOf(element_).type() == simdjson::dom::element_type::ARRAY; }
bool View::is_string() const { return present_ && elementOf(element_).type() == simdjson::dom::element_type::STRING; }
bool View::is_boolean() const { return present_ && elementOf(element_).type() == simdjson::dom::element_type::BOOL; }
bool View::is_null() const { return present_ && elementOf(element_).type() == simdjson::dom::element_type::NULL_VALUE; }
bool View::is_number() const {
    if (!present_) return false;
    const auto t = elementOf(element_).type();
    return t == simdjson::dom::element_type::INT64 || t == simdjson::dom::element_type::UINT64 ||
           t == simdjson::dom::element_type::DOUBLE;
}

bool View::empty() const {
    if (!present_) return true;
    const Element e = elementOf(element_);
    switch (e.type()) {
    case simdjson::dom::element_type::OBJECT: {
        const auto object = e.get_object().value_unsafe();
        return object.begin() == object.end();
    }
    case simdjson::dom::element_type::ARRAY: {
        const auto array = e.get_array().value_unsafe();
        return array.begin() == array.end();
    }
    case simdjson::dom::element_type::NULL_VALUE: return true;
    default: return false;
    }
}

std::string_view View::text() const { return is_string() ? elementOf(element_).get_string().value_unsafe() : ""; }

View View::Iterator::operator*() const {
    View v;
    store(v.element_, *arrayIteratorOf(at_));
    v.present_ = true;
    return v;
}

View::Iterator& View::Iterator::operator++() {
    ArrayIterator it = arrayIteratorOf(at_);
    ++it;
    store(at_, it);
    return *this;
}

bool View::Iterator::operator==(const Iterator& other) const { return std::memcmp(at_, other.at_, sizeof at_) == 0; }

View::Iterator View::begin() const {
    Iterator it;
    if (is_array()) store(it.at_, elementOf(element_).get_array().value_unsafe().begin());
    return it;
}

View::Iterator View::end() const {
    Iterator it;
    if (is_array()) store(it.at_, elementOf(element_).get_array().value_unsafe().end());
    return it;
}

View View::member(std::string_view key) const {
    View found;
    if (!is_object()) return found;
    // The last of a key given twice is the one the tree keeps.
    const simdjson::dom::object object = elementOf(element_).get_object().value_unsafe();
    for (auto field : object) {
        if (field.key != key) continue;
        store(found.element_, field.value);
        found.present_ = true;
    }
    return found;
}

namespace {

uint64_t keyBit(std::string_view key) {
    const size_t last = key.empty() ? 0 : static_cast<unsigned char>(key.back());
    return uint64_t{1} << ((key.size() * 7 + last) & 63);
}

uint64_t keyBitsOf(const View::Members& members) {
    uint64_t bits = 0;
    for (const View::Member& m : members) bits |= keyBit(m.key());
    return bits;
}

}  // namespace

View::Members View::members() const {
    Members out;
    if (!is_object()) return out;
    const auto object = elementOf(element_).get_object().value_unsafe();
    auto put = [](Member& m, std::string_view key, Element value) {
        m.key_ = key.data();
        m.keySize_ = key.size();
        store(m.element_, value);
    };
    // Of a key given twice the last value stands where the key first stood.
    // A small object is searched, a large one indexed (as the tree's reader
    // does, so many keys cost time in proportion to their number).
    if (object.size() <= Members::kSmall) {
        for (auto field : object) {
            Member* same = std::find_if(out.small_, out.small_ + out.count_,
                                        [&](const Member& m) { return m.key() == field.key; });
            if (same == out.small_ + out.count_) ++out.count_;
            put(*same, field.key, field.value);
        }
        out.keyBits_ = keyBitsOf(out);
        return out;
    }
    std::unordered_map<std::string_view, size_t> index;
    index.reserve(object.size());
    for (auto field : object) {
        auto [at, fresh] = index.emplace(field.key, out.large_.size());
        if (fresh) out.large_.emplace_back();
        put(out.large_[at->second], field.key, field.value);
    }
    out.count_ = out.large_.size();
    out.keyBits_ = keyBitsOf(out);
    return out;
}

View View::Member::value() const {
    View v;
    std::memcpy(v.element_, element_, sizeof element_);
    v.present_ = true;
    return v;
}

// A converter asks for many keys, most of them absent or next after the one
// found before: the key bits turn most absent ones away, and a search starts
// after the member found last. Keys are unique here, so where a search starts
// does not change what it finds.
View View::Members::find(std::string_view key) const {
    if (!(keyBits_ & keyBit(key))) return View();
    const Member* first = begin();
    for (size_t n = 0, i = next_ < count_ ? next_ : 0; n < count_; ++n, i = i + 1 == count_ ? 0 : i + 1) {
        if (first[i].key() != key) continue;
        next_ = i + 1 == count_ ? 0 : i + 1;
        return first[i].value();
    }
    return View();
}

View find(const View& obj, std::string_view key) { return obj.member(key); }
View find(const View::Members& obj, std::string_view key) { return obj.find(key); }

bool isPresentText(const View& value) { return value.is_string() && !value.text().empty(); }

Json toJson(const View& value) {
    Json out;
    if (value) fill(out, elementOf(value.element_));
    return out;
}

std::string stringValue(const View& value) {
    if (value.is_string()) return std::string(value.text());
    return stringValue(toJson(value.is_object() || value.is_array() ? View() : value));
}
long long integerValue(const View& value) {
    if (value.is_string()) return text::integerValue(value.text());
    return value.is_object() || value.is_array() ? 0 : integerValue(toJson(value));
}
double doubleValue(const View& value) {
    if (value.is_string()) return text::doubleValue(value.text());
    return value.is_object() || value.is_array() ? 0 : doubleValue(toJson(value));
}
float floatValue(const View& value) { return static_cast<float>(doubleValue(value)); }
bool boolValue(const View& value) {
    if (value.is_string()) return text::boolValue(value.text());
    return !value.is_object() && !value.is_array() && boolValue(toJson(value));
}
long long integerValue(const View& obj, std::string_view key) { return integerValue(find(obj, key)); }
long long integerValue(const View::Members& obj, std::string_view key) { return integerValue(obj.find(key)); }

std::string dump(const Json& value, int indent) {
    try {
        return value.dump(indent, ' ', false, Json::error_handler_t::replace);
    } catch (...) {
        return {};
    }
}

}  // namespace core::json
