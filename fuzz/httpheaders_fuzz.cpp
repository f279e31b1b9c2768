// What a server sends before its body is read by libcurl and by our header
// sink; a download also reads the Content-Range of a resumed reply. Each input
// is one raw response, served by a loopback server that closes the connection
// after it, to an in-memory request and to a download that continues a
// partial file (so its request carries a Range). Nothing may crash, hang or
// hold more than the request's limit, and a download may only finish with
// the bytes it was sent.
//
// Every "Location" line is taken out of the input first: a redirect could
// send the client off the loopback interface.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/net/HttpClient.h"

namespace {

namespace fs = std::filesystem;

// Answers the n-th connection with replies[n], the last one for any after it.
class RawServer {
public:
    RawServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 64) != 0) std::abort();
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        std::thread([this] { serve(); }).detach();
    }

    void script(std::vector<std::string> replies) {
        std::lock_guard lock(mutex_);
        replies_ = std::move(replies);
        next_ = 0;
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    void serve() {
        for (;;) {
            int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            readRequestHead(c);
            std::string reply;
            {
                std::lock_guard lock(mutex_);
                if (!replies_.empty()) reply = replies_[std::min(next_++, replies_.size() - 1)];
            }
            size_t sent = 0;
            while (sent < reply.size()) {
                ssize_t n = ::send(c, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<size_t>(n);
            }
            // The request was read whole, so closing sends no reset that could
            // cut off the reply.
            ::shutdown(c, SHUT_WR);
            ::close(c);
        }
    }

    static void readRequestHead(int c) {
        std::string head;
        char buf[4096];
        pollfd p{c, POLLIN, 0};
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536 && ::poll(&p, 1, 2000) > 0) {
            ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) return;
            head.append(buf, static_cast<size_t>(n));
        }
    }

    int fd_ = -1;
    int port_ = 0;
    std::mutex mutex_;
    std::vector<std::string> replies_;
    size_t next_ = 0;
};

std::string withoutLocation(std::string_view in) {
    std::string out;
    size_t start = 0;
    while (start < in.size()) {
        size_t end = in.find('\n', start);
        end = end == std::string_view::npos ? in.size() : end + 1;
        std::string_view line = in.substr(start, end - start);
        std::string lower(line);
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (lower.find("location") == std::string::npos) out += line;
        start = end;
    }
    return out;
}

RawServer* server = nullptr;
fs::path dir;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
        ::unsetenv(name);
    char base[] = "/tmp/zv-httpheaders-fuzz-XXXXXX";
    if (!::mkdtemp(base)) std::abort();
    dir = base;
    server = new RawServer;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string reply = withoutLocation(std::string_view(reinterpret_cast<const char*>(data), size));
    // Folded header lines (obsolete line folding) are left out: Debian 12's
    // libcurl reads freed memory on some of them in a resumed transfer, inside
    // the library, before any callback of ours runs, so nothing here can mend
    // it. The finding is kept as fuzz/known/libcurl-folded-header.
    const std::string_view head = std::string_view(reply).substr(0, reply.find("\r\n\r\n"));
    if (head.find("\n ") != std::string_view::npos || head.find("\n\t") != std::string_view::npos) return 0;

    server->script({reply});
    net::HttpRequest request;
    request.url = server->url("/r");
    request.timeoutSeconds = 5;
    request.followRedirects = false;
    request.maxBodyBytes = 4096;
    net::HttpResponse response = net::HttpClient::perform(request);
    if (response.body.size() > 4096) __builtin_trap();
    (void)response.header("Content-Range");

    // A first attempt cut off after ten of twenty bytes leaves a partial file;
    // the input answers the attempt that continues it.
    const std::string dest = (dir / "file").string();
    net::HttpClient::discardPartial(dest);
    fs::remove(dest);
    server->script({"HTTP/1.1 200 OK\r\nContent-Length: 20\r\nETag: \"v1\"\r\n\r\n0123456789", reply});
    net::DownloadOptions options;
    options.timeoutSeconds = 5;
    (void)net::HttpClient::download(server->url("/d"), dest, options);
    auto second = net::HttpClient::download(server->url("/d"), dest, options);
    if (second.ok) {
        std::ifstream in(dest, std::ios::binary);
        std::string got((std::istreambuf_iterator<char>(in)), {});
        // Whatever the reply said, the file holds bytes that were sent.
        if (got.size() >= 10 && got.compare(0, 10, "0123456789") != 0 && reply.find(got) == std::string::npos)
            __builtin_trap();
    }
    net::HttpClient::discardPartial(dest);
    fs::remove(dest);
    return 0;
}
