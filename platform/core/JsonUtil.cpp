#include "platform/core/JsonUtil.h"

#include <algorithm>
#include <climits>
#include <cmath>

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

std::optional<Json> parse(std::string_view text) {
    if (nestingDepth(text) > kMaxDepth) return std::nullopt;
    try {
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
