/*
 * Runs one server connection as a non-blocking state machine. start() resolves the host and begins
 * a connect, then each step() runs the handler for the current state until the state stops
 * changing. The handlers share server_, the bounds checker and the TLS session, and hand over by
 * setting state_. Once Ready, the library's socket has to pass through adoptClientSocket() before
 * it connects, or acceptClient() turns it away. From then on relay() moves bytes through toServer_
 * and toClient_. Failures go through fail(), which closes everything and leaves the state at Done.
 */
#include "platform/net/XmppWire.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/core/Log.h"
#include "platform/core/Text.h"

namespace net {

namespace {

// What each direction holds at most before the wire stops reading it.
constexpr size_t kBuffered = 64 * 1024;
constexpr const char* kTlsNs = "urn:ietf:params:xml:ns:xmpp-tls";
constexpr const char* kStreamsNs = "http://etherx.jabber.org/streams";

// Resets the caller's variable to -1, so a second close does nothing and cannot hit an unrelated
// descriptor that has since been given the same number.
void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

SSL* sslOf(void* p) { return static_cast<SSL*>(p); }

}  // namespace

// Owns the OpenSSL context and session. ssl_ in the wire is only a borrowed pointer to the same
// session, so both have to be dropped together, as closeAll() does.
struct XmppWire::Tls {
    SSL_CTX* ctx = nullptr;
    SSL* ssl = nullptr;
    ~Tls() {
        if (ssl) {
            // A close notice if the socket takes it now; no wait for the peer's.
            SSL_shutdown(ssl);
            SSL_free(ssl);
        }
        if (ctx) SSL_CTX_free(ctx);
        // The error queue belongs to the thread, and an entry left by the shutdown could mislead
        // the next SSL_get_error on another session.
        ERR_clear_error();
    }
};

XmppWire::XmppWire() = default;

XmppWire::~XmppWire() { closeAll(); }

// The TLS state goes first because its destructor still writes the close notice to server_.
// Calling this again is harmless: the pointers are null and the descriptors -1 by then.
void XmppWire::closeAll() {
    tlsState_.reset();
    ssl_ = nullptr;
    closeFd(server_);
    closeFd(listener_);
    closeFd(client_);
}

// Only the first failure is kept; later ones still close the wire but leave its reason alone. The
// descriptors and the TLS session are gone on return, so callers must leave their handler at once.
void XmppWire::fail(Failure failure, std::string text) {
    if (failure_ == Failure::None) {
        failure_ = failure;
        failureText_ = std::move(text);
    }
    state_ = State::Done;
    closeAll();
}

// The name lookup blocks the calling thread; everything after it is non-blocking. Also returns
// false when no address lets a connect even begin. Meant for one call per wire, since addresses_
// and the progress flags are not reset here.
bool XmppWire::start(Options options) {
    options_ = std::move(options);
    bounds_ = std::make_unique<XmppInputBounds>(options_.limits);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(options_.port);
    if (::getaddrinfo(options_.host.c_str(), port.c_str(), &hints, &found) != 0 || !found) {
        fail(Failure::Unreachable, "the server's name \"" + options_.host + "\" does not resolve");
        return false;
    }
    for (addrinfo* a = found; a; a = a->ai_next) {
        const char* bytes = reinterpret_cast<const char*>(a->ai_addr);
        // The address bytes are copied because the resolver's list is freed below, while
        // connectNext() may need them in a later step() or for the second, plain connection.
        addresses_.push_back({std::vector<char>(bytes, bytes + a->ai_addrlen), a->ai_family});
    }
    ::freeaddrinfo(found);
    state_ = State::Connecting;
    return connectNext();
}

// Tries addresses in order and moves nextAddress_ on before each attempt, so a later call resumes
// after the one that failed. With three addresses, if the second is refused after its connect
// began, checkConnected() calls again and index 2 is tried. When the list runs out the wire fails.
bool XmppWire::connectNext() {
    while (nextAddress_ < addresses_.size()) {
        const auto& [address, family] = addresses_[nextAddress_++];
        int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) continue;
        int rc =
            ::connect(fd, reinterpret_cast<const sockaddr*>(address.data()), static_cast<socklen_t>(address.size()));
        // EINPROGRESS is the usual answer on a non-blocking socket; checkConnected() learns the
        // outcome later.
        if (rc == 0 || errno == EINPROGRESS) {
            server_ = fd;
            state_ = State::Connecting;
            return true;
        }
        ::close(fd);
    }
    fail(Failure::Unreachable, "no connection to " + options_.host + " port " + std::to_string(options_.port));
    return false;
}

// A socket turns writable when its connect has either succeeded or failed, so SO_ERROR has to tell
// which. Zero or less from poll leaves the state as it is, to be looked at in the next step().
void XmppWire::checkConnected() {
    pollfd p{server_, POLLOUT, 0};
    if (::poll(&p, 1, 0) <= 0) return;
    int error = 0;
    socklen_t len = sizeof error;
    if (::getsockopt(server_, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
    if (error != 0) {
        closeFd(server_);
        connectNext();
        return;
    }
    onConnected();
}

void XmppWire::onConnected() {
    int one = 1;
    ::setsockopt(server_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // The second, plain connection gets no stream header from the wire: the library's own header
    // must be the first thing the server sees.
    if (plainOnly_) {
        openListener();
        return;
    }
    state_ = State::Negotiating;
    rawOut_ = "<?xml version='1.0'?><stream:stream to='" + core::text::markupEscape(options_.domain, "&apos;") +
              "' version='1.0' xml:lang='en' xmlns='jabber:client' xmlns:stream='" + kStreamsNs + "'>";
    // The observer only records what it saw; negotiate() acts on it after feed() returns. Names
    // are compared as the namespace, one space and the local name.
    bounds_->setObserver([this](const XmppInputBounds::Stanza& s) {
        if (s.name == std::string(kStreamsNs) + " features") {
            bool offered = false;
            for (const auto& c : s.children) offered = offered || c == std::string(kTlsNs) + " starttls";
            if (offered) {
                if (!sentStartTls_) rawOut_ += std::string("<starttls xmlns='") + kTlsNs + "'/>";
                sentStartTls_ = true;
            } else {
                negotiated_ = true;  // no TLS on offer
            }
        } else if (s.name == std::string(kTlsNs) + " proceed") {
            // A go-ahead counts only if starttls was asked for.
            proceed_ = sentStartTls_;
        } else if (s.name == std::string(kTlsNs) + " failure") {
            failureText_ = "the server refused to start TLS";
            failure_ = Failure::Refused;
        } else if (s.name == std::string(kStreamsNs) + " error") {
            failureText_ = "the server ended the stream before TLS";
            failure_ = Failure::Refused;
        }
    });
}

// True means that the connection still stands, not that everything went out. If 100 of 150 bytes
// are taken, the other 50 stay in rawOut_ and pollSet() asks for POLLOUT. False means fail() has
// already closed the wire.
bool XmppWire::flushRaw() {
    while (!rawOut_.empty()) {
        ssize_t n = ::send(server_, rawOut_.data(), rawOut_.size(), MSG_NOSIGNAL);
        if (n > 0) {
            rawOut_.erase(0, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
        fail(Failure::Unreachable, "the connection to the server broke");
        return false;
    }
    return true;
}

void XmppWire::negotiate() {
    char buffer[4096];
    for (;;) {
        // Flushing at the top of each round sends the starttls request that the observer queued
        // during the previous feed, before the next read.
        if (!flushRaw()) return;
        ssize_t n = ::recv(server_, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            fail(Failure::Refused, "the server closed the connection before TLS");
            return;
        }
        if (!bounds_->feed(buffer, static_cast<size_t>(n))) {
            fail(Failure::Input, "the server sent " + bounds_->reason());
            return;
        }
        // Tested before streamClosed(), so that a stream error and a closing tag in one read
        // report the error. fail() keeps the text the observer set, since failure_ is no longer
        // None.
        if (failure_ != Failure::None) {
            fail(failure_, failureText_);
            return;
        }
        if (bounds_->streamClosed()) {
            fail(Failure::Refused, "the server ended the stream before TLS");
            return;
        }
        if (proceed_) {
            // Whatever followed the go-ahead in the clear is dropped: nothing
            // may come before the TLS handshake.
            bounds_->setObserver(nullptr);
            auto tls = std::make_unique<Tls>();
            tls->ctx = SSL_CTX_new(TLS_client_method());
            if (!tls->ctx) {
                fail(Failure::Refused, "no TLS context");
                return;
            }
            SSL_CTX_set_min_proto_version(tls->ctx, TLS1_2_VERSION);
            SSL_CTX_set_default_verify_paths(tls->ctx);
            if (!options_.caFile.empty() &&
                SSL_CTX_load_verify_locations(tls->ctx, options_.caFile.c_str(), nullptr) != 1)
                core::log::errorf("xmpp: the authority file \"%s\" could not be read", options_.caFile.c_str());
            // With SSL_VERIFY_PEER a certificate that does not verify ends the handshake itself,
            // so openListener() is not reached.
            SSL_CTX_set_verify(tls->ctx, SSL_VERIFY_PEER, nullptr);
            tls->ssl = SSL_new(tls->ctx);
            if (!tls->ssl) {
                fail(Failure::Refused, "no TLS session");
                return;
            }
            // A write that has to be retried may find toServer_ grown and moved in memory, which
            // OpenSSL rejects by default. Partial writes let relay() drop what was sent as soon as
            // one record is out.
            SSL_set_mode(tls->ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
            SSL_set_tlsext_host_name(tls->ssl, options_.domain.c_str());
            // The certificate must name the XMPP domain, not the host connected to: with host
            // "xmpp1.example.org" and domain "example.org", it has to cover "example.org".
            SSL_set1_host(tls->ssl, options_.domain.c_str());
            SSL_set_fd(tls->ssl, server_);
            ssl_ = tls->ssl;
            tlsState_ = std::move(tls);
            state_ = State::Handshaking;
            return;
        }
        if (negotiated_) {
            if (!options_.allowPlain) {
                fail(Failure::NoTls, "the server offers no TLS");
                return;
            }
            // The probe's stream is spent: the library starts its own on a
            // fresh connection, relayed as it is.
            closeFd(server_);
            plainOnly_ = true;
            bounds_ = std::make_unique<XmppInputBounds>(options_.limits);
            // Starts again from the first address, as the probe already moved the index past the
            // one that worked.
            nextAddress_ = 0;
            connectNext();
            return;
        }
    }
}

// May take several calls. The error queue is emptied first because SSL_get_error also looks at it,
// and an old entry would turn a plain "try again" into a failure.
void XmppWire::handshake() {
    ERR_clear_error();
    int rc = SSL_connect(sslOf(ssl_));
    if (rc == 1) {
        sslWantsWrite_ = false;
        // What the server sends next belongs to a new stream inside TLS, not to the one read in
        // the clear.
        bounds_->restart();
        openListener();
        return;
    }
    int error = SSL_get_error(sslOf(ssl_), rc);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
        sslWantsWrite_ = error == SSL_ERROR_WANT_WRITE;
        return;
    }
    // Checked before the general error, so that a refused certificate is reported as Certificate
    // and not as Refused.
    long verify = SSL_get_verify_result(sslOf(ssl_));
    if (verify != X509_V_OK) {
        std::string subject = "?";
        if (X509* cert = SSL_get1_peer_certificate(sslOf(ssl_))) {
            char name[512];
            if (X509_NAME_oneline(X509_get_subject_name(cert), name, sizeof name)) subject = name;
            X509_free(cert);
        }
        core::log::errorf("xmpp: server certificate refused: subject \"%s\": %s", subject.c_str(),
                          X509_verify_cert_error_string(verify));
        fail(Failure::Certificate, "the server certificate was refused");
        return;
    }
    char text[256];
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    fail(Failure::Refused, std::string("the TLS handshake failed: ") + text);
}

// Binds to port 0, so the system picks a free port, and getsockname reads back which one. The
// state becomes Ready only once localPort_ is valid.
void XmppWire::openListener() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &len) != 0) {
        if (fd >= 0) ::close(fd);
        fail(Failure::Unreachable, "no loopback port for the XMPP library");
        return;
    }
    listener_ = fd;
    localPort_ = ntohs(address.sin_port);
    state_ = State::Ready;
}

// Call in Ready and before the socket connects. The bind fixes the socket's source port, which
// acceptClient() then compares: if it is 40112, a peer from 40113 is closed. On false the
// descriptor is left open for the caller.
bool XmppWire::adoptClientSocket(int fd) {
    if (state_ != State::Ready) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &len) != 0)
        return false;
    expectedPeerPort_ = ntohs(address.sin_port);
    return true;
}

// Keeps accepting until the right peer comes or the queue is empty, so a stranger ahead in the
// queue does not hold up the library. While expectedPeerPort_ is 0, nobody is admitted.
void XmppWire::acceptClient() {
    for (;;) {
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        int fd = ::accept4(listener_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        // Any other local process that finds the port is turned away.
        if (expectedPeerPort_ == 0 || peer.sin_family != AF_INET || peer.sin_addr.s_addr != htonl(INADDR_LOOPBACK) ||
            ntohs(peer.sin_port) != expectedPeerPort_) {
            ::close(fd);
            continue;
        }
        client_ = fd;
        // One client per wire: with the listener closed, no further connection can be made.
        closeFd(listener_);
        state_ = State::Relaying;
        return;
    }
}

// Returns the byte count, -1 when nothing can be read now, and 0 when the server has ended or the
// connection broke. writeServer() uses 0 and -1 the other way round.
long XmppWire::readServer(char* buffer, size_t size) {
    if (ssl_) {
        ERR_clear_error();
        int n = SSL_read(sslOf(ssl_), buffer, static_cast<int>(size));
        if (n > 0) return n;
        int error = SSL_get_error(sslOf(ssl_), n);
        if (error == SSL_ERROR_WANT_READ) return -1;
        if (error == SSL_ERROR_WANT_WRITE) {
            sslWantsWrite_ = true;
            return -1;
        }
        return 0;
    }
    for (;;) {
        ssize_t n = ::recv(server_, buffer, size, 0);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? -1 : 0;
    }
}

// Returns the bytes taken, 0 when the connection takes none now, and -1 when it broke. Callers
// pass at least one byte. The cap of 1 << 20 keeps the length within an int, and the caller loops
// for the rest.
long XmppWire::writeServer(const char* data, size_t size) {
    if (ssl_) {
        ERR_clear_error();
        int n = SSL_write(sslOf(ssl_), data, static_cast<int>(std::min<size_t>(size, 1 << 20)));
        if (n > 0) return n;
        int error = SSL_get_error(sslOf(ssl_), n);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
            sslWantsWrite_ = error == SSL_ERROR_WANT_WRITE;
            return 0;
        }
        return -1;
    }
    for (;;) {
        ssize_t n = ::send(server_, data, size, MSG_NOSIGNAL);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}

// One pass in a fixed order: library to server, then server to library. The size is tested before
// each read, so a buffer may overshoot: 65,535 bytes plus a full read of 16,384 gives 81,919 at
// most.
void XmppWire::relay() {
    char buffer[16 * 1024];
    bool clientEnded = false;
    while (toServer_.size() < kBuffered) {
        ssize_t n = ::recv(client_, buffer, sizeof buffer, 0);
        if (n > 0) {
            toServer_.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // Only noted here, so that the library's last bytes, such as its closing tag, are still
        // offered to the server before the wire closes.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) clientEnded = true;
        break;
    }
    // Cleared on each pass; the TLS calls below set it again if they still wait to write.
    sslWantsWrite_ = false;
    while (!toServer_.empty() && !serverEnded_) {
        long n = writeServer(toServer_.data(), toServer_.size());
        if (n > 0) {
            toServer_.erase(0, static_cast<size_t>(n));
            continue;
        }
        if (n < 0) serverEnded_ = true;
        break;
    }
    if (clientEnded) {
        // The library closed its side: the session is over.
        state_ = State::Done;
        closeAll();
        return;
    }
    while (!serverEnded_ && toClient_.size() < kBuffered) {
        long n = readServer(buffer, sizeof buffer);
        if (n > 0) {
            // Checked before the library sees any of it.
            if (!bounds_->feed(buffer, static_cast<size_t>(n))) {
                fail(Failure::Input, "the server sent " + bounds_->reason());
                return;
            }
            toClient_.append(buffer, static_cast<size_t>(n));
            continue;
        }
        // The wire stays open until toClient_ is empty, so the library still gets what the server
        // sent before it ended.
        if (n == 0) serverEnded_ = true;
        break;
    }
    while (!toClient_.empty()) {
        ssize_t n = ::send(client_, toClient_.data(), toClient_.size(), MSG_NOSIGNAL);
        if (n > 0) {
            toClient_.erase(0, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            state_ = State::Done;
            closeAll();
            return;
        }
        break;
    }
    if (serverEnded_ && toClient_.empty()) {
        // The library hears of the end as its own connection closing.
        state_ = State::Done;
        closeAll();
    }
}

// Goes round again after each state change, because the new state may have work that no descriptor
// announces. After Negotiating, for one, handshake() must send its first message, while pollSet()
// would wait only for input. The longest chain, Connecting, Negotiating, Connecting, Ready,
// Relaying, Done, fits in the eight rounds.
void XmppWire::step() {
    for (int round = 0; round < 8; ++round) {
        const State before = state_;
        switch (state_) {
        case State::Connecting:
            // server_ is still -1 if start() has not been called.
            if (server_ >= 0) checkConnected();
            break;
        case State::Negotiating: negotiate(); break;
        case State::Handshaking: handshake(); break;
        case State::Ready: acceptClient(); break;
        case State::Relaying: relay(); break;
        case State::Done: return;
        }
        if (state_ == before) return;
    }
}

void XmppWire::pollSet(std::vector<pollfd>& fds) const {
    switch (state_) {
    case State::Connecting:
        if (server_ >= 0) fds.push_back({server_, POLLOUT, 0});
        break;
    case State::Negotiating:
        fds.push_back({server_, static_cast<short>(POLLIN | (rawOut_.empty() ? 0 : POLLOUT)), 0});
        break;
    case State::Handshaking:
        fds.push_back({server_, static_cast<short>(POLLIN | (sslWantsWrite_ ? POLLOUT : 0)), 0});
        break;
    case State::Ready: fds.push_back({listener_, POLLIN, 0}); break;
    case State::Relaying: {
        short server = 0;
        // A full toClient_ stops the reading, so a slow library holds the server back through TCP
        // instead of growing the buffer.
        if (!serverEnded_ && toClient_.size() < kBuffered) server |= POLLIN;
        if (!toServer_.empty() || sslWantsWrite_) server |= POLLOUT;
        fds.push_back({server_, server, 0});
        short client = 0;
        if (toServer_.size() < kBuffered) client |= POLLIN;
        if (!toClient_.empty()) client |= POLLOUT;
        fds.push_back({client_, client, 0});
        break;
    }
    case State::Done: break;
    }
}

// Decrypted bytes held inside the TLS session do not make the socket readable, so a poll could
// sleep on them. False while toClient_ is full, since relay() would read nothing and the caller
// would spin.
bool XmppWire::busy() const {
    return state_ == State::Relaying && ssl_ && SSL_pending(sslOf(ssl_)) > 0 && toClient_.size() < kBuffered;
}

}  // namespace net
