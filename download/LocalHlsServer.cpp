#include "download/LocalHlsServer.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>

#include "download/HlsLocalFiles.h"
#include "platform/core/FileLocations.h"
#include "platform/core/Log.h"
#include "platform/net/HttpServer.h"

namespace download {

namespace {

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::optional<std::string> realPath(const std::string& path) {
    char buf[PATH_MAX];
    if (!::realpath(path.c_str(), buf)) return std::nullopt;
    return std::string(buf);
}

const char* contentTypeFor(std::string_view name) {
    if (endsWith(name, ".m3u8")) return "application/x-mpegURL";
    if (endsWith(name, ".mp4")) return "video/mp4";
    if (endsWith(name, ".m4s")) return "video/iso.segment";
    if (endsWith(name, ".key")) return "application/octet-stream";
    return "video/mp2t";
}

// What a programme's folder holds for a player: playlists, segments, their
// initialisation sections and keys (served to this device's own player only,
// the server listening on loopback).
bool servedName(std::string_view file) {
    for (std::string_view ext : {".m3u8", ".ts", ".m4s", ".mp4", ".key"})
        if (endsWith(file, ext)) return true;
    return false;
}

}  // namespace

LocalHlsServer::LocalHlsServer() = default;

LocalHlsServer::~LocalHlsServer() { stop(); }

std::optional<std::string> LocalHlsServer::resolve(const std::string& documentRoot, std::string_view requestPath) {
    auto root = realPath(documentRoot);
    if (!root) return std::nullopt;
    return resolveInRealRoot(*root, requestPath);
}

std::optional<std::string> LocalHlsServer::resolveInRealRoot(const std::string& root, std::string_view requestPath) {
    if (requestPath.empty() || requestPath.front() != '/') return std::nullopt;
    requestPath.remove_prefix(1);
    size_t slash = requestPath.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    std::string_view folder = requestPath.substr(0, slash);
    std::string_view file = requestPath.substr(slash + 1);
    if (!isSafePathComponent(folder) &&
        !(folder.size() == 33 && folder.front() == '~' && isSafePathComponent(folder.substr(1))))
        return std::nullopt;
    if (!isSafePathComponent(file) || !servedName(file)) return std::nullopt;
    const std::string folderPath = core::files::join(root, folder);
    const std::string filePath = core::files::join(folderPath, file);
    // Two plain components under a real root name a file inside it unless
    // one of them is a link; only then is the whole path resolved and checked.
    struct stat st {};
    bool linked = ::lstat(folderPath.c_str(), &st) != 0 || S_ISLNK(st.st_mode);
    if (!linked) linked = ::lstat(filePath.c_str(), &st) != 0 || S_ISLNK(st.st_mode);
    if (!linked) return S_ISREG(st.st_mode) ? std::optional<std::string>(filePath) : std::nullopt;
    auto target = realPath(filePath);
    if (!target || !core::files::isInside(*target, root)) return std::nullopt;
    if (::stat(target->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return target;
}

bool LocalHlsServer::start(const std::string& documentRoot, int port) {
    stop();
    root_ = documentRoot;
    core::files::makeDirs(root_);
    core::log::infof("Setting document root: %s", root_.c_str());
    server_ = std::make_unique<net::HttpServer>();
    // The root is resolved once; each request then costs two lstat calls.
    auto realRoot = realPath(root_);
    if (!realRoot) {
        core::log::errorf("Error starting HTTP Server: no document root %s", root_.c_str());
        server_.reset();
        return false;
    }
    auto handler = [root = *realRoot](const net::ServerRequest& request, net::ServerResponse& response) {
        auto file = resolveInRealRoot(root, request.path);
        if (!file) {
            response.status = 404;
            response.body = "Not Found";
            return;
        }
        response.status = 200;
        response.contentType = contentTypeFor(*file);
        response.filePath = *file;
    };
    server_->route("GET", "/.*", handler);
    server_->route("HEAD", "/.*", handler);
    // Every client of a loopback server is this machine's one address: a
    // per-address limit would let any local process shut the player out.
    // The head deadline and the idle limit still end idle sockets.
    net::ServerLimits limits = net::ServerLimits::fromSettings();
    limits.maxConnectionsPerAddress = 0;
    server_->setLimits(limits);
    if (!server_->start("127.0.0.1", port)) {
        core::log::errorf("Error starting HTTP Server: cannot bind 127.0.0.1:%d", port);
        server_.reset();
        return false;
    }
    return true;
}

void LocalHlsServer::stop() {
    if (server_) server_->stop();
    server_.reset();
}

bool LocalHlsServer::isRunning() const { return server_ && server_->isRunning(); }

int LocalHlsServer::port() const { return server_ ? server_->port() : 0; }

}  // namespace download
