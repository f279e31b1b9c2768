/*
 * Routes each preference by its key: secrets to the keychain, the session token to portal::prefs
 * under the current account, and other values to the shared preferences. Ordinary per-user values
 * have no entries of their own but sit together in one dictionary, so changing one means reading
 * the whole dictionary, editing it and storing it again under a mutex. The global key user_current
 * decides whose dictionary and token are meant, so it must be set before per-user values are
 * written and still be set when they are cleared.
 */
#include "shell/ZVPreferenceUtil.h"

#include <mutex>

#include "platform/core/JsonUtil.h"
#include "platform/core/Keychain.h"
#include "platform/core/Log.h"
#include "platform/core/Preferences.h"
#include "platform/core/Settings.h"
#include "portal/PortalPreferences.h"

namespace {

core::Preferences& prefs() { return core::Preferences::shared(); }

// Read-modify-write of a user's dictionary must not lose a concurrent write.
std::mutex& userDictMutex() {
    // One mutex serves all accounts and is not recursive, so code that holds it must not call
    // getKey, setKey or the integer accessors for dictionary values. Calling currentUser under it
    // is fine, because that reads a global key without taking this lock.
    static std::mutex m;
    return m;
}

std::string keychainService() { return portal::prefs::keychainService(); }

// The session token is a secret: the keychain stand-in keeps it, per account.
bool isTokenKey(const std::string& key) { return key == zvpref::kUserToken; }

bool validKey(const std::string& key) { return !key.empty(); }

// The caller must hold userDictMutex until its write is done. A missing entry, or one that is not
// an object, comes back as an empty object, so callers can search, insert or erase without a check
// of their own.
core::Json currentUserDictionaryLocked() {
    auto dict = prefs().dictionaryForKey(ZVPreferenceUtil::userDictionaryKey(ZVPreferenceUtil::currentUser()));
    return dict && dict->is_object() ? *dict : core::Json::object();
}

void storeCurrentUserDictionaryLocked(const core::Json& dict) {
    std::string key = ZVPreferenceUtil::userDictionaryKey(ZVPreferenceUtil::currentUser());
    // An account name can spell a global key ("current" → "user_current");
    // its values are then not kept rather than overwriting that key.
    auto existing = prefs().valueForKey(key);
    if (existing && existing->kind != core::PrefValue::Kind::Dictionary) {
        core::log::error("per-user preferences not stored: the account's dictionary key holds a global value");
        return;
    }
    prefs().setDictionary(key, dict);
}

}  // namespace

// The text accessors, hasGlobalKey and removeGlobalKey ask this before choosing a store. The bool,
// dictionary and array accessors go straight to the preferences.
bool ZVPreferenceUtil::isSecretKey(const std::string& key) { return key == zvpref::kPasswordAutoLogin; }

std::optional<std::string> ZVPreferenceUtil::getGlobalKey(const std::string& key) {
    if (!validKey(key)) return std::nullopt;
    // The keychain alone answers for a secret, so a copy still lying in the preference file is not
    // returned.
    if (isSecretKey(key)) return core::Keychain::shared().get(keychainService(), key);
    auto value = prefs().valueForKey(key);
    if (!value || value->kind != core::PrefValue::Kind::Text || !value->value.is_string()) return std::nullopt;
    return value->value.get<std::string>();
}

void ZVPreferenceUtil::setGlobalKey(const std::string& key, const std::optional<std::string>& value) {
    if (!validKey(key)) return;
    if (isSecretKey(key)) {
        // Whatever an older build left in the file goes as well.
        prefs().removeObjectForKey(key);
        if (value) core::Keychain::shared().set(keychainService(), key, *value);
        else core::Keychain::shared().remove(keychainService(), key);
        return;
    }
    // An empty text is handed on as a value here and only nullopt removes the key, whereas setKey
    // treats both as removal.
    if (value) prefs().setString(key, *value);
    else prefs().removeObjectForKey(key);
}

bool ZVPreferenceUtil::getGlobalBoolKey(const std::string& key) {
    if (!validKey(key)) return false;
    // An absent flag reads as false, the same as one stored as false; hasGlobalKey tells the two
    // apart.
    return prefs().boolForKey(key);
}

void ZVPreferenceUtil::setGlobalBoolKey(const std::string& key, bool value) {
    if (!validKey(key)) return;
    prefs().setBool(key, value);
}

std::optional<core::Json> ZVPreferenceUtil::getGlobalDictKey(const std::string& key) {
    if (!validKey(key)) return std::nullopt;
    auto value = prefs().valueForKey(key);
    if (!value || value->kind != core::PrefValue::Kind::Dictionary || !value->value.is_object()) return std::nullopt;
    return value->value;
}

void ZVPreferenceUtil::setGlobalDictKey(const std::string& key, const core::Json& value) {
    if (!validKey(key)) return;
    if (value.is_null()) prefs().removeObjectForKey(key);
    else if (value.is_object()) prefs().setDictionary(key, value);
}

std::optional<core::Json> ZVPreferenceUtil::getGlobalArrayKey(const std::string& key) {
    if (!validKey(key)) return std::nullopt;
    auto value = prefs().valueForKey(key);
    if (!value || value->kind != core::PrefValue::Kind::List || !value->value.is_array()) return std::nullopt;
    return value->value;
}

void ZVPreferenceUtil::setGlobalArrayKey(const std::string& key, const core::Json& value) {
    if (!validKey(key)) return;
    if (value.is_null()) prefs().removeObjectForKey(key);
    else if (value.is_array()) prefs().setArray(key, value);
}

bool ZVPreferenceUtil::hasGlobalKey(const std::string& key) {
    if (!validKey(key)) return false;
    if (isSecretKey(key)) return core::Keychain::shared().get(keychainService(), key).has_value();
    return prefs().hasKey(key);
}

void ZVPreferenceUtil::removeGlobalKey(const std::string& key) {
    if (!validKey(key)) return;
    // There is no return after the keychain removal: the preference entry is removed as well, so
    // no copy of a secret stays in the file.
    if (isSecretKey(key)) core::Keychain::shared().remove(keychainService(), key);
    prefs().removeObjectForKey(key);
}

// "alice" gives "user_alice". With nobody logged in the name is "" and the key is "user_", so
// dictionary values written in that state share one entry that belongs to no account.
std::string ZVPreferenceUtil::userDictionaryKey(const std::string& user) { return "user_" + user; }

// Looked up anew on each call, so a change of user_current takes effect with the next per-user
// read or write.
std::string ZVPreferenceUtil::currentUser() { return getGlobalKey(zvpref::kUserCurrent).value_or(""); }

std::optional<std::string> ZVPreferenceUtil::getKey(const std::string& key) {
    if (!validKey(key)) return std::nullopt;
    if (isTokenKey(key)) return portal::prefs::userToken(currentUser());
    std::lock_guard<std::mutex> lock(userDictMutex());
    core::Json dict = currentUserDictionaryLocked();
    const core::Json* v = core::json::find(dict, key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

void ZVPreferenceUtil::setKey(const std::string& key, const std::optional<std::string>& value) {
    if (!validKey(key)) return;
    if (isTokenKey(key)) {
        portal::prefs::setUserToken(currentUser(), value);
        return;
    }
    std::lock_guard<std::mutex> lock(userDictMutex());
    core::Json dict = currentUserDictionaryLocked();
    if (value && !value->empty()) dict[key] = *value;
    else dict.erase(key);
    // The whole dictionary is stored again even when the erased key was not in it.
    storeCurrentUserDictionaryLocked(dict);
}

long long ZVPreferenceUtil::getIntegerKey(const std::string& key) {
    if (!validKey(key)) return 0;
    std::lock_guard<std::mutex> lock(userDictMutex());
    core::Json dict = currentUserDictionaryLocked();
    const core::Json* v = core::json::find(dict, key);
    return v ? core::json::integerValue(*v) : 0;
}

void ZVPreferenceUtil::setIntegerKey(const std::string& key, long long value) {
    if (!validKey(key)) return;
    std::lock_guard<std::mutex> lock(userDictMutex());
    core::Json dict = currentUserDictionaryLocked();
    dict[key] = value;
    storeCurrentUserDictionaryLocked(dict);
}

// Removes the token and the account name only. The account's other per-user values stay in its
// dictionary and are found again at its next login.
void ZVPreferenceUtil::clearLoginState() {
    // The token lives under the logged-in account, so it goes first.
    setKey(zvpref::kUserToken, std::nullopt);
    setGlobalKey(zvpref::kUserCurrent, std::nullopt);
}
