#pragma once
// For fuzz targets whose parser sits behind a request: one fake portal on
// loopback for the whole run, in a fresh app home, answering with what the
// current input says. Logging is silenced, since the clients log every reply.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/JsonUtil.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "testing/PortalTestEnvironment.h"

namespace zvfuzz {

// Destroyed at exit, which removes its app home.
inline zvtest::PortalTestEnvironment& environment() {
    static const bool quiet = [] {
        core::log::setSink([](std::string_view) {});
        return true;
    }();
    (void)quiet;
    static zvtest::PortalTestEnvironment env;
    static const bool unrecorded = [] {
        env.portal().setRecording(false);
        return true;
    }();
    (void)unrecorded;
    return env;
}

inline zvtest::FakePortal& portal() { return environment().portal(); }

// "http://127.0.0.1:<port>" followed by `path` (which starts with "/").
inline std::string url(const std::string& path) { return portal().address() + path.substr(1); }

// The input as a portal operation's reply: JSON becomes the "data" of a
// successful reply, anything else is the "return" text as it stands.
inline zvtest::Answer portalReply(std::string_view text) {
    if (auto json = core::json::parse(text)) return zvtest::Answer::ok(*json);
    return zvtest::Answer::rawReturn(std::string(text));
}

// Runs the main queue until `done` holds; a client that never answers is a
// finding, so the wait ends in an abort rather than a silent pass.
inline void runMainUntil(const std::function<bool()>& done) {
    if (!core::RunLoop::main().runUntil(done, 20.0)) {
        std::fprintf(stderr, "the client never finished with the reply\n");
        std::abort();
    }
}

// The input as text without its first byte, which targets use to pick an
// operation.
inline std::string_view rest(const uint8_t* data, size_t size) {
    return size == 0 ? std::string_view() : std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1);
}

}  // namespace zvfuzz
