#pragma once
// An embedded HTTP server on its own threads. It binds exactly the address it
// is given and serves files only from inside the folders it was handed.
// Connections are served by a few event-driven poller threads, so a client
// that is slow to send its request holds a connection slot but no thread.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace net {

struct ServerRequest {
    std::string method;
    std::string path;                          // decoded, without the query
    std::map<std::string, std::string> query;  // first value of each name
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string remoteAddress;
    int remotePort = 0;
    // Captures of a regex pattern; [0] is the whole path.
    std::vector<std::string> matches;

    std::optional<std::string> header(std::string_view name) const;
};

struct ServerResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string contentType = "text/plain";
    // When set, the file is sent instead of body (byte ranges honoured).
    std::string filePath;
};

// What one server allows its clients. The defaults come from the settings
// "net.server.*" (see fromSettings) when the server starts.
struct ServerLimits {
    // Request bodies of POST and PUT routes; others take none. Past it: 413.
    // No route of ours reads more than a small form; a body is held in memory.
    uint64_t maxBodyBytes = 1ull << 20;
    // A connection that sends or takes nothing for this long is closed.
    int idleSeconds = 10;
    // The whole request head (line and headers) must arrive within this time.
    int requestHeadSeconds = 10;
    // The whole request, head and body, must arrive within this time; a body
    // dripped a byte at a time is cut here rather than held for ever.
    int requestSeconds = 30;
    int maxConnections = 1024;
    // 0: no per-address limit, for a server bound to loopback, whose every
    // client is this machine's one address.
    int maxConnectionsPerAddress = 64;
    // The last slots are kept for addresses that hold fewer than
    // fewConnections: once the others fill the rest, a further connection of
    // an address holding more waits unserved (for at most the head deadline)
    // until one of the rest is free. Not used without a per-address limit.
    int reservedConnections = 128;
    int fewConnections = 4;
    // Per connection, for the request head and its bookkeeping.
    size_t connectionMemoryBytes = 32u << 10;
    int threads = 4;

    static ServerLimits fromSettings();
};

// The regular file that `relative` (a request path below a served folder)
// names inside `folder` (canonical), if any: no "..", no escaped "..", no
// link leading out, nothing but a regular file.
std::optional<std::string> fileInFolder(const std::filesystem::path& folder, std::string_view relative);

class HttpServer {
public:
    using Handler = std::function<void(const ServerRequest&, ServerResponse&)>;
    // Ignored: the route answers without its request body, which is read
    // and dropped as it arrives (the cap and the request deadline still
    // hold), so that unfinished bodies cost the server no memory.
    enum class Body { Kept, Ignored };

    HttpServer();
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Routes and folders may be added before or after start. The pattern is a
    // regex matched against the whole path; method is "GET", "POST", "PUT",
    // "DELETE", "HEAD" or "OPTIONS".
    // False when the pattern is no valid regex.
    bool route(const std::string& method, const std::string& pattern, Handler handler, Body body = Body::Kept);
    // Serves GET/HEAD under the URL prefix (such as "/media") from folder.
    bool serveFolder(const std::string& prefix, const std::string& folder);

    // Takes effect at the next start.
    void setLimits(const ServerLimits& limits);

    // Binds host:port (port 0: any free port) and serves on background
    // threads. The host is a numeric IPv4 or IPv6 address. False when the
    // address cannot be bound.
    bool start(const std::string& host = "127.0.0.1", int port = 0);
    int port() const;
    std::string host() const;
    bool isRunning() const;
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace net
