/*
 * Keeps typed values in one JSON object in memory and mirrors it to a file. Setters tag a value
 * with its kind through encode() and end in changedLocked(), which writes the whole file or, under
 * a DeferredWrites scope, only marks it as behind. Getters go through valueForKey(), which unwraps
 * with decode(), and then convert or refuse by kind. The first access that needs the values loads
 * the file and fixes its path. Methods ending in Locked expect their caller to hold mutex_.
 */
#include "platform/core/Preferences.h"

#include "platform/core/FileLocations.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Log.h"
#include "platform/core/Text.h"

namespace core {

namespace {

// Tags in the file; the file must say what each value was, since a date and a
// double, or data and text, look alike in plain JSON.
constexpr std::pair<PrefValue::Kind, const char*> kTags[] = {
    {PrefValue::Kind::Text, "text"},
    {PrefValue::Kind::Bool, "bool"},
    {PrefValue::Kind::Integer, "integer"},
    {PrefValue::Kind::Double, "double"},
    {PrefValue::Kind::Dictionary, "dictionary"},
    {PrefValue::Kind::List, "list"},
    {PrefValue::Kind::Date, "date"},
    {PrefValue::Kind::Data, "data"},
};

const char* tagOf(PrefValue::Kind k) {
    for (auto& [kind, tag] : kTags)
        if (kind == k) return tag;
    return "text";
}

// An unknown tag gives nullopt, which makes decode() drop the entry.
std::optional<PrefValue::Kind> kindOf(const std::string& tag) {
    for (auto& [kind, t] : kTags)
        if (tag == t) return kind;
    return std::nullopt;
}

// get_binary() throws on any other JSON kind, so callers make sure of the kind first.
std::string bytesOf(const Json& binary) {
    const auto& b = binary.get_binary();
    return std::string(b.begin(), b.end());
}

Json binaryOf(std::string_view bytes) { return Json::binary(std::vector<std::uint8_t>(bytes.begin(), bytes.end())); }

// The file form of one value: {"type": tag, "value": plain JSON}; data as base64.
Json encode(const PrefValue& v) {
    Json out = Json::object();
    out["type"] = tagOf(v.kind);
    // JSON text has no form for raw bytes, hence base64. A Data value that is not binary is stored
    // as empty data.
    if (v.kind == PrefValue::Kind::Data) out["value"] = text::base64Encode(v.value.is_binary() ? bytesOf(v.value) : "");
    else out["value"] = v.value;
    return out;
}

// A value whose JSON kind does not fit its tag is dropped, never trusted.
std::optional<PrefValue> decode(const Json& stored) {
    if (!stored.is_object()) return std::nullopt;
    const Json* type = json::find(stored, "type");
    const Json* value = json::find(stored, "value");
    if (!type || !type->is_string() || !value) return std::nullopt;
    auto kind = kindOf(type->get<std::string>());
    if (!kind) return std::nullopt;
    PrefValue v{*kind, Json()};
    switch (*kind) {
    case PrefValue::Kind::Text:
        if (!value->is_string()) return std::nullopt;
        break;
    case PrefValue::Kind::Bool:
        if (!value->is_boolean()) return std::nullopt;
        break;
    case PrefValue::Kind::Integer:
        // True for signed and unsigned numbers alike, so 5 and -5 both pass while 5.0 does not.
        if (!value->is_number_integer()) return std::nullopt;
        break;
    case PrefValue::Kind::Double:
    case PrefValue::Kind::Date:
        if (!value->is_number()) return std::nullopt;
        // Whole numbers are accepted and widened, so a file holding 100 gives 100.0 and later
        // readers can rely on a double.
        v.value = value->get<double>();
        return v;
    case PrefValue::Kind::Dictionary:
        if (!value->is_object()) return std::nullopt;
        break;
    case PrefValue::Kind::List:
        if (!value->is_array()) return std::nullopt;
        break;
    case PrefValue::Kind::Data: {
        if (!value->is_string()) return std::nullopt;
        auto bytes = text::base64Decode(value->get<std::string>());
        if (!bytes) return std::nullopt;
        v.value = binaryOf(*bytes);
        return v;
    }
    }
    v.value = *value;
    return v;
}

}  // namespace

Preferences& Preferences::shared() {
    static Preferences* instance = new Preferences();  // outlives every static user
    return *instance;
}

// The path is worked out only while nothing is loaded. A later change of the home folder goes
// unnoticed until resetForTests() clears loaded_.
void Preferences::ensureLoadedLocked() const {
    if (loaded_) return;
    path_ = files::privateDir() + "/preferences.json";
    loadLocked();
}

void Preferences::loadLocked() const {
    // Set before reading, so a missing or malformed file counts as loaded and empty and is not
    // tried again on each access.
    loaded_ = true;
    values_ = Json::object();
    auto data = files::readFile(path_);
    if (!data) return;
    auto parsed = json::parse(*data);
    if (!parsed || !parsed->is_object()) {
        log::error("preferences: unreadable file, starting empty");
        return;
    }
    // decode() serves only as a check here; the entry is kept in its tagged file form, which is
    // also what writeLocked() dumps.
    for (auto it = parsed->begin(); it != parsed->end(); ++it)
        if (decode(*it)) values_[it.key()] = *it;
}

bool Preferences::writeLocked() const {
    // Dumps all the values, so one success also saves the changes that were deferred earlier, from
    // whichever thread.
    if (files::writeFileAtomic(path_, json::dump(values_), 0600)) {
        unwritten_ = false;
        return true;
    }
    // Keeps the change marked as waiting, so a later flush() tries again.
    unwritten_ = true;
    log::error("preferences: cannot write " + path_);
    return false;
}

namespace {
// A count rather than a flag, so scopes can nest: with two alive it is 2, and ending the inner one
// leaves 1, still deferring. Being per thread, it does not hold back writes made by others.
thread_local int tDeferringWrites = 0;
}  // namespace

Preferences::DeferredWrites::DeferredWrites() { ++tDeferringWrites; }
// Ending the scope writes nothing; the changes wait, marked by unwritten_, for the next flush(),
// synchronize() or ordinary change.
Preferences::DeferredWrites::~DeferredWrites() { --tDeferringWrites; }

void Preferences::changedLocked() {
    if (tDeferringWrites > 0) {
        unwritten_ = true;
    } else {
        writeLocked();
    }
}

void Preferences::storeLocked(const std::string& key, PrefValue value) {
    // Must come before the assignment: loading replaces values_ and would wipe out a value stored
    // earlier, and it also sets the path that the write needs.
    ensureLoadedLocked();
    values_[key] = encode(value);
    changedLocked();
}

bool Preferences::flush() {
    std::lock_guard lock(mutex_);
    // No load is needed here, because unwritten_ is only set on paths that have loaded already, so
    // path_ is known when the write runs.
    if (!unwritten_) return true;
    return writeLocked();
}

bool Preferences::hasUnwrittenChanges() const {
    std::lock_guard lock(mutex_);
    return unwritten_;
}

void Preferences::setValue(const std::string& key, PrefValue value) {
    std::lock_guard lock(mutex_);
    storeLocked(key, std::move(value));
}

void Preferences::setString(const std::string& key, std::string_view value) {
    setValue(key, {PrefValue::Kind::Text, std::string(value)});
}
void Preferences::setBool(const std::string& key, bool value) { setValue(key, {PrefValue::Kind::Bool, value}); }
void Preferences::setInteger(const std::string& key, long long value) {
    setValue(key, {PrefValue::Kind::Integer, value});
}
void Preferences::setDouble(const std::string& key, double value) { setValue(key, {PrefValue::Kind::Double, value}); }
void Preferences::setDictionary(const std::string& key, const Json& object) {
    setValue(key, {PrefValue::Kind::Dictionary, object.is_object() ? object : Json::object()});
}
void Preferences::setArray(const std::string& key, const Json& array) {
    setValue(key, {PrefValue::Kind::List, array.is_array() ? array : Json::array()});
}
void Preferences::setDate(const std::string& key, double unixSeconds) {
    setValue(key, {PrefValue::Kind::Date, unixSeconds});
}
void Preferences::setData(const std::string& key, std::string_view bytes) {
    setValue(key, {PrefValue::Kind::Data, binaryOf(bytes)});
}

void Preferences::setObject(const std::string& key, const Json& value) {
    switch (value.type()) {
    case Json::value_t::string: return setString(key, value.get<std::string>());
    case Json::value_t::boolean: return setBool(key, value.get<bool>());
    case Json::value_t::number_integer: return setInteger(key, value.get<long long>());
    // The JSON library gives parsed non-negative integers this kind, so it is a common case and
    // not just one for huge numbers.
    case Json::value_t::number_unsigned: return setInteger(key, json::integerValue(value));
    case Json::value_t::number_float: return setDouble(key, value.get<double>());
    case Json::value_t::object: return setDictionary(key, value);
    case Json::value_t::array: return setArray(key, value);
    case Json::value_t::binary: return setValue(key, {PrefValue::Kind::Data, value});
    // Null has no kind of its own in the file, so storing it means removing the key.
    default: return removeObjectForKey(key);
    }
}

// The common path of the typed getters. It returns a decoded copy, so they can convert it after
// the lock is released.
std::optional<PrefValue> Preferences::valueForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    ensureLoadedLocked();
    const Json* stored = json::find(values_, key);
    if (!stored) return std::nullopt;
    return decode(*stored);
}

std::optional<Json> Preferences::objectForKey(const std::string& key) const {
    auto v = valueForKey(key);
    if (!v) return std::nullopt;
    return v->value;
}

std::optional<std::string> Preferences::stringForKey(const std::string& key) const {
    auto v = valueForKey(key);
    if (!v) return std::nullopt;
    switch (v->kind) {
    case PrefValue::Kind::Text: return v->value.get<std::string>();
    case PrefValue::Kind::Integer:
    case PrefValue::Kind::Double:
    case PrefValue::Kind::Bool: return json::stringValue(v->value);
    // Dictionary, List, Date and Data have no text form here and read as absent.
    default: return std::nullopt;
    }
}

bool Preferences::boolForKey(const std::string& key) const {
    auto v = valueForKey(key);
    if (!v) return false;
    switch (v->kind) {
    case PrefValue::Kind::Text:
    case PrefValue::Kind::Bool:
    case PrefValue::Kind::Integer:
    case PrefValue::Kind::Double: return json::boolValue(v->value);
    default: return false;
    }
}

long long Preferences::integerForKey(const std::string& key) const {
    auto v = valueForKey(key);
    if (!v) return 0;
    switch (v->kind) {
    case PrefValue::Kind::Text:
    case PrefValue::Kind::Bool:
    case PrefValue::Kind::Integer:
    case PrefValue::Kind::Double: return json::integerValue(v->value);
    // A Date gives 0 here, although doubleForKey() returns its seconds.
    default: return 0;
    }
}

double Preferences::doubleForKey(const std::string& key) const {
    auto v = valueForKey(key);
    if (!v) return 0;
    switch (v->kind) {
    case PrefValue::Kind::Text:
    case PrefValue::Kind::Bool:
    case PrefValue::Kind::Integer:
    case PrefValue::Kind::Double:
    case PrefValue::Kind::Date: return json::doubleValue(v->value);
    default: return 0;
    }
}

std::optional<Json> Preferences::dictionaryForKey(const std::string& key) const {
    auto v = valueForKey(key);
    // No conversion from other kinds: a Text that happens to hold JSON still gives nullopt.
    if (!v || v->kind != PrefValue::Kind::Dictionary) return std::nullopt;
    return v->value;
}

std::optional<Json> Preferences::arrayForKey(const std::string& key) const {
    auto v = valueForKey(key);
    if (!v || v->kind != PrefValue::Kind::List) return std::nullopt;
    return v->value;
}

std::optional<double> Preferences::dateForKey(const std::string& key) const {
    auto v = valueForKey(key);
    // A Double is refused even though it is stored as the same JSON number; the tag decides.
    if (!v || v->kind != PrefValue::Kind::Date) return std::nullopt;
    return v->value.get<double>();
}

std::optional<std::string> Preferences::dataForKey(const std::string& key) const {
    auto v = valueForKey(key);
    if (!v || v->kind != PrefValue::Kind::Data) return std::nullopt;
    return bytesOf(v->value);
}

void Preferences::removeObjectForKey(const std::string& key) {
    std::lock_guard lock(mutex_);
    ensureLoadedLocked();
    // Removing an absent key changes nothing, so it neither rewrites the file nor marks changes as
    // waiting.
    if (values_.erase(key) > 0) changedLocked();
}

bool Preferences::hasKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    ensureLoadedLocked();
    return values_.contains(key);
}

bool Preferences::synchronize() {
    std::lock_guard lock(mutex_);
    ensureLoadedLocked();
    // Writes even when nothing has changed and even inside a DeferredWrites scope, so a missing
    // file is created.
    return writeLocked();
}

void Preferences::reload() {
    std::lock_guard lock(mutex_);
    // Deferred changes not yet written are given up here, since the file's content replaces them.
    unwritten_ = false;
    // Before the first load path_ is still empty, so this branch works it out; afterwards the same
    // path is read again.
    if (!loaded_) return ensureLoadedLocked();
    loadLocked();
}

void Preferences::resetForTests() {
    std::lock_guard lock(mutex_);
    // Makes the call below work out the path afresh from the current home instead of reusing the
    // old one.
    loaded_ = false;
    unwritten_ = false;
    values_ = Json::object();
    ensureLoadedLocked();
}

void Preferences::clear() {
    std::lock_guard lock(mutex_);
    // Needed for path_ alone; the loaded values are dropped on the next line.
    ensureLoadedLocked();
    values_ = Json::object();
    // Otherwise a later flush() would bring the removed file back.
    unwritten_ = false;
    files::removeFile(path_);
}

std::string Preferences::filePath() const {
    std::lock_guard lock(mutex_);
    // Loading is what sets the path, so asking for it first also reads the file.
    ensureLoadedLocked();
    return path_;
}

}  // namespace core
