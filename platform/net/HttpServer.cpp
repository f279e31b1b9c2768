#include "platform/net/HttpServer.h"

#include <netinet/in.h>
#include <netinet/tcp.h>

#include <httplib.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <regex>
#include <thread>

#include <sys/stat.h>

namespace net {
namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxRequestBody = 64u << 20;

// ASCII only: header names and extensions must not follow the process locale.
char lowerAscii(unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); }

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(static_cast<unsigned char>(a[i])) != lowerAscii(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

std::string contentTypeFor(const std::string& path) {
    static const std::pair<const char*, const char*> types[] = {
        {".m3u8", "application/vnd.apple.mpegurl"}, {".ts", "video/mp2t"}, {".mp4", "video/mp4"},
        {".m4v", "video/mp4"}, {".mp3", "audio/mpeg"}, {".aac", "audio/aac"}, {".html", "text/html"},
        {".htm", "text/html"}, {".txt", "text/plain"}, {".json", "application/json"}, {".xml", "text/xml"},
        {".css", "text/css"}, {".js", "application/javascript"}, {".png", "image/png"}, {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"}, {".gif", "image/gif"}, {".key", "application/octet-stream"},
    };
    std::string ext = fs::path(path).extension().string();
    for (auto& c : ext) c = lowerAscii(static_cast<unsigned char>(c));
    for (const auto& [e, t] : types)
        if (ext == e) return t;
    return "application/octet-stream";
}

// Sends a file by pieces so large media never sits in memory; the server
// library cuts out the requested byte ranges.
bool sendFile(const std::string& path, const std::string& contentType, httplib::Response& res) {
    struct stat sb{};
    if (::stat(path.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode)) return false;
    std::shared_ptr<std::FILE> file(std::fopen(path.c_str(), "rb"), [](std::FILE* f) {
        if (f) std::fclose(f);
    });
    if (!file) return false;
    size_t size = static_cast<size_t>(sb.st_size);
    // Left unset so the server library answers a Range with 206 and Content-Range.
    res.set_header("Accept-Ranges", "bytes");
    res.set_content_provider(size, contentType, [file](size_t offset, size_t length, httplib::DataSink& sink) {
        char buf[64 * 1024];
        if (fseeko(file.get(), static_cast<off_t>(offset), SEEK_SET) != 0) return false;
        size_t n = std::fread(buf, 1, std::min(length, sizeof buf), file.get());
        if (n == 0) return false;
        return sink.write(buf, n);
    });
    return true;
}

struct Route {
    std::string method;
    std::regex pattern;
    HttpServer::Handler handler;
};

struct Mount {
    std::string prefix;  // without a trailing "/"
    fs::path folder;     // canonical
};

// The file a request names inside a served folder, or the status to refuse it with.
std::pair<int, std::string> resolveInFolder(const Mount& mount, const std::string& rest) {
    if (rest.find('\0') != std::string::npos) return {400, {}};
    // Each component is checked before the file system is asked anything.
    fs::path relative;
    size_t pos = 0;
    while (pos <= rest.size()) {
        size_t next = rest.find('/', pos);
        if (next == std::string::npos) next = rest.size();
        std::string part = rest.substr(pos, next - pos);
        if (part == "..") return {403, {}};
        if (!part.empty() && part != ".") relative /= part;
        pos = next + 1;
    }
    if (relative.empty()) return {404, {}};
    std::error_code ec;
    fs::path real = fs::canonical(mount.folder / relative, ec);
    if (ec) return {404, {}};
    // Symlinks are resolved above, so this also stops links that leave the folder.
    auto [folderEnd, realIt] = std::mismatch(mount.folder.begin(), mount.folder.end(), real.begin(), real.end());
    if (folderEnd != mount.folder.end()) return {403, {}};
    if (!fs::is_regular_file(real, ec)) return {404, {}};
    return {200, real.string()};
}

}  // namespace

std::optional<std::string> ServerRequest::header(std::string_view name) const {
    for (const auto& [k, v] : headers)
        if (equalsIgnoreCase(k, name)) return v;
    return std::nullopt;
}

struct HttpServer::Impl {
    mutable std::mutex mutex;
    std::vector<Route> routes;
    std::vector<Mount> mounts;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    std::string host;
    int port = 0;
    std::atomic<bool> running{false};

    void dispatch(const httplib::Request& req, httplib::Response& res) {
        std::string method = req.method;
        HttpServer::Handler handler;
        std::smatch match;
        std::optional<Mount> mount;
        {
            std::lock_guard lock(mutex);
            for (const auto& r : routes) {
                bool methodOk = r.method == method || (method == "HEAD" && r.method == "GET");
                if (methodOk && std::regex_match(req.path, match, r.pattern)) {
                    handler = r.handler;
                    break;
                }
            }
            if (!handler && (method == "GET" || method == "HEAD")) {
                size_t best = 0;
                for (const auto& m : mounts) {
                    bool under = req.path.compare(0, m.prefix.size(), m.prefix) == 0 &&
                                 (req.path.size() == m.prefix.size() || req.path[m.prefix.size()] == '/' ||
                                  m.prefix.empty());
                    if (under && (!mount || m.prefix.size() >= best)) {
                        mount = m;
                        best = m.prefix.size();
                    }
                }
            }
        }
        if (handler) {
            ServerRequest in;
            in.method = method;
            in.path = req.path;
            for (const auto& [k, v] : req.params) in.query.emplace(k, v);
            for (const auto& [k, v] : req.headers) in.headers.emplace_back(k, v);
            in.body = req.body;
            in.remoteAddress = req.remote_addr;
            in.remotePort = req.remote_port;
            for (const auto& m : match) in.matches.push_back(m.str());
            ServerResponse out;
            try {
                handler(in, out);
            } catch (...) {
                res.status = 500;
                return;
            }
            for (const auto& [k, v] : out.headers) res.set_header(k, v);
            if (!out.filePath.empty()) {
                std::string type = out.contentType == "text/plain" ? contentTypeFor(out.filePath) : out.contentType;
                if (!sendFile(out.filePath, type, res)) res.status = 404;
                else if (out.status != 200) res.status = out.status;
                return;
            }
            res.status = out.status;
            res.set_content(out.body, out.contentType.c_str());
            return;
        }
        if (mount) {
            auto [status, path] = resolveInFolder(*mount, req.path.substr(mount->prefix.size()));
            if (status != 200 || !sendFile(path, contentTypeFor(path), res)) res.status = status == 200 ? 404 : status;
            return;
        }
        res.status = 404;
    }
};

HttpServer::HttpServer() : impl_(std::make_unique<Impl>()) {}

HttpServer::~HttpServer() { stop(); }

bool HttpServer::route(const std::string& method, const std::string& pattern, Handler handler) {
    try {
        std::regex re(pattern);
        std::lock_guard lock(impl_->mutex);
        impl_->routes.push_back({method, std::move(re), std::move(handler)});
        return true;
    } catch (const std::regex_error&) {
        return false;
    }
}

bool HttpServer::serveFolder(const std::string& prefix, const std::string& folder) {
    std::error_code ec;
    fs::path real = fs::canonical(folder, ec);
    if (ec || !fs::is_directory(real, ec)) return false;
    std::string p = prefix;
    while (!p.empty() && p.back() == '/') p.pop_back();
    if (!p.empty() && p.front() != '/') p.insert(p.begin(), '/');
    std::lock_guard lock(impl_->mutex);
    std::erase_if(impl_->mounts, [&](const Mount& m) { return m.prefix == p; });
    impl_->mounts.push_back({p, real});
    return true;
}

bool HttpServer::start(const std::string& host, int port) {
    stop();
    auto server = std::make_unique<httplib::Server>();
    server->set_payload_max_length(kMaxRequestBody);
    server->set_keep_alive_timeout(2);
    // The library's default also sets SO_REUSEPORT, which would let a second
    // server share (and steal requests from) a port that is already taken.
    // TCP_NODELAY (inherited by accepted sockets on Linux): without it the
    // short tail of every file waits for the client's delayed ACK, about
    // 15 ms per request, which dominates serving many small segments.
    server->set_socket_options([](int sock) {
        int one = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    });
    auto dispatch = [impl = impl_.get()](const httplib::Request& req, httplib::Response& res) {
        impl->dispatch(req, res);
    };
    server->Get(".*", dispatch);
    server->Post(".*", dispatch);
    server->Put(".*", dispatch);
    server->Patch(".*", dispatch);
    server->Delete(".*", dispatch);
    server->Options(".*", dispatch);

    std::string bindHost = host.empty() ? "127.0.0.1" : host;
    int bound = port == 0 ? server->bind_to_any_port(bindHost) : (server->bind_to_port(bindHost, port) ? port : -1);
    if (bound <= 0) return false;

    auto* raw = server.get();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([raw, finished] {
        raw->listen_after_bind();
        finished->store(true);
    });
    // stop() only reaches a server whose loop has begun.
    while (!raw->is_running() && !finished->load()) std::this_thread::yield();
    if (finished->load()) {
        thread.join();
        return false;
    }
    std::lock_guard lock(impl_->mutex);
    impl_->host = bindHost;
    impl_->port = bound;
    impl_->server = std::move(server);
    impl_->thread = std::move(thread);
    impl_->running = true;
    return true;
}

int HttpServer::port() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->running ? impl_->port : 0;
}

std::string HttpServer::host() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->host;
}

bool HttpServer::isRunning() const { return impl_->running; }

void HttpServer::stop() {
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    {
        std::lock_guard lock(impl_->mutex);
        server = std::move(impl_->server);
        thread = std::move(impl_->thread);
        impl_->running = false;
        impl_->port = 0;
    }
    if (server) server->stop();
    if (thread.joinable()) thread.join();
}

}  // namespace net
