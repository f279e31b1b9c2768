/*
 * Keeps a list of observers under a mutex and calls the matching ones directly from post(). A post
 * copies its targets, releases the lock, then calls them in the order they were added. Handler and
 * alive flag are shared between the list and those copies, so a removal reaches a post already
 * under way.
 */
#include "platform/core/NotificationCenter.h"

#include <algorithm>

namespace core {

NotificationCenter& NotificationCenter::defaultCenter() {
    // Never deleted, so destructors of static objects can still use it at exit.
    static NotificationCenter* center = new NotificationCenter;
    return *center;
}

NotificationCenter::Token NotificationCenter::addObserver(const void* owner, const std::string& name, Handler handler) {
    std::lock_guard lock(mutex_);
    Token t = next_++;
    entries_.push_back(
        Entry{t, owner, name, std::make_shared<Handler>(std::move(handler)), std::make_shared<bool>(true)});
    return t;
}

namespace {
template <class E, class Pred>
void eraseIf(std::vector<E>& entries, Pred pred) {
    // Flags are cleared before the erase because copies held by a running post see the removal
    // only through them.
    for (auto& e : entries) {
        if (pred(e)) *e.alive = false;
    }
    entries.erase(std::remove_if(entries.begin(), entries.end(), pred), entries.end());
}
}  // namespace

void NotificationCenter::removeObserver(Token token) {
    std::lock_guard lock(mutex_);
    eraseIf(entries_, [&](const Entry& e) { return e.token == token; });
}

void NotificationCenter::removeObserver(const void* owner) {
    std::lock_guard lock(mutex_);
    eraseIf(entries_, [&](const Entry& e) { return e.owner == owner; });
}

void NotificationCenter::removeObserver(const void* owner, const std::string& name) {
    std::lock_guard lock(mutex_);
    eraseIf(entries_, [&](const Entry& e) { return e.owner == owner && e.name == name; });
}

size_t NotificationCenter::observerCount(const std::string& name) const {
    std::lock_guard lock(mutex_);
    return std::count_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.name == name; });
}

void NotificationCenter::post(const std::string& name, std::any object, UserInfo userInfo) {
    // Observers added by a handler are not in this copy and first hear the next post.
    std::vector<Entry> targets;
    {
        std::lock_guard lock(mutex_);
        for (auto& e : entries_) {
            if (e.name.empty() || e.name == name) targets.push_back(e);
        }
    }
    Notification n{name, std::move(object), std::move(userInfo)};
    for (auto& e : targets) {
        // An observer removed by an earlier handler of this post is not called.
        bool alive;
        {
            std::lock_guard lock(mutex_);
            alive = *e.alive;
        }
        // Called without the lock: mutex_ is not recursive, so a handler that posts, adds or
        // removes would otherwise deadlock.
        if (alive) (*e.handler)(n);
    }
}

void NotificationCenter::reset() {
    std::lock_guard lock(mutex_);
    for (auto& e : entries_) *e.alive = false;
    entries_.clear();
}

}  // namespace core
