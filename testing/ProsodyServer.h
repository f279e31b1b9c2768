#pragma once
// A real XMPP server for tests and benchmarks: the prosody binary on a free
// loopback port, with a folder, configuration, accounts, shared-roster groups
// and (when asked) a test certificate authority of its own. Stopped by its
// pid. In-memory storage: nothing outlives the process.
#include <map>
#include <string>
#include <vector>

#include "testing/ChildProcess.h"

namespace zvtest {

class ProsodyServer {
public:
    enum class Tls { Required, Offered, None };
    static constexpr const char* kDomain = "example.test";

    struct Config {
        Tls tls = Tls::Required;
        // The name the server certificate is made out to.
        std::string certificateName = kDomain;
        // account → password, created at start.
        std::map<std::string, std::string> accounts;
        // group name → accounts that see each other's presence.
        std::map<std::string, std::vector<std::string>> groups;
    };

    ProsodyServer() = default;
    ~ProsodyServer();
    ProsodyServer(const ProsodyServer&) = delete;
    ProsodyServer& operator=(const ProsodyServer&) = delete;

    // False with failureReason() when the binary is missing or the server is
    // not ready within a bound. A second call (after stop()) starts it again
    // on the same port with the same configuration.
    bool start(const Config& config);
    bool restart();
    // Ends the server (SIGTERM, then SIGKILL after a bound) and keeps the
    // folder for a restart; the destructor removes it.
    void stop();
    bool running() const { return child_.running(); }

    int port() const { return port_; }
    // The authority that signed the server certificate ("" without TLS).
    const std::string& caFile() const { return caFile_; }
    const std::string& folder() const { return dir_; }
    std::string failureReason() const { return reason_; }
    // The last lines of the server's log, for a failing test's message.
    std::string logTail(size_t lines = 30) const;

    // GTEST_SKIP() message, or a failure under ZV_REQUIRE_PROSODY=1.
    static bool required();

private:
    bool writeFiles();
    bool spawnAndWait();

    Config config_;
    std::string dir_;
    std::string caFile_;
    std::string reason_;
    int port_ = 0;
    ChildProcess child_;
};

}  // namespace zvtest

// Starts `server` with `config` or skips the test (fails it under
// ZV_REQUIRE_PROSODY=1) with the reason and the log tail.
#define ZV_START_PROSODY_OR_SKIP(server, config)                                                                   \
    do {                                                                                                           \
        if (!(server).start(config)) {                                                                             \
            if (::zvtest::ProsodyServer::required())                                                               \
                FAIL() << "Prosody could not start: " << (server).failureReason() << "\n" << (server).logTail();   \
            GTEST_SKIP() << "Prosody could not start: " << (server).failureReason() << "\n" << (server).logTail(); \
        }                                                                                                          \
    } while (0)
