#pragma once
// The app's preferences: typed values under text keys, kept in one JSON file
// ("preferences.json" in the private folder) that is rewritten atomically on
// every change, so a crash leaves either the old or the new file, never half.
// Safe to use from any thread. Secrets belong in the Keychain, never here.
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Json.h"

namespace core {

struct PrefValue {
    enum class Kind { Text, Bool, Integer, Double, Dictionary, List, Date, Data };
    Kind kind = Kind::Text;
    // Text: string; Bool: boolean; Integer: integer; Double, Date: number;
    // Dictionary: object; List: array; Data: binary.
    Json value;
};

class Preferences {
public:
    static Preferences& shared();

    void setString(const std::string& key, std::string_view value);
    void setBool(const std::string& key, bool value);
    void setInteger(const std::string& key, long long value);
    void setDouble(const std::string& key, double value);
    void setDictionary(const std::string& key, const Json& object);  // a non-object stores {}
    void setArray(const std::string& key, const Json& array);        // a non-array stores []
    void setDate(const std::string& key, double unixSeconds);
    void setData(const std::string& key, std::string_view bytes);
    // Stores by the JSON kind: string → Text, boolean → Bool, integer → Integer,
    // float → Double, object → Dictionary, array → List, binary → Data; null removes.
    void setObject(const std::string& key, const Json& value);
    void setValue(const std::string& key, PrefValue value);

    // Reads convert the way the platform's defaults do: a number read as text
    // gives its printed form, a text read as a number gives its leading number;
    // absent → nullopt / 0 / false.
    std::optional<std::string> stringForKey(const std::string& key) const;
    bool boolForKey(const std::string& key) const;
    long long integerForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;
    std::optional<Json> dictionaryForKey(const std::string& key) const;
    std::optional<Json> arrayForKey(const std::string& key) const;
    std::optional<double> dateForKey(const std::string& key) const;
    std::optional<std::string> dataForKey(const std::string& key) const;
    // The stored value as plain JSON (data as binary), or nullopt.
    std::optional<Json> objectForKey(const std::string& key) const;
    std::optional<PrefValue> valueForKey(const std::string& key) const;

    void removeObjectForKey(const std::string& key);
    bool hasKey(const std::string& key) const;

    // Writes the file now (every change already does); false when it failed.
    bool synchronize();

    // While one lives on a thread, that thread's changes stay in memory
    // (readers see them at once) and reach the file with the next flush(),
    // synchronize() or change made without one. For values that change many
    // times a second, where rewriting the file each time costs more than the
    // work being recorded; the owner of such values decides when to flush.
    class DeferredWrites {
    public:
        DeferredWrites();
        ~DeferredWrites();
        DeferredWrites(const DeferredWrites&) = delete;
        DeferredWrites& operator=(const DeferredWrites&) = delete;
    };
    // Writes the file when deferred changes wait; true when none is left unwritten.
    bool flush();
    bool hasUnwrittenChanges() const;
    // Re-reads the file, as after a restart. A missing or malformed file gives
    // empty preferences.
    void reload();
    // Forgets the values in memory and binds to the current app home's file
    // (loading it when present). Tests call it after pointing the home elsewhere.
    void resetForTests();
    // Removes every key and the file.
    void clear();
    std::string filePath() const;

private:
    Preferences() = default;
    void ensureLoadedLocked() const;
    void loadLocked() const;
    bool writeLocked() const;
    void storeLocked(const std::string& key, PrefValue value);
    // Writes the file after a change unless this thread defers writes.
    void changedLocked();

    mutable std::recursive_mutex mutex_;
    mutable bool loaded_ = false;
    mutable std::string path_;
    mutable Json values_ = Json::object();  // key → tagged value
    mutable bool unwritten_ = false;        // values_ holds changes the file lacks
};

}  // namespace core
