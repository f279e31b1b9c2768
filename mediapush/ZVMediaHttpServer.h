#pragma once
// The embedded HTTP server the media utilities configure: a service type to
// announce, a port, a document root and a connection class. It binds only
// the given interface address and serves only files inside the document root
// (no "..", no escaped "..", no link leading out).
#include <memory>
#include <mutex>
#include <string>

#include "platform/core/Error.h"
#include "platform/net/HttpServer.h"

class ZVMediaHttpServer {
public:
    enum class ConnectionClass { Default, ZVHTTPConnection };
    static constexpr const char* kErrorDomain = "HTTPServerErrorDomain";

    ZVMediaHttpServer();
    ~ZVMediaHttpServer();
    ZVMediaHttpServer(const ZVMediaHttpServer&) = delete;
    ZVMediaHttpServer& operator=(const ZVMediaHttpServer&) = delete;

    void setType(const std::string& type);
    void setPort(int port);
    void setInterface(const std::string& address);
    void setConnectionClass(ConnectionClass c);
    void setDocumentRoot(const std::string& folder);

    std::string type() const;
    int port() const;  // the configured port
    std::string interfaceAddress() const;
    std::string documentRoot() const;

    // Binds interface:port and announces the service type. False with an
    // error when the address is empty, the root is no folder or the port is taken.
    bool start(core::ErrorPtr* error = nullptr);
    void stop();
    bool isRunning() const;
    int listeningPort() const;  // 0 when not running

private:
    mutable std::mutex mutex_;
    std::string type_;
    int port_ = 0;
    std::string interface_;
    ConnectionClass connectionClass_ = ConnectionClass::Default;
    std::string documentRoot_;
    std::unique_ptr<net::HttpServer> server_;
    long long announcement_ = 0;
};
