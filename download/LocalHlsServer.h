#pragma once
// The loopback HTTP server through which the player reads downloaded HLS
// programmes: http://127.0.0.1:<port>/<video folder>/{movie.m3u8,live.m3u8,id<i>.ts}.
//
// It binds 127.0.0.1 only and announces nothing. It answers GET and HEAD for
// exactly two plain path components, a playlist or a segment file, that lie
// inside the document root once symbolic links are resolved; everything else
// is refused without touching the file system outside the root.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace net {
class HttpServer;
}

namespace download {

class LocalHlsServer {
public:
    LocalHlsServer();
    ~LocalHlsServer();
    LocalHlsServer(const LocalHlsServer&) = delete;
    LocalHlsServer& operator=(const LocalHlsServer&) = delete;

    // Port 0 picks any free port. False when the address cannot be bound.
    bool start(const std::string& documentRoot, int port);
    void stop();
    bool isRunning() const;
    int port() const;
    const std::string& documentRoot() const { return root_; }

    // The file a request path maps to, or nullopt when it must be refused.
    static std::optional<std::string> resolve(const std::string& documentRoot, std::string_view requestPath);
    // The same under a root that is already free of links.
    static std::optional<std::string> resolveInRealRoot(const std::string& realRoot, std::string_view requestPath);

private:
    std::unique_ptr<net::HttpServer> server_;
    std::string root_;
};

}  // namespace download
