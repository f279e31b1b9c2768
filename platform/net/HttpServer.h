#pragma once
// An embedded HTTP server on its own threads. It binds exactly the address it
// is given and serves files only from inside the folders it was handed.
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
    std::string path;  // decoded, without the query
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

class HttpServer {
public:
    using Handler = std::function<void(const ServerRequest&, ServerResponse&)>;

    HttpServer();
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Routes and folders may be added before or after start. The pattern is a
    // regex matched against the whole path; method is "GET", "POST", "PUT",
    // "DELETE", "HEAD" or "OPTIONS".
    // False when the pattern is no valid regex.
    bool route(const std::string& method, const std::string& pattern, Handler handler);
    // Serves GET/HEAD under the URL prefix (such as "/media") from folder.
    bool serveFolder(const std::string& prefix, const std::string& folder);

    // Binds host:port (port 0: any free port) and serves on background
    // threads. False when the address cannot be bound.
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
