/*
 * Test cases run inside MediaPushTest, whose SetUp comes before the first use of the singletons,
 * so they pick up the temporary home, the ports and the recording link. From then on the link's
 * callbacks and the log sink fill two lists under one mutex, and tests read them through pushes()
 * and countLog(). Requests go out through get(), or through rawGet() when their exact text
 * matters. TearDown resets the singletons before it removes what they work with.
 */
#pragma once
// Shared set-up of the media push tests: a fresh app home, a free port for
// the servers, the box link replaced by a recorder, and loopback peers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "mediapush/ZVLocalMediaUtil.h"
#include "mediapush/ZVMediaBoxLink.h"
#include "mediapush/ZVPushImageUtil.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/FileLocations.h"
#include "platform/core/Log.h"
#include "platform/core/Preferences.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Settings.h"
#include "platform/core/testing/CommandTestSupport.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpServer.h"
#include "platform/net/testing/HttpServerTestSupport.h"
#include "platform/sdk/PhotoLibrary.h"
#include "platform/sdk/ServiceAnnouncer.h"
#include "portal/ZVNetworkHostUtil.h"

namespace mediapushtest {

// The arguments of one push command. record() calls fill it by position, and all four fields are
// strings, so a changed field order would still compile and mix them up.
struct PushRecord {
    std::string kind;  // "picture" or "video"
    std::string url, appUrl, hostIp;
};

class MediaPushTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Virtual time lets a test pass a two-second pause with runFor() without waiting for it.
        core::RunLoop::main().resetWithVirtualClock();
        home_ = core::files::makeTempDir("mediapush");
        core::files::setHome(home_);
        core::Preferences::shared().resetForTests();
        core::settings::reset();
        port_ = freePort();
        // freePort() has released its port by the time it returns, so a second call may give the
        // same number; the loop repeats until the two servers have different ones.
        do localPort_ = freePort();
        while (localPort_ == port_);
        // Must come after settings::reset(), which would otherwise drop both ports again.
        core::settings::set(ZVPushImageUtil::kPortSetting, port_);
        core::settings::set(ZVLocalMediaUtil::kPortSetting, localPort_);
        ZVMediaBoxLink link;
        link.deviceIPAddress = [] { return std::string("127.0.0.1"); };
        // The callbacks capture this, so the link may not outlive the fixture; TearDown resets it.
        link.pushPicture = [this](const std::string& u, const std::string& a, const std::string& h) {
            record({"picture", u, a, h});
        };
        link.pushVideo = [this](const std::string& u, const std::string& a, const std::string& h) {
            record({"video", u, a, h});
        };
        ZVMediaBoxLink::install(link);
        sdk::ServiceAnnouncer::shared().resetForTests();
        sdk::PhotoLibrary::shared().resetForTests();
        libraryRoot_ = core::files::join(home_, "library");
        core::files::makeDirs(libraryRoot_);
        sdk::PhotoLibrary::shared().setRoot(libraryRoot_);
        // Lines can come from any thread that logs, hence the lock.
        core::log::setSink([this](std::string_view line) {
            std::lock_guard lock(mutex_);
            logLines_.emplace_back(line);
        });
    }

    // The singletons go first, while the link, settings and home folder they use still exist. The
    // sink is reset before the fixture and its logLines_ are destroyed.
    void TearDown() override {
        ZVPushImageUtil::resetForTests();
        ZVLocalMediaUtil::resetForTests();
        ZVMediaBoxLink::reset();
        ZVNetworkHostUtil::resetForTests();
        sdk::PhotoLibrary::shared().resetForTests();
        core::log::resetSink();
        core::settings::reset();
        core::resetDevice();
        core::Preferences::shared().resetForTests();
        core::files::removeFile(home_);
    }

    static int freePort() {
        net::HttpServer probe;
        // Port 0 asks the system to choose a free port, which probe.port() then reports.
        EXPECT_TRUE(probe.start("127.0.0.1", 0));
        int port = probe.port();
        probe.stop();
        return port;
    }

    void record(PushRecord r) {
        std::lock_guard lock(mutex_);
        pushes_.push_back(std::move(r));
    }
    std::vector<PushRecord> pushes() {
        std::lock_guard lock(mutex_);
        // Returns a copy, so the caller can look through it without the lock while more pushes
        // arrive.
        return pushes_;
    }
    int countLog(const std::string& text) {
        std::lock_guard lock(mutex_);
        // Counts lines equal to text as a whole; a longer line that merely contains it does not
        // count.
        return static_cast<int>(std::count(logLines_.begin(), logLines_.end(), text));
    }

    std::string url(const std::string& target) const { return "http://127.0.0.1:" + std::to_string(port_) + target; }
    // The local media server's.
    std::string localUrl(const std::string& target) const {
        return "http://127.0.0.1:" + std::to_string(localPort_) + target;
    }

    // Blocks until the answer is there. A status of 0 means that no HTTP answer came, as when
    // nothing listens.
    static net::HttpResponse get(const std::string& url, std::vector<std::pair<std::string, std::string>> headers = {},
                                 const std::string& method = "GET", const std::string& body = {}) {
        net::HttpRequest r;
        r.url = url;
        r.method = method;
        r.body = body;
        r.headers = std::move(headers);
        r.timeoutSeconds = 10;
        return net::HttpClient::perform(r);
    }

    // The request line leaves byte for byte; a client library would tidy "../" away first.
    std::pair<int, std::string> rawGet(const std::string& target, const std::string& extraHeaders = {},
                                       int port = 0) const {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        // A port of 0 stands for the picture server's port_.
        addr.sin_port = htons(static_cast<uint16_t>(port ? port : port_));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd);
            return {0, {}};
        }
        // Ends a recv() that gets nothing for five seconds, so a silent server cannot hang the
        // test.
        timeval tv{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        // Connection: close makes the server end the stream, which is how the read loop knows the
        // answer is complete. Every line in extraHeaders has to bring its own \r\n.
        std::string req =
            "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + extraHeaders + "\r\n";
        ::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
        std::string text;
        char buf[4096];
        ssize_t n;
        while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) text.append(buf, static_cast<size_t>(n));
        ::close(fd);
        int status = 0;
        // In "HTTP/1.1 404 Not Found" the code starts at offset 9; more than 12 characters ensures
        // its three digits are there. Anything else leaves the status at 0.
        if (text.rfind("HTTP/1.", 0) == 0 && text.size() > 12) status = std::atoi(text.c_str() + 9);
        return {status, text};
    }

    // A short H.264 clip made by the ffmpeg command.
    static bool makeClip(const std::string& path, int seconds) {
        // At ten frames a second, 2 seconds give 20 frames. The path stands in single quotes for
        // the shell, so it may not contain one.
        std::string cmd = "ffmpeg -loglevel error -y -f lavfi -i testsrc=duration=" + std::to_string(seconds) +
                          ":size=64x48:rate=10 -c:v libx264 -pix_fmt yuv420p -f mov '" + path + "'";
        return std::system(cmd.c_str()) == 0;
    }

    sdk::PhotoAsset assetNamed(const std::string& name) {
        // Reads the library as it is now, so the file has to be written under libraryRoot_
        // beforehand.
        for (const auto& g : sdk::PhotoLibrary::shared().groups())
            for (const auto& a : g.assets)
                if (a.fileName == name) return a;
        // Marks the test as failed but does not stop it; the caller goes on with an empty asset.
        ADD_FAILURE() << "no asset " << name;
        return {};
    }

    std::string home_, libraryRoot_;
    int port_ = 0;
    int localPort_ = 0;
    // Guards pushes_ and logLines_. It is not recursive, so pushes(), record() and countLog() may
    // not be called while holding it.
    std::mutex mutex_;
    std::vector<PushRecord> pushes_;
    std::vector<std::string> logLines_;
};

}  // namespace mediapushtest
