/*
 * Carries session events to the main run loop through a channel that each posted task shares, and
 * holds the process-wide default backend behind a mutex.
 */
#include "platform/media/Session.h"

#include <mutex>

#include "platform/core/RunLoop.h"
#include "platform/media/FfmpegBackend.h"

namespace media {

Session::Session(SessionEventHandler handler) : channel_(std::make_shared<Channel>()) {
    channel_->handler = std::move(handler);
}

Session::~Session() = default;

void Session::report(SessionEvent event) {
    // The task captures the channel, not the session, so it may run after the session is
    // destroyed. Testing open at delivery drops events that were queued before the stop.
    core::RunLoop::main().post([channel = channel_, event = std::move(event)] {
        if (channel->open && channel->handler) channel->handler(event);
    });
}

void Session::closeChannel() { channel_->open = false; }

std::function<void(SessionEvent)> Session::reporter() const {
    return [channel = channel_](SessionEvent event) {
        core::RunLoop::main().post([channel, event = std::move(event)] {
            if (channel->open && channel->handler) channel->handler(event);
        });
    };
}

namespace {
std::mutex backendMutex;
std::shared_ptr<Backend>& backendSlot() {
    static std::shared_ptr<Backend> slot;
    return slot;
}
}  // namespace

std::shared_ptr<Backend> Backend::current() {
    std::lock_guard lock(backendMutex);
    auto& slot = backendSlot();
    // Made on first use; after setCurrent(nullptr) the next call makes a new one.
    if (!slot) slot = std::make_shared<FfmpegBackend>();
    return slot;
}

void Backend::setCurrent(std::shared_ptr<Backend> backend) {
    std::lock_guard lock(backendMutex);
    backendSlot() = std::move(backend);
}

}  // namespace media
