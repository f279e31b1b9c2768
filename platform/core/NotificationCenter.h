#pragma once
// Named notifications delivered synchronously on the posting thread. The user
// info is a dictionary of typed values (texts, numbers, model objects as
// shared pointers, ...) read back with infoGet<T>().
#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace core {

using UserInfo = std::map<std::string, std::any>;

struct Notification {
    std::string name;
    std::any object;
    UserInfo userInfo;
};

// The value under `key` when it holds exactly a T; nullptr otherwise.
template <class T>
const T* infoGet(const UserInfo& info, const std::string& key) {
    auto it = info.find(key);
    if (it == info.end()) return nullptr;
    return std::any_cast<T>(&it->second);
}

class NotificationCenter {
public:
    using Token = uint64_t;
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    // An empty name observes every notification. `owner` groups observers for
    // removal; it is never dereferenced.
    Token addObserver(const void* owner, const std::string& name, Handler handler);
    void removeObserver(Token token);
    void removeObserver(const void* owner);
    void removeObserver(const void* owner, const std::string& name);
    size_t observerCount(const std::string& name) const;

    void post(const std::string& name, std::any object = {}, UserInfo userInfo = {});

    void reset();

private:
    struct Entry {
        Token token;
        const void* owner;
        std::string name;
        std::shared_ptr<Handler> handler;
        std::shared_ptr<bool> alive;
    };
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    Token next_ = 1;
};

}  // namespace core
