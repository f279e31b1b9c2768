#pragma once
// The connection between the XMPP library and the server, so that every
// byte the server sends is checked (XmppInputBounds) before the library
// parses it. The wire connects to the server, reads its first stream up to
// the features, sets up TLS itself (STARTTLS, the certificate verified
// against the system store, an extra authority file and the domain), and
// then lets the library in over a loopback connection of its own, relaying
// plain XML both ways. The library therefore speaks an unencrypted stream
// to the wire and never sees TLS; the wire's tls() tells whether the path to
// the server is encrypted. A server that offers no TLS is used only when
// plain connections are allowed, on a second connection relayed as it is.
//
// Not thread-safe: the stream's thread owns it and drives it with step()
// and the descriptors it waits on.
#include <poll.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/net/XmppInputBounds.h"

namespace net {

class XmppWire {
public:
    struct Options {
        std::string host;
        int port = 5222;
        std::string domain;
        bool allowPlain = false;
        std::string caFile;
        XmppInputLimits limits;
    };
    enum class State { Connecting, Negotiating, Handshaking, Ready, Relaying, Done };
    enum class Failure {
        None,
        Unreachable,  // no connection to the server
        Certificate,  // the server's certificate failed verification
        NoTls,        // TLS needed but not offered
        Refused,      // the server refused TLS or ended the stream while it was set up
        Input,        // the server broke the input bounds or sent malformed XML
    };

    XmppWire();
    ~XmppWire();
    XmppWire(const XmppWire&) = delete;
    XmppWire& operator=(const XmppWire&) = delete;

    // Starts connecting; false (with failure() set) when the host does not
    // resolve.
    bool start(Options options);
    // Does whatever can be done without waiting.
    void step();
    // The descriptors and events step() waits for.
    void pollSet(std::vector<pollfd>& fds) const;
    // True when step() has work that no descriptor will announce.
    bool busy() const;

    State state() const { return state_; }
    Failure failure() const { return failure_; }
    const std::string& failureText() const { return failureText_; }
    bool tls() const { return ssl_ != nullptr; }
    // Ready: the loopback port the library connects to.
    int localPort() const { return localPort_; }
    // The library's own socket, before it connects: bound to loopback here,
    // so that the wire admits that connection and no other.
    bool adoptClientSocket(int fd);

private:
    void fail(Failure failure, std::string text);
    void closeAll();
    bool connectNext();
    void checkConnected();
    void onConnected();
    void negotiate();
    void handshake();
    void openListener();
    void acceptClient();
    void relay();
    long readServer(char* buffer, size_t size);
    long writeServer(const char* data, size_t size);
    bool flushRaw();

    Options options_;
    State state_ = State::Connecting;
    Failure failure_ = Failure::None;
    std::string failureText_;
    std::vector<std::pair<std::vector<char>, int>> addresses_;  // sockaddr bytes, family
    size_t nextAddress_ = 0;
    bool plainOnly_ = false;
    int server_ = -1;
    int listener_ = -1;
    int localPort_ = 0;
    int expectedPeerPort_ = 0;
    int client_ = -1;
    struct Tls;
    std::unique_ptr<Tls> tlsState_;
    void* ssl_ = nullptr;  // the TLS session while one runs
    bool sslWantsWrite_ = false;
    std::unique_ptr<XmppInputBounds> bounds_;
    std::string rawOut_;
    std::string toServer_;
    std::string toClient_;
    bool serverEnded_ = false;
    bool negotiated_ = false;
    bool sentStartTls_ = false;
    bool proceed_ = false;
};

}  // namespace net
