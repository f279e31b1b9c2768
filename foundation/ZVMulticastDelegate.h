#pragma once
// A list of weakly held listeners, each with the queue it wants to be called
// on. A listener that went away is skipped (and forgotten); an exception a
// listener throws is logged and does not reach the sender or the others.
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/ZVLog.h"
#include "platform/core/Dispatch.h"

template <class Listener>
class ZVMulticastDelegate {
public:
    explicit ZVMulticastDelegate(std::string name = "ZVMulticastDelegate") : name_(std::move(name)) {}

    // Adding a listener again only changes its queue.
    void addDelegate(const std::shared_ptr<Listener>& listener, core::dispatch::Queue& queue) {
        if (!listener) return;
        std::lock_guard lock(mutex_);
        prune();
        for (auto& entry : entries_) {
            if (entry.key == listener.get()) {
                entry.queue = &queue;
                return;
            }
        }
        entries_.push_back({listener, listener.get(), &queue, std::make_shared<std::atomic<bool>>(true)});
    }

    void removeDelegate(const Listener* listener) {
        std::lock_guard lock(mutex_);
        std::erase_if(entries_, [&](const Entry& e) {
            if (e.key != listener && !e.listener.expired()) return false;
            e.active->store(false);
            return true;
        });
    }
    void removeDelegate(const std::shared_ptr<Listener>& listener) { removeDelegate(listener.get()); }
    void removeAllDelegates() {
        std::lock_guard lock(mutex_);
        for (auto& e : entries_) e.active->store(false);
        entries_.clear();
    }

    size_t count() const {
        std::lock_guard lock(mutex_);
        return static_cast<size_t>(
            std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.listener.expired(); }));
    }

    // Sends `call` to every listener on its queue. A listener removed before
    // its turn comes is not called.
    void invoke(std::function<void(Listener&)> call) {
        std::vector<Entry> targets;
        {
            std::lock_guard lock(mutex_);
            prune();
            targets = entries_;
        }
        auto shared = std::make_shared<std::function<void(Listener&)>>(std::move(call));
        for (const auto& entry : targets) {
            std::weak_ptr<Listener> weak = entry.listener;
            entry.queue->async([weak, active = entry.active, shared, name = name_] {
                if (!active->load()) return;
                if (auto listener = weak.lock()) {
                    zvGuard(name, [&] { (*shared)(*listener); });
                }
            });
        }
    }

private:
    struct Entry {
        std::weak_ptr<Listener> listener;
        const Listener* key;
        core::dispatch::Queue* queue;
        std::shared_ptr<std::atomic<bool>> active;  // false once removed
    };
    void prune() {
        std::erase_if(entries_, [](const Entry& e) { return e.listener.expired(); });
    }

    std::string name_;
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};
