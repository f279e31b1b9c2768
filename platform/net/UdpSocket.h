#pragma once
// A UDP socket served by the main run loop: datagrams arrive through the
// receive handler on the main thread, with the sender's address and port.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <netinet/in.h>

namespace net {

// A destination worked out once, for a peer that is sent to again and again.
// Only dotted IPv4 text makes one: no name is looked up.
class UdpEndpoint {
public:
    static std::optional<UdpEndpoint> ipv4(const std::string& host, int port);
    const std::string& host() const { return host_; }
    int port() const { return port_; }

private:
    friend class UdpSocket;
    sockaddr_in addr_{};
    std::string host_;
    int port_ = 0;
};

namespace detail {
struct UdpState;
}

class UdpSocket {
public:
    using ReceiveHandler = std::function<void(const std::string& data, const std::string& fromHost, int fromPort)>;

    UdpSocket();
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // host empty, "0.0.0.0" or "::": every address; port 0: any free port.
    // Address reuse is on so several listeners can share a broadcast port.
    bool bind(const std::string& host, int port);
    int localPort() const;
    bool enableBroadcast(bool enable);

    // Opens an IPv4 socket on first use when bind was not called. True when
    // the whole datagram was handed to the system.
    bool sendTo(const std::string& host, int port, std::string_view bytes);
    bool sendTo(const UdpEndpoint& to, std::string_view bytes);

    // Starts delivery on the main run loop; the handler may close or destroy
    // the socket.
    void setReceiveHandler(ReceiveHandler handler);
    void close();
    bool isOpen() const;
    int fd() const;
    // errno of the last failed call.
    int lastError() const;

private:
    std::shared_ptr<detail::UdpState> state_;
};

}  // namespace net
