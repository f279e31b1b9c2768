#include "platform/core/JsonUtil.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include <simdjson.h>

#include "platform/core/Json.h"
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

// The values nlohmann's own reader makes of the same text: a non-negative
// integer is unsigned, a negative one signed, anything with a fraction or an
// exponent a double; of a key given twice the last value stands, where the
// key first stood.
Json fromReader(simdjson::dom::element e) {
    switch (e.type()) {
    case simdjson::dom::element_type::OBJECT: {
        Json out = Json::object();
        auto& members = out.get_ref<Json::object_t&>();
        const simdjson::dom::object object = e.get_object().value_unsafe();
        members.reserve(object.size());
        for (auto field : object) {
            std::string key(field.key);
            Json value = fromReader(field.value);
            auto it =
                std::find_if(members.begin(), members.end(), [&](const auto& member) { return member.first == key; });
            if (it == members.end()) members.emplace_back(std::move(key), std::move(value));
            else it->second = std::move(value);
        }
        return out;
    }
    case simdjson::dom::element_type::ARRAY: {
        Json out = Json::array();
        auto& items = out.get_ref<Json::array_t&>();
        const simdjson::dom::array array = e.get_array().value_unsafe();
        items.reserve(array.size());
        for (auto item : array) items.push_back(fromReader(item));
        return out;
    }
    case simdjson::dom::element_type::STRING: return Json(std::string(e.get_string().value_unsafe()));
    case simdjson::dom::element_type::INT64: {
        const int64_t v = e.get_int64().value_unsafe();
        if (v >= 0) return Json(static_cast<Json::number_unsigned_t>(v));
        return Json(static_cast<Json::number_integer_t>(v));
    }
    case simdjson::dom::element_type::UINT64:
        return Json(static_cast<Json::number_unsigned_t>(e.get_uint64().value_unsafe()));
    case simdjson::dom::element_type::DOUBLE: return Json(e.get_double().value_unsafe());
    case simdjson::dom::element_type::BOOL: return Json(e.get_bool().value_unsafe());
    case simdjson::dom::element_type::NULL_VALUE: return Json(nullptr);
    }
    return Json(nullptr);
}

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

// The fast reader counts a level more than nestingDepth() for some texts,
// never fewer: what it takes at this depth is within kMaxDepth.
std::optional<Json> readFast(std::string_view text) {
    // An empty view may carry no pointer at all, which the fast reader
    // copies from; nothing of it is JSON anyway.
    if (text.empty() || mayHoldNegativeZero(text)) return std::nullopt;
    auto read = [&](simdjson::dom::parser& reader) -> std::optional<Json> {
        simdjson::dom::element root;
        if (reader.parse(text.data(), text.size(), /*realloc_if_needed=*/true).get(root)) return std::nullopt;
        return fromReader(root);
    };
    auto made = [](simdjson::dom::parser& reader) {
        return reader.allocate(4096, static_cast<size_t>(kMaxDepth)) == simdjson::SUCCESS;
    };
    if (text.size() > kKeptReaderBytes) {
        simdjson::dom::parser reader;
        if (!made(reader)) return std::nullopt;
        return read(reader);
    }
    thread_local simdjson::dom::parser reader;
    thread_local bool ready = made(reader);
    if (!ready) return std::nullopt;
    return read(reader);
}

}  // namespace

std::optional<Json> parse(std::string_view text) {
    try {
        // The fast reader takes what it can; what it turns down (also text
        // nlohmann's reader takes, such as a number too large for 64 bits,
        // or nesting it counts as too deep) goes through nlohmann's, so no
        // text reads differently than before.
        if (auto fast = readFast(text)) return fast;
        if (nestingDepth(text) > kMaxDepth) return std::nullopt;
        Json j = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
        if (j.is_discarded()) return std::nullopt;
        return j;
    } catch (...) {
        return std::nullopt;
    }
}

std::string dump(const Json& value, int indent) {
    try {
        return value.dump(indent, ' ', false, Json::error_handler_t::replace);
    } catch (...) {
        return {};
    }
}

}  // namespace core::json
