/*
 * Answers text lookups from one process-wide table that loads at the first lookup and can be
 * replaced or dropped at any time. No table means "not loaded yet", while an empty one means
 * "loaded, nothing found", so a failed load is not repeated until a reset. Each change of the
 * table raises the generation under the same lock.
 */
#include "platform/core/Localization.h"

#include <atomic>
#include <mutex>
#include <optional>

#include "platform/core/FileLocations.h"
#include "platform/core/Json.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Log.h"
#include "platform/core/Settings.h"

namespace core {

namespace {

struct State {
    std::mutex mutex;
    std::optional<std::map<std::string, std::string, std::less<>>> table;
    std::atomic<uint64_t> generation{1};
};

State& state() {
    static State s;
    return s;
}

// Gives nothing when the file is unreadable, not JSON or not an object. Entries that are not text
// are skipped: {"a": "b", "n": 1} yields one entry.
std::optional<std::map<std::string, std::string, std::less<>>> readTable(const std::string& path) {
    auto data = files::readFile(path);
    if (!data) return std::nullopt;
    auto parsed = json::parse(*data);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    std::map<std::string, std::string, std::less<>> table;
    for (auto it = parsed->begin(); it != parsed->end(); ++it)
        if (it->is_string()) table[it.key()] = it->get<std::string>();
    return table;
}

}  // namespace

std::string localized(std::string_view key) {
    State& s = state();
    std::unique_lock lock(s.mutex);
    if (!s.table) {
        // Settings and file are read without the lock, so other callers are not held up by the
        // disk. Another thread may install a table meanwhile, hence the second check below: the
        // table already there wins.
        lock.unlock();
        std::string path = settings::text("localization.table", "");
        std::map<std::string, std::string, std::less<>> loaded;
        if (!path.empty()) {
            if (auto t = readTable(path)) loaded = std::move(*t);
            else log::error("localization: cannot read table " + path);
        }
        lock.lock();
        if (!s.table) {
            s.table = std::move(loaded);
            ++s.generation;
        }
    }
    auto it = s.table->find(key);
    if (it == s.table->end() || it->second.empty()) return std::string(key);
    return it->second;
}

void setLocalizationTable(std::map<std::string, std::string> table) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.table.emplace(table.begin(), table.end());
    ++s.generation;
}

bool loadLocalizationTable(const std::string& path) {
    auto t = readTable(path);
    if (!t) return false;
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.table = std::move(*t);
    ++s.generation;
    return true;
}

void resetLocalization() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.table.reset();
    ++s.generation;
}

uint64_t localizationGeneration() { return state().generation.load(); }

}  // namespace core
