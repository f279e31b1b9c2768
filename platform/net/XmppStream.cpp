/*
 * Runs an XMPP client session from the main thread while one background thread owns the XMPP
 * library and the wire. Calls travel to that thread as queued commands with an eventfd wake-up;
 * events come back through the main run loop, tagged with the number of their attempt, so those of
 * an abandoned attempt fall away. In each attempt the wire reaches the server first, then the
 * library logs in through the wire's loopback port. Attempts end in finish(), which decides
 * whether to reconnect, except those dropped by a new connect() or the destructor.
 */
#include "platform/net/XmppStream.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/net/XmppJid.h"
#include "platform/net/XmppStrophe.h"
#include "platform/net/XmppWire.h"

namespace net {

const char* toString(XmppEnd end) {
    switch (end) {
    case XmppEnd::Requested: return "requested";
    case XmppEnd::AuthenticationRefused: return "authentication refused";
    case XmppEnd::TimedOut: return "timed out";
    case XmppEnd::Unreachable: return "unreachable";
    case XmppEnd::Certificate: return "certificate refused";
    case XmppEnd::Conflict: return "conflict";
    case XmppEnd::StreamError: return "stream error";
    case XmppEnd::ConnectionLost: return "connection lost";
    }
    return "?";
}

// Seconds before the given retry: 2, 4, 8, 16, 32, then 64 from the sixth on. The cap is tested
// before the shift, so a large attempt number cannot overflow it.
double XmppStream::retryDelay(int attempt) {
    if (attempt < 1) attempt = 1;
    if (attempt >= 6) return 64.0;
    return static_cast<double>(1 << attempt);
}

namespace {

constexpr const char* kStanzasNs = "urn:ietf:params:xml:ns:xmpp-stanzas";
constexpr const char* kPingNs = "urn:xmpp:ping";

// The condition serves both as the name of the inner element and as the key to the error type. The
// reply goes back to the sender under the request's id, which is how the other side matches it; a
// request without "from" gets a reply without "to".
XmppElement iqError(const XmppElement& request, const std::string& condition) {
    const char* type = "cancel";
    if (condition == "forbidden") type = "auth";
    if (condition == "bad-request") type = "modify";
    XmppElement iq("iq");
    iq.set("type", "error");
    if (auto from = request.attribute("from")) iq.set("to", *from);
    iq.set("id", request.attr("id"));
    XmppElement error("error");
    error.set("type", type);
    error.add(XmppElement(condition).set("xmlns", kStanzasNs));
    iq.add(std::move(error));
    return iq;
}

// The first child that is not an error element: what an IQ asks or answers.
const XmppElement* payloadOf(const XmppElement& iq) {
    // The result points into iq's own children, so it is valid only as long as iq is. An IQ with
    // no children, such as a bare result, gives null.
    for (const auto& c : iq.children())
        if (c.name() != "error") return &c;
    return nullptr;
}

}  // namespace

// The fields are split by the thread that may touch them. The mutex covers just commands and
// stopping; wakeFd is set before the thread starts and closed after it has ended. The thread holds
// a shared reference, while timers and main-loop callbacks hold weak ones, so a pending callback
// does not keep a dead stream alive.
struct XmppStream::Impl : std::enable_shared_from_this<Impl> {
    // ---- main thread ----
    Handlers handlers;
    // Kept after the connection is made because startAttempt() uses them again for each reconnect.
    XmppStreamOptions options;
    State state = State::Idle;
    std::string bound;
    bool secured = false;
    uint64_t generation = 0;  // the attempt whose events count
    int retryAttempt = 0;     // > 0 while reconnecting
    double retryDelayPlanned = 0;
    core::TimerPtr connectTimer;
    core::TimerPtr retryTimer;
    core::TimerPtr keepaliveTimer;
    core::TimerPtr keepaliveDeadline;
    std::string keepaliveId;  // the ping waiting for its answer
    uint64_t keepaliveCount = 0;

    // ---- shared ----
    std::mutex mutex;
    std::vector<std::function<void()>> commands;
    bool stopping = false;
    int wakeFd = -1;
    std::thread thread;

    // ---- stream thread ----
    xmpp_ctx_t* ctx = nullptr;
    xmpp_log_t logger{};
    xmpp_conn_t* conn = nullptr;
    // The stream thread's own copy of the attempt number. Commands carry the number they were
    // queued under and are compared with this one, so nothing here reads the main thread's
    // generation.
    uint64_t connGeneration = 0;
    int sock = -1;
    // Tells a lost session from one that never came up when the connection ends.
    bool connOnline = false;
    std::unique_ptr<XmppWire> wire;
    XmppStreamOptions attempt;   // what the current attempt connects with
    bool dropping = false;       // the thread ends this connection itself
    bool reachedServer = false;  // the TCP connection of this attempt was made

    ~Impl() {
        if (wakeFd >= 0) ::close(wakeFd);
    }

    // ---- main side ------------------------------------------------------

    void post(std::function<void()> cmd) {
        {
            std::lock_guard lock(mutex);
            commands.push_back(std::move(cmd));
        }
        // The eventfd keeps its count until it is read, so a wake-up written while the thread is
        // busy makes its next poll return at once.
        if (wakeFd >= 0) {
            uint64_t one = 1;
            [[maybe_unused]] auto n = ::write(wakeFd, &one, sizeof one);
        }
    }

    void ensureThread() {
        if (thread.joinable()) return;
        // Created before the thread, which polls it from its first round.
        wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        thread = std::thread([self = shared_from_this()] { self->threadMain(); });
    }

    // Blocks the caller until the thread has closed its connection. The thread's shared reference
    // would otherwise keep Impl alive, so the owner must come through here before letting go.
    void stopThread() {
        if (!thread.joinable()) return;
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        // An empty command, posted for its wake-up alone: without it the thread could sleep in
        // poll and never see the flag.
        post([] {});
        thread.join();
    }

    // Runs `fn` on the main loop unless the stream or the attempt is gone.
    void toMain(uint64_t gen, std::function<void(Impl&)> fn) {
        // The generation is compared when the callback runs, on the main thread, so it needs no
        // lock and also catches an attempt dropped while the callback was waiting in the loop.
        std::weak_ptr<Impl> weak = weak_from_this();
        core::RunLoop::main().post([weak, gen, fn = std::move(fn)] {
            auto self = weak.lock();
            if (!self || self->generation != gen) return;
            fn(*self);
        });
    }

    // Leaves retryAttempt alone, since finish() calls this and then still counts it up.
    void cancelTimers() {
        if (connectTimer) connectTimer->invalidate();
        connectTimer.reset();
        if (retryTimer) retryTimer->invalidate();
        retryTimer.reset();
        retryDelayPlanned = 0;
        stopKeepalive();
    }

    void stopKeepalive() {
        if (keepaliveTimer) keepaliveTimer->invalidate();
        keepaliveTimer.reset();
        if (keepaliveDeadline) keepaliveDeadline->invalidate();
        keepaliveDeadline.reset();
        keepaliveId.clear();
    }

    // A server that stops answering (or a path that silently drops) leaves
    // the socket open for ever: a ping now and then finds out.
    void startKeepalive() {
        stopKeepalive();
        if (options.keepaliveIntervalSeconds <= 0) return;
        std::weak_ptr<Impl> weak = weak_from_this();
        const uint64_t gen = generation;
        keepaliveTimer =
            core::RunLoop::main().schedule(options.keepaliveIntervalSeconds, true, [weak, gen](core::Timer&) {
                auto self = weak.lock();
                // A tick is skipped while a ping is unanswered, so one deadline runs at a time.
                // With an interval of 10 s and a timeout of 25 s, the ping of second 10 makes the
                // ticks at 20 and 30 do nothing, and the session is given up at 35.
                if (!self || self->generation != gen || self->state != State::Online || !self->keepaliveId.empty())
                    return;
                self->sendKeepalive();
            });
    }

    void sendKeepalive() {
        // The counter is not reset between sessions, so a late answer to an older ping cannot
        // match the current one.
        keepaliveId = "keepalive-" + std::to_string(++keepaliveCount);
        XmppElement ping("iq");
        ping.set("type", "get");
        if (auto jid = XmppJid::parse(options.jid)) ping.set("to", jid->domain());
        ping.set("id", keepaliveId);
        ping.add(XmppElement("ping").set("xmlns", kPingNs));
        sendNow(ping);
        std::weak_ptr<Impl> weak = weak_from_this();
        const uint64_t gen = generation;
        keepaliveDeadline =
            core::RunLoop::main().schedule(options.keepaliveTimeoutSeconds, false, [weak, gen](core::Timer&) {
                auto self = weak.lock();
                if (!self || self->generation != gen || self->state != State::Online) return;
                core::log::errorf("xmpp: no answer to the keepalive within %g s; the session is lost",
                                  self->options.keepaliveTimeoutSeconds);
                // Dropped before finish(), which calls the owner's ended handler: if the owner
                // starts a new attempt from there, a drop made afterwards would hit that one.
                self->dropAttempt();
                self->finish(XmppEnd::ConnectionLost);
            });
    }

    void startAttempt() {
        uint64_t gen = ++generation;
        state = State::Connecting;
        bound.clear();
        secured = false;
        if (handlers.connecting) handlers.connecting();
        // The thread gets its own copy, so a later change of options on the main thread cannot
        // reach an attempt in progress.
        XmppStreamOptions o = options;
        post([this, gen, o] { threadConnect(gen, o); });
        std::weak_ptr<Impl> weak = weak_from_this();
        // One time limit covers the whole way to being online: the wire's connection, TLS and the
        // login.
        connectTimer = core::RunLoop::main().schedule(o.connectTimeoutSeconds, false, [weak, gen](core::Timer&) {
            auto self = weak.lock();
            if (!self || self->generation != gen || self->state != State::Connecting) return;
            self->dropAttempt();
            self->finish(XmppEnd::TimedOut);
        });
    }

    // Forgets the current attempt: its late events are dropped.
    void dropAttempt() {
        uint64_t gen = ++generation;
        // Commands run in the order they were queued. When connect() replaces a session, this drop
        // therefore runs before the new attempt's threadConnect() and cannot close the new
        // connection.
        post([this, gen] { threadDrop(gen); });
    }

    void onOnline(const std::string& jid, bool isSecured) {
        if (connectTimer) connectTimer->invalidate();
        connectTimer.reset();
        state = State::Online;
        bound = jid;
        secured = isSecured;
        // A session that came up ends the retry series, so the next loss starts again at 2 s.
        retryAttempt = 0;
        startKeepalive();
        if (handlers.online) handlers.online(jid);
    }

    // Reconnecting starts only from a lost session and goes on only while the server cannot be
    // reached in time. For example, a loss plans attempt 1 after 2 s; if that is unreachable,
    // attempt 2 follows after 4 s; if that one is refused for its credentials, the series ends and
    // retryAttempt returns to 0. A first connection that fails is not retried.
    void finish(XmppEnd end) {
        bool wasRetry = retryAttempt > 0;
        cancelTimers();
        state = State::Disconnected;
        bound.clear();
        bool retry = false;
        if (options.reconnect) {
            if (end == XmppEnd::ConnectionLost) {
                retryAttempt = 1;
                retry = true;
            } else if (wasRetry && (end == XmppEnd::Unreachable || end == XmppEnd::TimedOut)) {
                ++retryAttempt;
                retry = true;
            }
        }
        if (!retry) retryAttempt = 0;
        if (retry) {
            retryDelayPlanned = XmppStream::retryDelay(retryAttempt);
            std::weak_ptr<Impl> weak = weak_from_this();
            retryTimer = core::RunLoop::main().schedule(retryDelayPlanned, false, [weak](core::Timer&) {
                auto self = weak.lock();
                // A connect() or disconnect() made in the meantime changes the state or clears
                // retryAttempt, and this timer must then start nothing.
                if (!self || self->state != State::Disconnected || self->retryAttempt == 0) return;
                self->retryTimer.reset();
                self->retryDelayPlanned = 0;
                self->startAttempt();
            });
        }
        // Called last, when state and timers are settled, because the owner may call connect() or
        // disconnect() from the handler; either of them cancels the retry just planned.
        if (handlers.ended) handlers.ended(end, retry);
    }

    void onStanza(XmppElement el) {
        // The attempt can still be the current one while the session is not online, so the
        // generation check in toMain() is not enough.
        if (state != State::Online) return;
        if (el.name() == "presence") {
            if (handlers.presence) handlers.presence(el);
        } else if (el.name() == "message") {
            if (handlers.message) handlers.message(el);
        } else if (el.name() == "iq") {
            onIq(el);
        }
    }

    // The order of the cases matters: answers to our own ping first, then the server's pings, then
    // the owner's namespaces, then the rest. The first two are handled here and the owner does not
    // see them.
    void onIq(const XmppElement& iq) {
        const std::string type = iq.attr("type");
        const bool request = type == "get" || type == "set";
        if (!keepaliveId.empty() && (type == "result" || type == "error") && iq.attr("id") == keepaliveId) {
            // Any answer, an error included, shows the server is there.
            if (keepaliveDeadline) keepaliveDeadline->invalidate();
            keepaliveDeadline.reset();
            keepaliveId.clear();
            return;
        }
        // The children of an oversized stanza are incomplete and are not looked at. Such an IQ
        // goes to the iq handler whatever its namespace, since that can no longer be told.
        const XmppElement* payload = iq.oversized() ? nullptr : payloadOf(iq);
        if (payload && payload->name() == "ping" && payload->ns() == kPingNs && type == "get") {
            XmppElement reply("iq");
            reply.set("type", "result");
            if (auto from = iq.attribute("from")) reply.set("to", *from);
            reply.set("id", iq.attr("id"));
            sendNow(reply);
            return;
        }
        bool ours = iq.oversized() || (payload && std::find(options.iqNamespaces.begin(), options.iqNamespaces.end(),
                                                            payload->ns()) != options.iqNamespaces.end());
        if (!ours) {
            if (handlers.otherIq) handlers.otherIq(iq);
            // Only a get or set is answered. Replying to a result or an error with another error
            // could set two sides answering each other without end.
            if (request) sendNow(iqError(iq, "service-unavailable"));
            return;
        }
        XmppIqAnswer answer = handlers.iq ? handlers.iq(iq) : XmppIqAnswer::BadRequest;
        // The handler's answer is acted on just for a get, and values other than the two below
        // send nothing from here.
        if (type != "get") return;
        if (answer == XmppIqAnswer::BadRequest) sendNow(iqError(iq, "bad-request"));
        if (answer == XmppIqAnswer::Forbidden) sendNow(iqError(iq, "forbidden"));
    }

    // True means queued, not sent: the thread drops the stanza if the connection has ended or been
    // replaced by the time the command runs.
    bool sendNow(const XmppElement& stanza) {
        if (state != State::Online) return false;
        uint64_t gen = generation;
        post([this, gen, stanza] { threadSend(gen, stanza); });
        return true;
    }

    // ---- stream thread --------------------------------------------------

    static thread_local Impl* current;

    static void logHandler(void*, xmpp_log_level_t level, const char* area, const char* msg) {
        // Only warnings and errors: lower levels print the raw stream, the
        // authentication exchange included.
        if (level < XMPP_LEVEL_WARN) return;
        std::string line = "xmpp ";
        line += area ? area : "";
        line += ": ";
        line += msg ? msg : "";
        core::log::error(line);
    }

    // The library calls this with its new socket before connecting it. The descriptor is kept for
    // the poll set in threadMain(), and a negative result makes the library give up on the socket.
    static int sockopt(xmpp_conn_t* conn, void* sock) {
        if (!current || conn != current->conn || !sock) return 0;
        current->sock = *static_cast<int*>(sock);
        // The library's socket is bound here so that the wire admits it alone.
        if (current->wire && !current->wire->adoptClientSocket(current->sock)) return -1;
        return 0;
    }

    // Callers rule out Failure::None first; the default would turn it into a stream error.
    static XmppEnd endOf(XmppWire::Failure failure) {
        switch (failure) {
        case XmppWire::Failure::Unreachable: return XmppEnd::Unreachable;
        case XmppWire::Failure::Certificate: return XmppEnd::Certificate;
        default: return XmppEnd::StreamError;
        }
    }

    // Runs on the stream thread from inside library calls, turns the library's event into one
    // XmppEnd and passes it to the main thread. The tests below go from the most specific cause to
    // the least, so their order decides the result.
    static void connHandler(xmpp_conn_t* conn, xmpp_conn_event_t event, int error, xmpp_stream_error_t* streamError,
                            void* userdata) {
        auto* self = static_cast<Impl*>(userdata);
        if (conn != self->conn) return;
        uint64_t gen = self->connGeneration;
        if (event == XMPP_CONN_CONNECT) {
            self->connOnline = true;
            const char* jid = xmpp_conn_get_bound_jid(conn);
            std::string boundJid = jid ? jid : "";
            bool isSecured = self->wire && self->wire->tls();
            self->toMain(gen, [boundJid, isSecured](Impl& s) {
                if (s.state == State::Connecting) s.onOnline(boundJid, isSecured);
            });
            return;
        }
        if (event == XMPP_CONN_RAW_CONNECT) return;
        XmppEnd end;
        // Asked first because a failure on the wire's side reaches the library merely as a closed
        // connection, which would read as a lost session.
        const XmppWire::Failure wireFailure = self->wire ? self->wire->failure() : XmppWire::Failure::None;
        if (wireFailure != XmppWire::Failure::None) {
            // Bytes past the input bounds or malformed XML end the session
            // as a stream error, online or not.
            end = endOf(wireFailure);
            core::log::errorf("xmpp: %s", self->wire->failureText().c_str());
        } else if (streamError && streamError->type == XMPP_SE_CONFLICT) {
            // Comes before the online test: reported as ConnectionLost, a conflict would trigger a
            // reconnect, and two clients with the same address could go on throwing each other
            // out.
            end = XmppEnd::Conflict;
        } else if (streamError && !self->connOnline) {
            end = XmppEnd::StreamError;
        } else if (self->connOnline) {
            // Also a server shutting down with a stream error: the session
            // was lost, not refused.
            end = XmppEnd::ConnectionLost;
        } else if (error != 0 || event == XMPP_CONN_FAIL || !self->reachedServer) {
            end = XmppEnd::Unreachable;
        } else {
            // The library closes a stream cleanly, without an error, when
            // the server refuses the credentials.
            end = XmppEnd::AuthenticationRefused;
        }
        self->connOnline = false;
        self->sock = -1;
        // releaseConn() is closing the connection itself, so this end is no news to the main
        // thread.
        if (self->dropping) return;
        self->toMain(gen, [end](Impl& s) {
            if (s.state != State::Connecting && s.state != State::Online) return;
            // ConnectionLost makes finish() begin a retry series, so it is passed on only for a
            // session the main thread has seen online.
            if (end == XmppEnd::ConnectionLost && s.state == State::Connecting) {
                s.finish(XmppEnd::Unreachable);
                return;
            }
            s.finish(end);
        });
    }

    static int stanzaHandler(xmpp_conn_t* conn, xmpp_stanza_t* stanza, void* userdata) {
        auto* self = static_cast<Impl*>(userdata);
        // Returning 1 keeps the handler installed; 0 would remove it after this stanza.
        if (conn != self->conn) return 1;
        const char* name = xmpp_stanza_get_name(stanza);
        if (!name || (std::string_view(name) != "iq" && std::string_view(name) != "presence" &&
                      std::string_view(name) != "message"))
            return 1;
        // Converted here because the library's stanza belongs to this thread and may be freed
        // after the handler returns; the main thread gets a plain value.
        XmppElement el = detail::fromStanza(stanza);
        self->toMain(self->connGeneration, [el = std::move(el)](Impl& s) mutable { s.onStanza(std::move(el)); });
        return 1;
    }

    void releaseConn() {
        if (!conn) return;
        dropping = true;
        if (!xmpp_conn_is_disconnected(conn)) {
            // The library only queues its closing tag. The loop below runs it for at most 10
            // rounds of 50 ms until the connection has closed.
            xmpp_disconnect(conn);
            // A server that stays silent gets half a second for its close.
            for (int i = 0; i < 10 && !xmpp_conn_is_disconnected(conn); ++i) {
                xmpp_run_once(ctx, 50);
                // The library talks to the server through the wire, so the wire has to move as
                // well or the close would not get out.
                if (wire) wire->step();
            }
        }
        xmpp_conn_release(conn);
        conn = nullptr;
        sock = -1;
        connOnline = false;
        dropping = false;
    }

    void releaseAll() {
        // The connection goes first, since its closing still passes through the wire.
        releaseConn();
        wire.reset();
    }

    void threadConnect(uint64_t gen, const XmppStreamOptions& o) {
        releaseAll();
        // Set before the wire starts, so that a failure in its very first step is reported under
        // the new attempt.
        connGeneration = gen;
        reachedServer = false;
        attempt = o;
        wire = std::make_unique<XmppWire>();
        XmppWire::Options w;
        w.host = o.host;
        w.port = o.port;
        if (auto jid = XmppJid::parse(o.jid)) w.domain = jid->domain();
        w.allowPlain = o.allowPlainConnection;
        w.caFile = o.caFile;
        w.limits = o.limits;
        wire->start(std::move(w));
        stepWire();
    }

    // Moves the wire on; once it has the server (TLS set up, or a plain
    // server allowed) the library connects through it.
    void stepWire() {
        if (!wire) return;
        wire->step();
        // Once the library has its connection, failures are reported by connHandler(); handling
        // them here too would end the attempt twice.
        if (conn) return;
        if (wire->failure() != XmppWire::Failure::None) {
            // Both the cause and its text are taken before the wire that holds them is destroyed.
            const XmppEnd end = endOf(wire->failure());
            core::log::errorf("xmpp: %s", wire->failureText().c_str());
            wire.reset();
            toMain(connGeneration, [end](Impl& s) {
                if (s.state == State::Connecting) s.finish(end);
            });
            return;
        }
        if (wire->state() == XmppWire::State::Ready) startLibrary();
    }

    void startLibrary() {
        const XmppStreamOptions& o = attempt;
        const uint64_t gen = connGeneration;
        // Stored in conn before connecting, because sockopt() and connHandler() ignore calls for
        // any other connection.
        conn = xmpp_conn_new(ctx);
        if (!conn) {
            wire.reset();
            toMain(gen, [](Impl& s) { s.finish(XmppEnd::Unreachable); });
            return;
        }
        // TLS is the wire's: the library speaks plain XML to it.
        xmpp_conn_set_flags(conn, XMPP_CONN_FLAG_DISABLE_SM | XMPP_CONN_FLAG_DISABLE_TLS);
        xmpp_conn_set_jid(conn, o.jid.c_str());
        xmpp_conn_set_pass(conn, o.password.c_str());
        xmpp_conn_set_sockopt_callback(conn, &Impl::sockopt);
        // One handler for every stanza: the library keeps a handler only once
        // per function, whatever it matches.
        xmpp_handler_add(conn, &Impl::stanzaHandler, nullptr, nullptr, nullptr, this);
        int rc = xmpp_connect_client(conn, "127.0.0.1", static_cast<unsigned short>(wire->localPort()),
                                     &Impl::connHandler, this);
        if (rc != XMPP_EOK) {
            // conn is left in place here; releaseConn() frees it at the next attempt, at a drop or
            // when the thread ends.
            core::log::errorf("xmpp: connection to %s:%d could not start (%d)", o.host.c_str(), o.port, rc);
            toMain(gen, [](Impl& s) { s.finish(XmppEnd::Unreachable); });
        }
    }

    void threadDrop(uint64_t gen) {
        (void)gen;
        releaseAll();
    }

    void threadSend(uint64_t gen, const XmppElement& el) {
        // A stanza queued for an earlier session must not go out on a later one, hence the
        // comparison of numbers.
        if (!conn || gen != connGeneration || !xmpp_conn_is_connected(conn)) return;
        xmpp_stanza_t* s = detail::toStanza(ctx, el);
        if (!s) return;
        xmpp_send(conn, s);
        // The library has written the stanza into its send queue by now, so this reference can go.
        xmpp_stanza_release(s);
    }

    void threadSendRaw(uint64_t gen, const std::string& text) {
        if (!conn || gen != connGeneration || !xmpp_conn_is_connected(conn)) return;
        xmpp_send_raw(conn, text.data(), text.size());
    }

    void threadDisconnect(uint64_t gen) {
        if (gen != connGeneration) return;
        if (!conn) {
            // Still setting up the connection: nothing to close politely.
            wire.reset();
            return;
        }
        // Unlike releaseConn(), this does not wait: the thread's normal rounds finish the close.
        // connHandler() may then report the end, but disconnect() has already moved the generation
        // on, so the main thread ignores it.
        dropping = false;
        if (!xmpp_conn_is_disconnected(conn)) xmpp_disconnect(conn);
    }

    void threadMain() {
        // OpenSSL and the XMPP library write to their sockets without
        // MSG_NOSIGNAL: a peer that has gone would end the process with
        // SIGPIPE. On this thread such a write fails with EPIPE instead.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        current = this;
        logger.handler = &Impl::logHandler;
        logger.userdata = nullptr;
        ctx = xmpp_ctx_new(nullptr, &logger);
        for (;;) {
            std::vector<std::function<void()>> batch;
            bool stop;
            {
                std::lock_guard lock(mutex);
                batch.swap(commands);
                // Read under the same lock as the commands, so everything queued before the stop,
                // a disconnect for instance, still runs before the loop is left.
                stop = stopping;
            }
            for (auto& cmd : batch) cmd();
            if (stop) break;
            stepWire();
            if (conn) {
                // A call writes what earlier calls queued, then reads once and
                // runs the handlers, which may queue answers of the library's
                // own (the login's steps): a second call sends those without
                // waiting for the next poll.
                int passes = connOnline ? 1 : 2;
                for (int i = 0; i < passes && conn; ++i) {
                    xmpp_run_once(ctx, 0);
                    // connHandler() uses this to tell refused credentials from a server that was
                    // not reached, as both can end without an error code.
                    if (conn && xmpp_conn_is_connected(conn)) reachedServer = true;
                }
            }
            // What the library just wrote goes on to the server.
            stepWire();
            std::vector<pollfd> fds;
            fds.push_back({wakeFd, POLLIN, 0});
            if (conn && sock >= 0) {
                short events = POLLIN;
                // An idle socket is nearly always writable, so asking for POLLOUT without pending
                // output would make poll return at once, round after round.
                if (xmpp_conn_is_connecting(conn) || xmpp_conn_send_queue_len(conn) > 0) events |= POLLOUT;
                fds.push_back({sock, events, 0});
            }
            if (wire) wire->pollSet(fds);
            // The library's own timers (its connect and close time-outs)
            // need a pass now and then; a second is plenty for them.
            int timeout = (conn || wire) ? 1000 : -1;
            // The wire still has work that no descriptor would announce, so this round must not
            // sleep.
            if (wire && wire->busy()) timeout = 0;
            ::poll(fds.data(), fds.size(), timeout);
            // Index 0 is the eventfd pushed first above. Reading it sets the count back to zero;
            // left unread, it would keep poll from ever waiting. A command posted after the read
            // is either taken at the top of the loop or wakes the next poll.
            if (fds[0].revents & POLLIN) {
                uint64_t v;
                [[maybe_unused]] auto r = ::read(wakeFd, &v, sizeof v);
            }
        }
        // The connection belongs to the library's context and has to be released before it.
        releaseAll();
        xmpp_ctx_free(ctx);
        ctx = nullptr;
        current = nullptr;
    }
};

// Set at the start of threadMain() for sockopt(), whose callback gets no user data to find its
// Impl by.
thread_local XmppStream::Impl* XmppStream::Impl::current = nullptr;

// No thread runs yet; the first successful connect() starts it.
XmppStream::XmppStream(Handlers handlers) : impl_(std::make_shared<Impl>()) {
    detail::initializeStrophe();
    impl_->handlers = std::move(handlers);
}

// The generation is moved to a value no attempt reaches and the handlers are emptied before the
// join, so the owner hears nothing more. The join waits for the connection to close, which can
// take about half a second with a silent server.
XmppStream::~XmppStream() {
    impl_->cancelTimers();
    impl_->generation = ~uint64_t{0};
    impl_->handlers = {};
    impl_->stopThread();
}

bool XmppStream::connect(XmppStreamOptions options) {
    auto jid = XmppJid::parse(options.jid);
    // Invalid options are turned down before anything is touched, so a running session carries on.
    if (!jid || options.host.empty() || options.port <= 0 || options.port > 65535) return false;
    impl_->cancelTimers();
    impl_->retryAttempt = 0;
    // The replaced session ends without a call to the ended handler.
    if (impl_->state == State::Connecting || impl_->state == State::Online) impl_->dropAttempt();
    impl_->options = std::move(options);
    impl_->ensureThread();
    impl_->startAttempt();
    return true;
}

bool XmppStream::send(const XmppElement& stanza) { return impl_->sendNow(stanza); }

bool XmppStream::sendRaw(const std::string& text) {
    auto& s = *impl_;
    if (s.state != State::Online) return false;
    uint64_t gen = s.generation;
    // Capturing a plain reference is enough, because the thread that runs the command holds a
    // shared reference to the same Impl.
    s.post([&s, gen, text] { s.threadSendRaw(gen, text); });
    return true;
}

XmppElement XmppStream::errorReply(const XmppElement& request, const std::string& condition) {
    return iqError(request, condition);
}

void XmppStream::disconnect() {
    auto& s = *impl_;
    bool active = s.state == State::Connecting || s.state == State::Online;
    s.cancelTimers();
    s.retryAttempt = 0;
    // No reconnect follows, so the password is no longer needed.
    s.options.password.clear();
    // With no attempt under way this only cancels a planned retry, and the ended handler is not
    // called.
    if (!active) {
        s.state = s.state == State::Idle ? State::Idle : State::Disconnected;
        return;
    }
    // Taken before the increment below, because threadDisconnect() compares it with the number the
    // connection was made under.
    uint64_t gen = s.generation;
    s.post([&s, gen] { s.threadDisconnect(gen); });
    // The owner hears of the end now; the close itself finishes on the
    // stream's thread.
    ++s.generation;
    s.finish(XmppEnd::Requested);
}

XmppStream::State XmppStream::state() const { return impl_->state; }
std::string XmppStream::boundJid() const { return impl_->bound; }
bool XmppStream::isSecured() const { return impl_->secured; }
// In seconds, and 0 whenever no retry is waiting.
double XmppStream::plannedRetryDelay() const { return impl_->retryDelayPlanned; }

}  // namespace net
