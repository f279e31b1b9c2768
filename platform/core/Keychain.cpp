#include "platform/core/Keychain.h"

#include <sys/stat.h>

#include "platform/core/FileLocations.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Log.h"
#include "platform/core/Text.h"

namespace core {

Keychain& Keychain::shared() {
    static Keychain* instance = new Keychain();  // outlives every static user
    return *instance;
}

void Keychain::ensureLoadedLocked() const {
    if (loaded_) return;
    loaded_ = true;
    path_ = files::privateDir() + "/keychain.json";
    items_ = Json::object();
    auto data = files::readFile(path_);
    if (!data) return;
    auto parsed = json::parse(*data);
    if (parsed && parsed->is_object()) items_ = std::move(*parsed);
    else log::error("keychain: unreadable store, starting empty");  // never the contents
    // A store someone loosened is tightened again before it is used.
    ::chmod(path_.c_str(), 0600);
}

bool Keychain::writeLocked() const { return files::writeFileAtomic(path_, json::dump(items_), 0600); }

bool Keychain::set(const std::string& service, const std::string& account, const std::string& secret) {
    std::lock_guard lock(mutex_);
    ensureLoadedLocked();
    Json& bucket = items_[service];
    if (!bucket.is_object()) bucket = Json::object();
    // Base64 so any bytes survive the JSON file.
    bucket[account] = text::base64Encode(secret);
    return writeLocked();
}

std::optional<std::string> Keychain::get(const std::string& service, const std::string& account) const {
    std::lock_guard lock(mutex_);
    ensureLoadedLocked();
    const Json* stored = json::find(items_, service);
    if (!stored) return std::nullopt;
    const Json* secret = json::find(*stored, account);
    if (!secret || !secret->is_string()) return std::nullopt;
    return text::base64Decode(secret->get<std::string>());
}

bool Keychain::remove(const std::string& service, const std::string& account) {
    std::lock_guard lock(mutex_);
    ensureLoadedLocked();
    auto it = items_.find(service);
    if (it == items_.end() || !it->is_object() || it->erase(account) == 0) return true;
    if (it->empty()) items_.erase(it);
    return writeLocked();
}

std::string Keychain::filePath() const {
    std::lock_guard lock(mutex_);
    ensureLoadedLocked();
    return path_;
}

void Keychain::resetForTests() {
    std::lock_guard lock(mutex_);
    loaded_ = false;
    items_ = Json::object();
}

}  // namespace core
