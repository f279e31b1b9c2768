#pragma once
// The stand-in for the platform's secure store: secrets by (service, account)
// in one file readable by the owner only (0600) in the private folder (0700).
// Its contents never reach the log or the preferences.
#include <mutex>
#include <optional>
#include <string>

#include "platform/core/Json.h"

namespace core {

class Keychain {
public:
    static Keychain& shared();

    bool set(const std::string& service, const std::string& account, const std::string& secret);
    std::optional<std::string> get(const std::string& service, const std::string& account) const;
    bool remove(const std::string& service, const std::string& account);
    std::string filePath() const;
    // Forgets the cache and binds to the current app home.
    void resetForTests();

private:
    Keychain() = default;
    void ensureLoadedLocked() const;
    bool writeLocked() const;

    mutable std::mutex mutex_;
    mutable bool loaded_ = false;
    mutable std::string path_;
    mutable Json items_ = Json::object();  // service → { account → secret(base64) }
};

}  // namespace core
