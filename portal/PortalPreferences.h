#pragma once
// The few preference reads the portal path needs before the shell's
// preference store exists. Everything that knows where the per-user
// dictionary lives is in this one place, so switching to the store is one edit.
#include <optional>
#include <string>

namespace portal::prefs {

// Global key of the logged-in account name.
inline constexpr const char* kUserCurrent = "user_current";
// Per-user key of the session token.
inline constexpr const char* kUserToken = "user_token";

// The logged-in account name; "" when nobody is.
std::string currentUser();
void removeCurrentUser();
// The global preference under which `user`'s own dictionary is kept.
std::string userDictionaryKey(const std::string& user);
// A per-user value as text, nullopt when absent.
std::optional<std::string> userValue(const std::string& user, const std::string& key);
// The current user's token; "" when nobody is logged in or there is none.
std::string currentUserToken();
// Session tokens are secrets: they live in the keychain stand-in, one entry
// per account, never in the preference file.
std::optional<std::string> userToken(const std::string& user);
// nullopt or "" removes the token.
void setUserToken(const std::string& user, const std::optional<std::string>& token);
// The keychain service under which the client keeps its secrets.
std::string keychainService();
// A global preference as text, "" when absent.
std::string globalText(const std::string& key);

}  // namespace portal::prefs
