/*
 * Answers settings lookups from two JSON objects in one mutex-guarded state. Values from set() win
 * over the file, which is read at the first lookup the overrides cannot answer. The typed readers
 * all go through value() and convert its copy; an absent value, an array or an object gives the
 * default.
 */
#include "platform/core/Settings.h"

#include <cstdlib>
#include <mutex>

#include "platform/core/FileLocations.h"
#include "platform/core/Json.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Log.h"

namespace core::settings {

namespace {

struct State {
    std::mutex mutex;
    Json overrides = Json::object();
    Json file = Json::object();
    bool fileLoaded = false;
};

State& state() {
    static State s;
    return s;
}

std::optional<Json> readObjectFile(const std::string& path) {
    auto data = files::readFile(path);
    if (!data) return std::nullopt;
    auto parsed = json::parse(*data);
    if (!parsed || !parsed->is_object()) {
        log::error("settings: ignoring " + path + " (not a JSON object)");
        return std::nullopt;
    }
    return parsed;
}

void ensureFileLocked(State& s) {
    if (s.fileLoaded) return;
    // The caller holds s.mutex. Set before reading, so a missing or malformed file is not tried
    // again on each lookup; reset() allows a new attempt.
    s.fileLoaded = true;
    std::string path;
    if (const char* env = std::getenv("ZV_SETTINGS"); env && *env) path = env;
    else path = files::home() + "/settings.json";
    if (auto j = readObjectFile(path)) s.file = std::move(*j);
}

// For "a.b" an entry literally named "a.b" wins; otherwise "b" is looked up inside "a". The result
// points into root, so it must be copied while the lock is held.
const Json* lookupIn(const Json& root, std::string_view key) {
    if (const Json* flat = json::find(root, key)) return flat;
    const Json* node = &root;
    size_t pos = 0;
    // A trailing dot leaves pos equal to the key's size, which substr() still accepts; a missing
    // segment makes node null and ends the walk.
    while (node && pos <= key.size()) {
        size_t dot = key.find('.', pos);
        if (dot == std::string_view::npos) return json::find(*node, key.substr(pos));
        node = json::find(*node, key.substr(pos, dot - pos));
        pos = dot + 1;
    }
    return nullptr;
}

}  // namespace

std::optional<Json> value(std::string_view key) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    // Overrides match the whole key only; dots are not followed here.
    if (const Json* v = json::find(s.overrides, key)) return *v;
    ensureFileLocked(s);
    if (const Json* v = lookupIn(s.file, key); v && !v->is_null()) return *v;
    return std::nullopt;
}

std::string text(std::string_view key, std::string_view defaultValue) {
    auto v = value(key);
    if (!v || !(v->is_string() || v->is_number() || v->is_boolean())) return std::string(defaultValue);
    return json::stringValue(*v);
}

long long integer(std::string_view key, long long defaultValue) {
    auto v = value(key);
    if (!v || !(v->is_string() || v->is_number() || v->is_boolean())) return defaultValue;
    return json::integerValue(*v);
}

double number(std::string_view key, double defaultValue) {
    auto v = value(key);
    if (!v || !(v->is_string() || v->is_number() || v->is_boolean())) return defaultValue;
    return json::doubleValue(*v);
}

bool boolean(std::string_view key, bool defaultValue) {
    auto v = value(key);
    if (!v || !(v->is_string() || v->is_number() || v->is_boolean())) return defaultValue;
    return json::boolValue(*v);
}

void set(std::string_view key, Json v) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (v.is_null()) s.overrides.erase(std::string(key));
    else s.overrides[std::string(key)] = std::move(v);
}

bool loadFile(const std::string& path) {
    // Parsed before the lock is taken, so a bad file leaves the current settings as they were.
    auto j = readObjectFile(path);
    if (!j) return false;
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.file = std::move(*j);
    // Keeps the first lookup from replacing this file with the default one.
    s.fileLoaded = true;
    return true;
}

void reset() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.overrides = Json::object();
    s.file = Json::object();
    s.fileLoaded = false;
}

}  // namespace core::settings
