#pragma once
// One XMPP client stream on a thread of its own: TCP and TLS by the wire
// (XmppWire), which checks every received byte against the input bounds
// before the XMPP library parses it; SASL and resource binding by the
// library; every event handed to the main run loop. The connect time-out,
// the keepalive and the reconnect back-off are main-run-loop timers, so
// tests run them on the virtual clock. The stream answers XMPP pings itself
// and refuses requests outside the namespaces its owner handles.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/XmppElement.h"
#include "platform/net/XmppInputBounds.h"

namespace net {

struct XmppStreamOptions {
    std::string jid;  // full address, already prepared
    std::string password;
    std::string host;
    int port = 5222;
    // False: a server that offers no TLS is not used at all.
    bool allowPlainConnection = false;
    // Certificates are verified against the system store and this file.
    std::string caFile;
    double connectTimeoutSeconds = 10.0;
    // Reconnect after an online session was lost by accident.
    bool reconnect = true;
    // The IQ namespaces the owner answers; every other request gets
    // "service-unavailable" from the stream itself.
    std::vector<std::string> iqNamespaces;
    // What one received stanza may be; past it the session ends as a
    // stream error (as after malformed XML).
    XmppInputLimits limits;
    // An XMPP ping to the server this often while online (0: none); no
    // answer within the time-out ends the session as lost, and the
    // reconnect back-off follows.
    double keepaliveIntervalSeconds = 60.0;
    double keepaliveTimeoutSeconds = 20.0;
};

// Why a stream stopped.
enum class XmppEnd {
    Requested,              // disconnect() was called
    AuthenticationRefused,  // the server refused the credentials
    TimedOut,               // not online within the connect time-out
    Unreachable,            // no connection to the server
    Certificate,            // the server's certificate failed verification
    Conflict,               // another session took the resource
    StreamError,            // any other stream error
    ConnectionLost,         // an online session ended by accident
};
const char* toString(XmppEnd end);

// What the owner made of a received IQ; a refused "get" is answered with
// the matching error.
enum class XmppIqAnswer { Handled, BadRequest, Forbidden };

class XmppStream {
public:
    struct Handlers {
        std::function<void()> connecting;
        // Authenticated and bound: the session is online.
        std::function<void(const std::string& boundJid)> online;
        std::function<void(XmppEnd end, bool willReconnect)> ended;
        std::function<XmppIqAnswer(const XmppElement& iq)> iq;
        // IQs the stream answers or drops itself (outside the owner's
        // namespaces, errors and results among them).
        std::function<void(const XmppElement& iq)> otherIq;
        std::function<void(const XmppElement& presence)> presence;
        std::function<void(const XmppElement& message)> message;
    };
    enum class State { Idle, Connecting, Online, Disconnected };

    explicit XmppStream(Handlers handlers);
    // Stops the thread and releases the library's objects; no handler runs
    // afterwards.
    ~XmppStream();
    XmppStream(const XmppStream&) = delete;
    XmppStream& operator=(const XmppStream&) = delete;

    // Starts an attempt; false when the options cannot make one (no
    // address, no host, a port out of range). The result comes as online()
    // or ended().
    bool connect(XmppStreamOptions options);
    // True when handed to an online session.
    bool send(const XmppElement& stanza);
    // Closes the session; no reconnect follows.
    void disconnect();

    State state() const;
    bool isOnline() const { return state() == State::Online; }
    // The session's own address as the server bound it; "" while not online.
    std::string boundJid() const;
    bool isSecured() const;
    // Seconds until the next reconnect attempt, 0 when none is planned.
    double plannedRetryDelay() const;

    // Text written to the stream as it is, for test peers that must send
    // what no builder makes (malformed or oversized stanzas).
    bool sendRaw(const std::string& text);

    // An IQ error answering `request` with a stanza error condition
    // ("bad-request", "forbidden", "service-unavailable").
    static XmppElement errorReply(const XmppElement& request, const std::string& condition);

    // The reconnect back-off: 2, 4, 8 … 64 s, then every 64 s.
    static double retryDelay(int attempt);

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace net
