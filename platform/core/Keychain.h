#pragma once
// The platform's secure store: secrets by (service, account) in the desktop's
// Secret Service where one runs on the session bus (a keyring), else in one
// file readable by the owner only (0600) in the private folder (0700). A
// secret the service will not take goes to the file; one still in the file
// from before is found there and moves to the service when it is next set.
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

    enum class Store { File, SecretService };
    // Where new secrets go: chosen once, at first use.
    Store store() const;
    // True when someone owns (or the bus can start) the Secret Service's
    // name on the bus at `address`.
    static bool secretServiceRunsAt(const std::string& address);

    // Forgets the cache and binds to the current app home and to `store`
    // (tests never reach the desktop's keyring unless they ask for it).
    void resetForTests(Store store = Store::File);

private:
    Keychain() = default;
    void ensureLoadedLocked() const;
    bool writeLocked() const;
    bool setInFileLocked(const std::string& service, const std::string& account, const std::string& secret);
    bool removeFromFileLocked(const std::string& service, const std::string& account);

    mutable std::mutex mutex_;
    mutable bool loaded_ = false;
    mutable bool storeChosen_ = false;
    mutable Store store_ = Store::File;
    mutable std::string path_;
    mutable Json items_ = Json::object();  // service → { account → secret(base64) }
};

}  // namespace core
