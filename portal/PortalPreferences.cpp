#include "portal/PortalPreferences.h"

#include "platform/core/JsonUtil.h"
#include "platform/core/Preferences.h"

namespace portal::prefs {

std::string currentUser() {
    return core::Preferences::shared().stringForKey(kUserCurrent).value_or("");
}

void removeCurrentUser() { core::Preferences::shared().removeObjectForKey(kUserCurrent); }

std::string userDictionaryKey(const std::string& user) { return "user_" + user; }

std::optional<std::string> userValue(const std::string& user, const std::string& key) {
    auto dict = core::Preferences::shared().dictionaryForKey(userDictionaryKey(user));
    if (!dict) return std::nullopt;
    const core::Json* v = core::json::find(*dict, key);
    if (!v || v->is_null()) return std::nullopt;
    return core::json::stringValue(*v);
}

std::string currentUserToken() {
    std::string user = currentUser();
    if (user.empty()) return "";
    return userValue(user, kUserToken).value_or("");
}

std::string globalText(const std::string& key) {
    return core::Preferences::shared().stringForKey(key).value_or("");
}

}  // namespace portal::prefs
