#pragma once
// Non-blocking TCP on the main run loop. Every handler runs on the main
// thread and may close or drop the socket it was called for.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/Error.h"

namespace net {

namespace detail {
struct TcpState;
struct ListenerState;
}  // namespace detail

// Socket failures carry errno in this domain.
inline constexpr const char* kPOSIXErrorDomain = "NSPOSIXErrorDomain";

class TcpSocket : public std::enable_shared_from_this<TcpSocket> {
public:
    using ConnectHandler = std::function<void(const core::ErrorPtr& error)>;  // null: connected
    using DataHandler = std::function<void(std::string_view data)>;
    // Null error: the peer closed in order.
    using CloseHandler = std::function<void(const core::ErrorPtr& error)>;

    static std::shared_ptr<TcpSocket> create();
    ~TcpSocket();
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    // host is an address or a name (a name is resolved before connecting).
    // False when the attempt could not even start; otherwise the handler
    // tells how it ended.
    bool connect(const std::string& host, int port, ConnectHandler onConnected, double timeoutSeconds = 30);
    void setDataHandler(DataHandler handler);
    void setCloseHandler(CloseHandler handler);
    // Queued and sent as the peer accepts it; false when closed.
    bool write(std::string_view bytes);
    size_t pendingWriteBytes() const;
    // Closes once the queued bytes are out.
    void closeAfterWriting();
    void close();

    bool isConnected() const;
    std::string remoteHost() const;
    int remotePort() const;
    int localPort() const;

private:
    friend class TcpListener;
    TcpSocket();
    std::shared_ptr<detail::TcpState> state_;
};

class TcpListener {
public:
    using AcceptHandler = std::function<void(std::shared_ptr<TcpSocket> connection)>;

    TcpListener();
    ~TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    // host empty: every address; port 0: any free port.
    bool listen(const std::string& host, int port, AcceptHandler onAccept, int backlog = 16);
    int port() const;
    void close();
    bool isListening() const;

private:
    std::shared_ptr<detail::ListenerState> state_;
};

}  // namespace net
