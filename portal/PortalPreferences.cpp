/*
 * Reads account data from two stores: the account name and the per-user dictionary from the
 * preferences, the session token from the keychain. The current user's token needs both, since the
 * name found in the preferences selects the keychain entry. Missing data comes back as "" or
 * nullopt.
 */
#include "portal/PortalPreferences.h"

#include "platform/core/JsonUtil.h"
#include "platform/core/Keychain.h"
#include "platform/core/Preferences.h"
#include "platform/core/Settings.h"

namespace portal::prefs {

std::string currentUser() { return core::Preferences::shared().stringForKey(kUserCurrent).value_or(""); }

void removeCurrentUser() { core::Preferences::shared().removeObjectForKey(kUserCurrent); }

std::string userDictionaryKey(const std::string& user) { return "user_" + user; }

std::optional<std::string> userValue(const std::string& user, const std::string& key) {
    auto dict = core::Preferences::shared().dictionaryForKey(userDictionaryKey(user));
    if (!dict) return std::nullopt;
    const core::Json* v = core::json::find(*dict, key);
    // A stored JSON null counts as absent, so callers do not get it as text.
    if (!v || v->is_null()) return std::nullopt;
    return core::json::stringValue(*v);
}

std::string currentUserToken() {
    std::string user = currentUser();
    if (user.empty()) return "";
    return userToken(user).value_or("");
}

std::string keychainService() { return core::settings::text("shell.keychainService", "zvclient.preferences"); }

namespace {
// The account name is part of the entry's key: for user "bob" it is "user_token:bob", so accounts
// on one machine keep separate tokens.
std::string tokenAccount(const std::string& user) { return std::string(kUserToken) + ":" + user; }
}  // namespace

std::optional<std::string> userToken(const std::string& user) {
    // An empty name would otherwise address the entry "user_token:", which belongs to no account.
    if (user.empty()) return std::nullopt;
    return core::Keychain::shared().get(keychainService(), tokenAccount(user));
}

void setUserToken(const std::string& user, const std::optional<std::string>& token) {
    if (user.empty()) return;
    if (token && !token->empty()) core::Keychain::shared().set(keychainService(), tokenAccount(user), *token);
    else core::Keychain::shared().remove(keychainService(), tokenAccount(user));
}

std::string globalText(const std::string& key) { return core::Preferences::shared().stringForKey(key).value_or(""); }

}  // namespace portal::prefs
