/*
 * Sends and receives UDP datagrams on the main run loop without blocking. bind(),
 * enableBroadcast() or the first send opens the descriptor, and reading needs both a descriptor
 * and a handler, which may come in either order. The loop's watcher holds the shared state only
 * weakly, so it does not keep a destroyed socket alive. Socket calls that fail return false and
 * leave an errno in the state.
 */
#include "platform/net/UdpSocket.h"

#include <cerrno>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include "platform/core/RunLoop.h"
#include "platform/net/SocketAddress.h"

namespace net {

namespace detail {

struct UdpState {
    using ReceiveHandler = UdpSocket::ReceiveHandler;
    int fd = -1;
    int family = AF_INET;
    core::RunLoop::WatchId watch = 0;
    std::shared_ptr<ReceiveHandler> handler;
    int lastError = 0;

    // Keeps a descriptor that is already open, whatever its family, and still returns true.
    // Callers that need a certain family must compare it with the family field themselves.
    bool open(int fam) {
        if (fd >= 0) return true;
        fd = ::socket(fam, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            lastError = errno;
            return false;
        }
        family = fam;
        return true;
    }
    void unwatch() {
        if (watch) core::RunLoop::main().unwatchFd(watch);
        watch = 0;
    }
    void close() {
        unwatch();
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

}  // namespace detail

namespace {

using State = detail::UdpState;

void onReadable(const std::weak_ptr<State>& weak) {
    // A bounded batch keeps one busy peer from starving the rest of the loop.
    for (int i = 0; i < 64; ++i) {
        auto st = weak.lock();
        if (!st || st->fd < 0) return;
        // A UDP datagram is at most 65535 bytes with its header, so this buffer holds any one
        // whole.
        char buf[65536];
        detail::SockAddr from;
        from.length = sizeof from.storage;
        ssize_t n = ::recvfrom(st->fd, buf, sizeof buf, 0, from.get(), &from.length);
        // Zero is not an error here: an empty datagram reaches the handler as an empty string.
        if (n < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) st->lastError = errno;
            return;
        }
        // This reference keeps the function alive if the handler replaces itself or destroys the
        // socket.
        auto handler = st->handler;
        if (!handler || !*handler) continue;
        auto [host, port] = detail::describe(from.get());
        (*handler)(std::string(buf, static_cast<size_t>(n)), host, port);
    }
}

// The state is reached through its own type so the watcher needs no socket.
void startWatching(const std::shared_ptr<State>& st) {
    // Does nothing until both descriptor and handler exist, and keeps a watch that is already
    // running, so callers may repeat it freely.
    if (st->fd < 0 || st->watch || !st->handler) return;
    std::weak_ptr<State> weak = st;
    st->watch = core::RunLoop::main().watchFd(st->fd, core::RunLoop::Readable, [weak](int, int) { onReadable(weak); });
}

}  // namespace

UdpSocket::UdpSocket() : state_(std::make_shared<State>()) {}

UdpSocket::~UdpSocket() { close(); }

bool UdpSocket::bind(const std::string& host, int port) {
    detail::SockAddr addr;
    if (!detail::resolve(host, port, AF_UNSPEC, addr, true)) {
        state_->lastError = EADDRNOTAVAIL;
        return false;
    }
    // A socket's family is fixed when it is created, so binding to the other family needs a new
    // one. The handler stays in the state and startWatching attaches it again.
    if (state_->fd >= 0 && state_->family != addr.family()) state_->close();
    if (!state_->open(addr.family())) return false;
    int one = 1;
    ::setsockopt(state_->fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(state_->fd, addr.get(), addr.length) != 0) {
        state_->lastError = errno;
        return false;
    }
    startWatching(state_);
    return true;
}

int UdpSocket::localPort() const { return detail::localPortOf(state_->fd); }

bool UdpSocket::enableBroadcast(bool enable) {
    if (!state_->open(AF_INET)) return false;
    int on = enable ? 1 : 0;
    if (::setsockopt(state_->fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
        state_->lastError = errno;
        return false;
    }
    return true;
}

bool UdpSocket::sendTo(const std::string& host, int port, std::string_view bytes) {
    if (!state_->open(AF_INET)) return false;
    detail::SockAddr to;
    // Resolved in the family of the open socket, since an IPv4 socket cannot send to an IPv6
    // address.
    if (host.empty() || !detail::resolve(host, port, state_->family, to, false)) {
        state_->lastError = EHOSTUNREACH;
        return false;
    }
    ssize_t n = ::sendto(state_->fd, bytes.data(), bytes.size(), MSG_NOSIGNAL, to.get(), to.length);
    if (n < 0) {
        state_->lastError = errno;
        return false;
    }
    // An unbound socket now has a port; replies to it should be delivered.
    startWatching(state_);
    return static_cast<size_t>(n) == bytes.size();
}

std::optional<UdpEndpoint> UdpEndpoint::ipv4(const std::string& host, int port) {
    // Checked before the cast, which would wrap: 65536 would become port 0 and -1 would become
    // 65535.
    if (port < 0 || port > 65535) return std::nullopt;
    UdpEndpoint e;
    e.addr_.sin_family = AF_INET;
    e.addr_.sin_port = htons(static_cast<uint16_t>(port));
    if (::inet_pton(AF_INET, host.c_str(), &e.addr_.sin_addr) != 1) return std::nullopt;
    e.host_ = host;
    e.port_ = port;
    return e;
}

bool UdpSocket::sendTo(const UdpEndpoint& to, std::string_view bytes) {
    if (!state_->open(AF_INET)) return false;
    // open() keeps a socket bound to IPv6, which cannot take this IPv4 address.
    if (state_->family != AF_INET) {
        state_->lastError = EAFNOSUPPORT;
        return false;
    }
    ssize_t n = ::sendto(state_->fd, bytes.data(), bytes.size(), MSG_NOSIGNAL,
                         reinterpret_cast<const sockaddr*>(&to.addr_), sizeof to.addr_);
    if (n < 0) {
        state_->lastError = errno;
        return false;
    }
    startWatching(state_);
    return static_cast<size_t>(n) == bytes.size();
}

void UdpSocket::setReceiveHandler(ReceiveHandler handler) {
    state_->handler = std::make_shared<ReceiveHandler>(std::move(handler));
    startWatching(state_);
}

// The handler is kept, so a later bind() or send resumes delivery.
void UdpSocket::close() { state_->close(); }

bool UdpSocket::isOpen() const { return state_->fd >= 0; }

int UdpSocket::fd() const { return state_->fd; }

int UdpSocket::lastError() const { return state_->lastError; }

}  // namespace net
