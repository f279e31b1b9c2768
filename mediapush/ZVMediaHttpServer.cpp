/*
 * Wraps a platform HTTP server so that it can be configured, started, announced as a service and
 * stopped from different threads. The setters only store values under the mutex; start reads them,
 * so a change made while running takes effect at the next start. A successful start hands over the
 * listening server and its announcement, and stop takes both back.
 */
#include "mediapush/ZVMediaHttpServer.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "mediapush/ZVHTTPConnection.h"
#include "platform/core/FileLocations.h"
#include "platform/sdk/ServiceAnnouncer.h"

namespace {

core::ErrorPtr serverError(long code, std::string text) {
    return std::make_shared<core::Error>(ZVMediaHttpServer::kErrorDomain, code, std::move(text));
}

namespace fs = std::filesystem;

}  // namespace

ZVMediaHttpServer::ZVMediaHttpServer() = default;

// Destroying a running server also withdraws its announcement and stops listening, so owners may
// simply replace the object.
ZVMediaHttpServer::~ZVMediaHttpServer() { stop(); }

void ZVMediaHttpServer::setType(const std::string& type) {
    std::lock_guard lock(mutex_);
    type_ = type;
}

void ZVMediaHttpServer::setPort(int port) {
    std::lock_guard lock(mutex_);
    port_ = port;
}

void ZVMediaHttpServer::setInterface(const std::string& address) {
    std::lock_guard lock(mutex_);
    interface_ = address;
}

void ZVMediaHttpServer::setConnectionClass(ConnectionClass c) {
    std::lock_guard lock(mutex_);
    connectionClass_ = c;
}

void ZVMediaHttpServer::setDocumentRoot(const std::string& folder) {
    std::lock_guard lock(mutex_);
    documentRoot_ = folder;
}

std::string ZVMediaHttpServer::type() const {
    std::lock_guard lock(mutex_);
    return type_;
}

int ZVMediaHttpServer::port() const {
    std::lock_guard lock(mutex_);
    return port_;
}

std::string ZVMediaHttpServer::interfaceAddress() const {
    std::lock_guard lock(mutex_);
    return interface_;
}

std::string ZVMediaHttpServer::documentRoot() const {
    std::lock_guard lock(mutex_);
    return documentRoot_;
}

bool ZVMediaHttpServer::start(core::ErrorPtr* error) {
    // Must come before the lock, since stop takes the same non-recursive mutex. It also means that
    // a start which fails below leaves nothing running.
    stop();
    std::lock_guard lock(mutex_);
    auto fail = [&](long code, std::string text) {
        if (error) *error = serverError(code, std::move(text));
        return false;
    };
    if (interface_.empty()) return fail(1, "No interface address to listen on");
    // Port 0 passes on purpose as "any free port"; listeningPort then gives the real one.
    if (port_ < 0 || port_ > 65535) return fail(2, "Bad port");
    auto server = std::make_unique<net::HttpServer>();
    if (!server->serveFolder("/", documentRoot_)) return fail(3, "Document root is no folder: " + documentRoot_);
    // Every other method, POST of the default connection included, is
    // answered 405 by the platform server.
    if (connectionClass_ == ConnectionClass::ZVHTTPConnection)
        server->route("POST", ".*", &ZVHTTPConnection::httpResponseForMethod, net::HttpServer::Body::Ignored);
    // The platform server types ".mov" as plain bytes; the box decides what to play by the type.
    std::error_code ec;
    // The handler captures the resolved root by value, so it needs no lock and a later
    // setDocumentRoot cannot move a running server.
    fs::path root = fs::canonical(documentRoot_, ec);
    server->route("GET", R"(.*\.[mM][oO][vV])",
                  [root](const net::ServerRequest& request, net::ServerResponse& response) {
                      if (auto file = net::fileInFolder(root, request.path)) {
                          response.filePath = *file;
                          response.contentType = "video/quicktime";
                      } else {
                          response.status = 404;
                          response.body = "Not Found";
                      }
                  });
    if (!server->start(interface_, port_))
        return fail(4, "Could not listen on " + interface_ + ":" + std::to_string(port_));
    // Stored only once listening has succeeded, so server_ is never a server that failed to bind.
    server_ = std::move(server);
    // Announces the bound port rather than port_: with 0 configured and 50123 bound, clients are
    // told 50123.
    if (!type_.empty()) announcement_ = sdk::ServiceAnnouncer::shared().announce(type_, "", "", server_->port());
    if (error) error->reset();
    return true;
}

void ZVMediaHttpServer::stop() {
    std::unique_ptr<net::HttpServer> server;
    long long announcement = 0;
    {
        // Both members are taken out under the lock but shut down after it is released, so other
        // threads are not held up by the shutdown. A second call finds null and 0 and does
        // nothing.
        std::lock_guard lock(mutex_);
        server = std::move(server_);
        announcement = announcement_;
        announcement_ = 0;
    }
    // Withdrawn first, so that the service is no longer advertised when the listener goes away.
    if (announcement) sdk::ServiceAnnouncer::shared().withdraw(announcement);
    if (server) server->stop();
}

bool ZVMediaHttpServer::isRunning() const {
    std::lock_guard lock(mutex_);
    return server_ && server_->isRunning();
}

int ZVMediaHttpServer::listeningPort() const {
    std::lock_guard lock(mutex_);
    return server_ ? server_->port() : 0;
}
