#pragma once
// A raw TCP client for the server tests (test-only): the bytes go out exactly
// as written, from a chosen loopback source address, so a test can play a
// slow, a flooding or a malformed client that no HTTP library would be.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>

namespace net::testsupport {

class RawClient {
public:
    RawClient() = default;
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;
    RawClient(RawClient&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    ~RawClient() { close(); }

    // Blocking connect to host:port from `from` (any port); false when refused.
    bool connect(const std::string& host, int port, const std::string& from = {}) {
        close();
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) return false;
        if (!from.empty()) {
            sockaddr_in src{};
            src.sin_family = AF_INET;
            ::inet_pton(AF_INET, from.c_str(), &src.sin_addr);
            if (::bind(fd_, reinterpret_cast<sockaddr*>(&src), sizeof src) != 0) return false;
        }
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        if (::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) return false;
        return ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }

    // False once the peer has closed or reset.
    bool send(const std::string& bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    // Everything the peer sends until it closes, or until `timeoutMs` pass
    // with nothing new.
    std::string readUntilClosed(int timeoutMs = 10000) {
        std::string text;
        char buf[16384];
        while (true) {
            pollfd p{fd_, POLLIN, 0};
            int ready = ::poll(&p, 1, timeoutMs);
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) break;
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) {
                closedByPeer_ = true;
                break;
            }
            text.append(buf, static_cast<size_t>(n));
        }
        return text;
    }

    // Reads one answer with a Content-Length body (or none) within timeoutMs overall.
    std::string readAnswer(int timeoutMs = 10000) {
        std::string text;
        char buf[16384];
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!answerComplete(text)) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{fd_, POLLIN, 0};
            int ready = ::poll(&p, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) break;
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) {
                closedByPeer_ = true;
                break;
            }
            text.append(buf, static_cast<size_t>(n));
        }
        return text;
    }

    // True when the peer closes (or resets) within timeoutMs without sending more.
    bool closesWithin(int timeoutMs) {
        readUntilClosed(timeoutMs);
        return closedByPeer_;
    }

    bool closedByPeer() const { return closedByPeer_; }
    int fd() const { return fd_; }

    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        closedByPeer_ = false;
    }

    static int status(const std::string& answer) {
        return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer.c_str() + 9) : 0;
    }

    static bool answerComplete(const std::string& text) {
        const size_t end = text.find("\r\n\r\n");
        if (end == std::string::npos) return false;
        std::string head = text.substr(0, end + 2);
        for (auto& c : head) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        const size_t at = head.find("\r\ncontent-length:");
        if (at == std::string::npos) return true;
        return text.size() - (end + 4) >= std::strtoull(head.c_str() + at + 17, nullptr, 10);
    }

private:
    int fd_ = -1;
    bool closedByPeer_ = false;
};

// Whether anything accepts a TCP connection at host:port.
inline bool accepts(const std::string& host, int port) {
    RawClient c;
    return c.connect(host, port);
}

}  // namespace net::testsupport
