/*
 * Runs TCP connections and listeners on the main run loop without blocking. Each socket object
 * owns a shared state with the descriptor, the send queue and the handlers; loop callbacks hold
 * that state only weakly, so they do not keep a destroyed socket alive. connect() starts an
 * attempt that finishConnect or failConnect settles from the loop; from then on flush empties the
 * queue and readAvailable feeds the data handler. A handler may close its socket, so the
 * descriptor is checked again after a call.
 */
#include "platform/net/TcpSocket.h"

#include <cerrno>
#include <cstring>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <unistd.h>

#include "platform/core/RunLoop.h"
#include "platform/net/SocketAddress.h"

namespace net {

namespace detail {

// Can outlive the socket while a callback holds it. fd is -1 when closed; connecting and connected
// are not both true, and shut() clears both. The handlers are shared so that a call in progress
// survives its own replacement.
struct TcpState {
    int fd = -1;
    bool connecting = false;
    bool connected = false;
    bool closeAfterWrite = false;
    core::RunLoop::WatchId watch = 0;
    int watchEvents = 0;
    std::string outbox;
    // Bytes at the front of outbox that the kernel has taken; they stay there until the whole
    // queue is sent, which avoids moving the rest after each partial send.
    size_t outboxSent = 0;
    std::shared_ptr<TcpSocket::ConnectHandler> onConnect;
    std::shared_ptr<TcpSocket::DataHandler> onData;
    std::shared_ptr<TcpSocket::CloseHandler> onClose;
    core::TimerPtr connectTimer;
    std::string remoteHost;
    int remotePort = 0;

    size_t pending() const { return outbox.size() - outboxSent; }

    void unwatch() {
        if (watch) core::RunLoop::main().unwatchFd(watch);
        watch = 0;
        watchEvents = 0;
    }
    // Closes silently: no handler is called, and unsent bytes are dropped. The watch goes before
    // the descriptor is closed, because the kernel may give the same number to the next socket.
    // Data and close handlers and the remote address are kept. A second call finds nothing left to
    // do.
    void shut() {
        unwatch();
        if (connectTimer) connectTimer->invalidate();
        connectTimer.reset();
        if (fd >= 0) ::close(fd);
        fd = -1;
        connecting = connected = false;
        outbox.clear();
        outboxSent = 0;
    }
};

struct ListenerState {
    int fd = -1;
    core::RunLoop::WatchId watch = 0;
    std::shared_ptr<TcpListener::AcceptHandler> onAccept;
    void shut() {
        if (watch) core::RunLoop::main().unwatchFd(watch);
        watch = 0;
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

}  // namespace detail

namespace {

using State = detail::TcpState;

core::ErrorPtr posixError(int err) { return std::make_shared<core::Error>(kPOSIXErrorDomain, err, std::strerror(err)); }

void handleEvents(const std::weak_ptr<State>& weak, int events);

// Watches only what the state needs: writability while connecting or while
// bytes wait, readability once someone listens for data or a close.
void updateWatch(const std::shared_ptr<State>& st) {
    if (st->fd < 0) return;
    int want = 0;
    if (st->connecting || st->pending() > 0) want |= core::RunLoop::Writable;
    if (st->connected && (st->onData || st->onClose)) want |= core::RunLoop::Readable;
    if (want == st->watchEvents && (want == 0 || st->watch)) return;
    st->unwatch();
    if (want == 0) return;
    std::weak_ptr<State> weak = st;
    st->watch = core::RunLoop::main().watchFd(st->fd, want, [weak](int, int ev) { handleEvents(weak, ev); });
    st->watchEvents = want;
}

// The handler is taken out before the state is shut, so it runs at most once and finds a closed
// socket that it may connect again.
void failConnect(const std::shared_ptr<State>& st, int err) {
    auto handler = st->onConnect;
    st->onConnect.reset();
    st->shut();
    if (handler && *handler) (*handler)(posixError(err));
}

void closeWithError(const std::shared_ptr<State>& st, core::ErrorPtr error) {
    auto handler = st->onClose;
    st->shut();
    if (handler && *handler) (*handler)(error);
}

// Sends until the queue is empty or the kernel takes no more. If 100 bytes wait and send takes 60,
// outboxSent becomes 60 and the next round offers the last 40; on EAGAIN updateWatch asks for
// Writable and a later event continues.
void flush(const std::shared_ptr<State>& st) {
    while (st->fd >= 0 && st->pending() > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into EPIPE rather than a SIGPIPE, which by
        // default would end the process.
        ssize_t n = ::send(st->fd, st->outbox.data() + st->outboxSent, st->pending(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) break;
            closeWithError(st, posixError(errno));
            return;
        }
        st->outboxSent += static_cast<size_t>(n);
    }
    if (st->fd < 0) return;
    if (st->pending() == 0) {
        st->outbox.clear();
        st->outboxSent = 0;
        if (st->closeAfterWrite) {
            st->shut();
            return;
        }
    }
    updateWatch(st);
}

void finishConnect(const std::shared_ptr<State>& st) {
    int err = 0;
    socklen_t len = sizeof err;
    // Writable only says that the attempt is over; SO_ERROR tells whether it succeeded.
    if (::getsockopt(st->fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    if (err != 0) {
        failConnect(st, err);
        return;
    }
    st->connecting = false;
    st->connected = true;
    if (st->connectTimer) st->connectTimer->invalidate();
    st->connectTimer.reset();
    auto handler = st->onConnect;
    st->onConnect.reset();
    updateWatch(st);
    if (handler && *handler) (*handler)(nullptr);
    // Sends what was queued while connecting and carries out a waiting closeAfterWriting(). The
    // handler may have closed the socket, hence the check.
    if (st->fd >= 0) flush(st);
}

void readAvailable(const std::shared_ptr<State>& st) {
    // At most 16 reads of 64 KiB, or 1 MiB, per event, so that one fast sender does not hold up
    // the loop; the rest waits for a later event. Without a data handler the bytes are read and
    // dropped.
    for (int i = 0; i < 16 && st->fd >= 0; ++i) {
        char buf[65536];
        ssize_t n = ::recv(st->fd, buf, sizeof buf, 0);
        if (n == 0) {
            closeWithError(st, nullptr);
            return;
        }
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
            closeWithError(st, posixError(errno));
            return;
        }
        auto handler = st->onData;
        if (handler && *handler) (*handler)(std::string_view(buf, static_cast<size_t>(n)));
    }
}

void handleEvents(const std::weak_ptr<State>& weak, int events) {
    auto st = weak.lock();
    if (!st || st->fd < 0) return;
    if (st->connecting) {
        finishConnect(st);
        return;
    }
    if (events & core::RunLoop::Writable) flush(st);
    if (st->fd >= 0 && st->connected && (events & core::RunLoop::Readable)) readAvailable(st);
}

}  // namespace

TcpSocket::TcpSocket() : state_(std::make_shared<State>()) {}

std::shared_ptr<TcpSocket> TcpSocket::create() { return std::shared_ptr<TcpSocket>(new TcpSocket()); }

TcpSocket::~TcpSocket() { state_->shut(); }

bool TcpSocket::connect(const std::string& host, int port, ConnectHandler onConnected, double timeoutSeconds) {
    auto st = state_;
    st->shut();
    st->closeAfterWrite = false;
    detail::SockAddr addr;
    if (host.empty() || port <= 0 || !detail::resolve(host, port, AF_UNSPEC, addr, false)) return false;
    st->fd = ::socket(addr.family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (st->fd < 0) return false;
    int one = 1;
    ::setsockopt(st->fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto [h, p] = detail::describe(addr.get());
    st->remoteHost = h;
    st->remotePort = p;
    st->onConnect = std::make_shared<ConnectHandler>(std::move(onConnected));
    st->connecting = true;
    // Even an immediate success leaves connecting set: the socket is then writable, and
    // finishConnect reports it from the loop.
    int rc = ::connect(st->fd, addr.get(), addr.length);
    if (rc != 0 && errno != EINPROGRESS) {
        // Reported from the loop like any other outcome, never from inside connect().
        int err = errno;
        std::weak_ptr<State> weak = st;
        core::RunLoop::main().post([weak, err] {
            if (auto s = weak.lock(); s && s->connecting) failConnect(s, err);
        });
        return true;
    }
    std::weak_ptr<State> weak = st;
    if (timeoutSeconds > 0) {
        st->connectTimer = core::RunLoop::main().schedule(timeoutSeconds, false, [weak](core::Timer&) {
            if (auto s = weak.lock(); s && s->connecting) failConnect(s, ETIMEDOUT);
        });
    }
    updateWatch(st);
    return true;
}

void TcpSocket::setDataHandler(DataHandler handler) {
    state_->onData = std::make_shared<DataHandler>(std::move(handler));
    updateWatch(state_);
}

void TcpSocket::setCloseHandler(CloseHandler handler) {
    state_->onClose = std::make_shared<CloseHandler>(std::move(handler));
    updateWatch(state_);
}

// While still connecting, the bytes only wait in the queue. True means queued: a send error
// reaches the close handler, not the caller.
bool TcpSocket::write(std::string_view bytes) {
    auto st = state_;
    if (st->fd < 0 || st->closeAfterWrite) return false;
    st->outbox.append(bytes);
    if (st->connected) flush(st);
    return true;
}

size_t TcpSocket::pendingWriteBytes() const { return state_->pending(); }

void TcpSocket::closeAfterWriting() {
    auto st = state_;
    if (st->fd < 0) return;
    st->closeAfterWrite = true;
    if (st->connected) flush(st);
}

void TcpSocket::close() {
    state_->shut();
    state_->closeAfterWrite = false;
}

bool TcpSocket::isConnected() const { return state_->connected && state_->fd >= 0; }

std::string TcpSocket::remoteHost() const { return state_->remoteHost; }

int TcpSocket::remotePort() const { return state_->remotePort; }

int TcpSocket::localPort() const { return detail::localPortOf(state_->fd); }

// ---------------------------------------------------------------------------

TcpListener::TcpListener() : state_(std::make_shared<detail::ListenerState>()) {}

TcpListener::~TcpListener() { state_->shut(); }

bool TcpListener::listen(const std::string& host, int port, AcceptHandler onAccept, int backlog) {
    auto st = state_;
    st->shut();
    detail::SockAddr addr;
    if (!detail::resolve(host, port, AF_UNSPEC, addr, true)) return false;
    st->fd = ::socket(addr.family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (st->fd < 0) return false;
    int one = 1;
    ::setsockopt(st->fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(st->fd, addr.get(), addr.length) != 0 || ::listen(st->fd, backlog) != 0) {
        st->shut();
        return false;
    }
    st->onAccept = std::make_shared<AcceptHandler>(std::move(onAccept));
    std::weak_ptr<detail::ListenerState> weak = st;
    st->watch = core::RunLoop::main().watchFd(st->fd, core::RunLoop::Readable, [weak](int, int) {
        for (int i = 0; i < 64; ++i) {
            // The state is locked anew each round because the accept handler may close or destroy
            // the listener; up to 64 waiting connections are taken per event.
            auto ls = weak.lock();
            if (!ls || ls->fd < 0) return;
            detail::SockAddr from;
            from.length = sizeof from.storage;
            int fd = ::accept4(ls->fd, from.get(), &from.length, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) return;
            int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            auto sock = TcpSocket::create();
            // The accepted descriptor is already connected, so the state skips the connecting
            // phase. It is not watched until a handler is set or a write leaves bytes waiting.
            sock->state_->fd = fd;
            sock->state_->connected = true;
            auto [h, p] = detail::describe(from.get());
            sock->state_->remoteHost = h;
            sock->state_->remotePort = p;
            auto handler = ls->onAccept;
            // If the handler keeps no reference, sock is destroyed at the end of the round and the
            // connection closes.
            if (handler && *handler) (*handler)(sock);
        }
    });
    return true;
}

int TcpListener::port() const { return detail::localPortOf(state_->fd); }

void TcpListener::close() { state_->shut(); }

bool TcpListener::isListening() const { return state_->fd >= 0; }

}  // namespace net
