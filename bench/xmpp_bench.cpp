// The XMPP client's costs beside a bare client of the same XMPP library on
// one thread with no adapter, against one test server with TLS verified by
// the test authority: (a) a push's IQ round trip to an echo peer until its
// answer is announced on the main thread, (b) a login until another session
// of the account sees the device's available presence. The round trips are
// also taken in turns in one run, whose ratio is the one to read on a
// machine that others load.
#include <benchmark/benchmark.h>
#include <strophe.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "boxlink/ZVInteractDataUtil.h"
#include "foundation/ZVBase64.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/FileLocations.h"
#include "platform/core/Json.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Preferences.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Settings.h"
#include "shell/ZVPreferenceUtil.h"
#include "testing/ProsodyServer.h"
#include "xmpp/ZVXMPPServerUtil.h"
#include "xmpp/ZVXmppResource.h"

namespace {

// The server's account is created with this password, and the bare clients and the app's client
// all log in with it, so the three must agree.
constexpr const char* kPassword = "bench-pw-1";
// Marks a push in both directions: the echo peer answers an IQ only when one of its children
// carries this namespace, and puts the same one on its answer.
constexpr const char* kNs = "com.corvane.ott.multiscreens.switching";
// Seconds a wait on the main run loop may take before the benchmark is skipped with an error
// instead of hanging.
constexpr double kWait = 10.0;
// Round trips per benchmark iteration.
constexpr size_t kBatch = 20;

// Turns a count of trips into microseconds per trip. The library divides the value by the elapsed
// seconds and then inverts it, so storing millions of trips gives microseconds. For example, 100
// iterations of 20 trips store 0.002; over 2 seconds that is a rate of 0.001, and its inverse is
// 1000 µs.
benchmark::Counter perTrip(const benchmark::State& state) {
    return benchmark::Counter(static_cast<double>(state.iterations() * kBatch) / 1e6,
                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Built once per peer, so that answering costs the echo thread no JSON or framing work during the
// timed trips. The four characters passed to the frame are constant, so the answer is the same
// whatever the request held.
std::string fixedAnswer() {
    core::Json body = {{"command", 1}, {"parameters", {{"result", 1}, {"message", ""}}}};
    return ZVBase64::encodeBase64Data(
        ZVInteractDataUtil::frame(core::json::dump(body, 2), RESPONSE_COMMAND_PUSH_SCREEN, {'1', '2', '3', '4'}));
}

// A bare library client on a thread of its own: answers every request of our
// namespace with the same push result and counts available presences.
class EchoPeer {
public:
    // The order matters: handler, credentials and connection are set up first and the thread
    // starts last. From then on the library's context is driven by that thread alone, and other
    // threads read just the atomics and the unchanging jid_.
    EchoPeer(int port, const std::string& caFile, const std::string& resource) : answer_(fixedAnswer()) {
        ctx_ = xmpp_ctx_new(nullptr, nullptr);
        conn_ = xmpp_conn_new(ctx_);
        xmpp_conn_set_flags(conn_, XMPP_CONN_FLAG_MANDATORY_TLS | XMPP_CONN_FLAG_DISABLE_SM);
        jid_ = std::string("alice@") + zvtest::ProsodyServer::kDomain + "/" + resource;
        xmpp_conn_set_jid(conn_, jid_.c_str());
        xmpp_conn_set_pass(conn_, kPassword);
        xmpp_conn_set_cafile(conn_, caFile.c_str());
        xmpp_handler_add(conn_, &EchoPeer::onStanza, nullptr, nullptr, nullptr, this);
        xmpp_connect_client(conn_, "127.0.0.1", static_cast<unsigned short>(port), &EchoPeer::onConn, this);
        // Each pass waits at most about 5 ms for traffic, which bounds how long the destructor
        // waits for the thread to notice stop_.
        thread_ = std::thread([this] {
            while (!stop_) xmpp_run_once(ctx_, 5);
        });
    }
    // The thread must be joined before the release, because it may still be inside xmpp_run_once
    // with this context and connection.
    ~EchoPeer() {
        stop_ = true;
        thread_.join();
        xmpp_conn_release(conn_);
        xmpp_ctx_free(ctx_);
    }
    bool online() const { return online_; }
    int presences() const { return presences_; }
    const std::string& jid() const { return jid_; }

private:
    // Runs on the peer's thread. Events other than a successful connect are ignored, so a failed
    // login shows up as online() staying false until the caller's wait runs out.
    static void onConn(xmpp_conn_t* conn, xmpp_conn_event_t event, int, xmpp_stream_error_t*, void* ud) {
        auto* self = static_cast<EchoPeer*>(ud);
        if (event != XMPP_CONN_CONNECT) return;
        xmpp_stanza_t* p = xmpp_presence_new(self->ctx_);
        xmpp_send(conn, p);
        xmpp_stanza_release(p);
        // Set after the presence has been handed to the library, so a caller that sees online()
        // knows the announcement is at least queued.
        self->online_ = true;
    }
    // Returning 1 keeps the handler installed for the next stanza; 0 would remove it and the peer
    // would fall silent after one.
    static int onStanza(xmpp_conn_t* conn, xmpp_stanza_t* s, void* ud) {
        auto* self = static_cast<EchoPeer*>(ud);
        const char* name = xmpp_stanza_get_name(s);
        const char* type = xmpp_stanza_get_type(s);
        // A presence without a type means available. One of type "unavailable", as sent on a
        // logout, is therefore not counted, and the count only grows. Callers take a reading first
        // and wait for a higher one.
        if (name && std::string(name) == "presence" && !type) ++self->presences_;
        if (!name || std::string(name) != "iq" || !type || std::string(type) != "get") return 1;
        if (!xmpp_stanza_get_child_by_ns(s, kNs)) return 1;
        // The reply keeps the request's id and is addressed to its sender; the id is what lets the
        // asking side match the answer to its push.
        xmpp_stanza_t* reply = xmpp_stanza_reply(s);
        xmpp_stanza_set_type(reply, "result");
        xmpp_stanza_t* query = xmpp_stanza_new(self->ctx_);
        xmpp_stanza_set_name(query, "query");
        xmpp_stanza_set_ns(query, kNs);
        xmpp_stanza_t* value = xmpp_stanza_new(self->ctx_);
        xmpp_stanza_set_name(value, "base64Value");
        xmpp_stanza_t* text = xmpp_stanza_new(self->ctx_);
        xmpp_stanza_set_text(text, self->answer_.c_str());
        // The 0 means the child is not cloned: the parent takes over the reference. The whole tree
        // is thus freed by the single release of the reply below, and releasing a child as well
        // would free it twice.
        xmpp_stanza_add_child_ex(value, text, 0);
        xmpp_stanza_add_child_ex(query, value, 0);
        xmpp_stanza_add_child_ex(reply, query, 0);
        xmpp_send(conn, reply);
        xmpp_stanza_release(reply);
        return 1;
    }

    std::string answer_;
    std::string jid_;
    xmpp_ctx_t* ctx_ = nullptr;
    xmpp_conn_t* conn_ = nullptr;
    // Assigned in the constructor's body, when the atomics declared below it already have their
    // values, so the loop does not read stop_ before it is set.
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> online_{false};
    std::atomic<int> presences_{0};
};

// The bare client: one context, one connection, driven on the calling thread.
class BareClient {
public:
    BareClient(int port, const std::string& caFile, const std::string& resource) : port_(port) {
        ctx_ = xmpp_ctx_new(nullptr, nullptr);
        conn_ = xmpp_conn_new(ctx_);
        xmpp_conn_set_flags(conn_, XMPP_CONN_FLAG_MANDATORY_TLS | XMPP_CONN_FLAG_DISABLE_SM);
        jid_ = std::string("alice@") + zvtest::ProsodyServer::kDomain + "/" + resource;
        xmpp_conn_set_jid(conn_, jid_.c_str());
        xmpp_conn_set_pass(conn_, kPassword);
        xmpp_conn_set_cafile(conn_, caFile.c_str());
    }
    // A connection still open is closed in order, with up to 100 passes of at most 10 ms, about
    // one second, for the server to finish the stream. After a completed logout() this part is
    // skipped.
    ~BareClient() {
        if (xmpp_conn_is_connected(conn_)) {
            xmpp_disconnect(conn_);
            for (int i = 0; i < 100 && !xmpp_conn_is_disconnected(conn_); ++i) xmpp_run_once(ctx_, 10);
        }
        xmpp_conn_release(conn_);
        xmpp_ctx_free(ctx_);
    }
    // Connects, sends the available presence.
    bool login() {
        // Cleared first so that a login after a logout waits for the new connection and not for
        // the flag left by the old one.
        online_ = false;
        xmpp_connect_client(conn_, "127.0.0.1", static_cast<unsigned short>(port_), &BareClient::onConn, this);
        return runUntil([&] { return online_; });
    }
    // Nothing moves on this connection unless this loop runs, since the client has no thread. The
    // limit counts passes, not time: 10000 idle passes of 1 ms come to about 10 seconds, but
    // passes with traffic return sooner. The last check of done() lets a condition met in the
    // final pass count.
    template <class F>
    bool runUntil(F done) {
        for (int i = 0; i < 10000 && !done(); ++i) xmpp_run_once(ctx_, 1);
        return done();
    }
    void logout() {
        xmpp_disconnect(conn_);
        runUntil([&] { return xmpp_conn_is_disconnected(conn_) != 0; });
    }
    // Sends the request with a fresh id of the client's form (a random
    // 32-bit number) and waits for its answer.
    bool roundTrip(const std::string& to, const std::string& base64) {
        // The conversion to a signed number makes ids from the upper half negative: 4294967295
        // becomes "-1".
        std::string id = std::to_string(static_cast<int32_t>(random_()));
        answered_ = false;
        // Registered before the request is sent, and tied to this id, so other stanzas arriving
        // meanwhile do not end the wait.
        xmpp_id_handler_add(conn_, &BareClient::onAnswer, id.c_str(), this);
        xmpp_stanza_t* iq = xmpp_iq_new(ctx_, "get", id.c_str());
        xmpp_stanza_set_from(iq, jid_.c_str());
        xmpp_stanza_set_to(iq, to.c_str());
        xmpp_stanza_t* query = xmpp_stanza_new(ctx_);
        xmpp_stanza_set_name(query, "query");
        xmpp_stanza_set_ns(query, kNs);
        xmpp_stanza_t* value = xmpp_stanza_new(ctx_);
        xmpp_stanza_set_name(value, "base64Value");
        xmpp_stanza_t* text = xmpp_stanza_new(ctx_);
        xmpp_stanza_set_text(text, base64.c_str());
        xmpp_stanza_add_child_ex(value, text, 0);
        xmpp_stanza_add_child_ex(query, value, 0);
        xmpp_stanza_add_child_ex(iq, query, 0);
        xmpp_send(conn_, iq);
        xmpp_stanza_release(iq);
        return runUntil([&] { return answered_; });
    }

private:
    static void onConn(xmpp_conn_t* conn, xmpp_conn_event_t event, int, xmpp_stream_error_t*, void* ud) {
        auto* self = static_cast<BareClient*>(ud);
        if (event != XMPP_CONN_CONNECT) return;
        xmpp_stanza_t* p = xmpp_presence_new(self->ctx_);
        xmpp_send(conn, p);
        xmpp_stanza_release(p);
        self->online_ = true;
    }
    static int onAnswer(xmpp_conn_t*, xmpp_stanza_t*, void* ud) {
        static_cast<BareClient*>(ud)->answered_ = true;
        // Returning 0 removes the handler, as its id is used for one request; otherwise handlers
        // would pile up over thousands of trips.
        return 0;
    }

    int port_;
    std::string jid_;
    xmpp_ctx_t* ctx_ = nullptr;
    xmpp_conn_t* conn_ = nullptr;
    bool online_ = false;
    bool answered_ = false;
    std::mt19937 random_{std::random_device{}()};
};

// One server and one client environment for the whole program.
struct World {
    // Lives as long as the World, so the benchmarks share one running server and its start is not
    // part of their timings.
    zvtest::ProsodyServer server;
    std::string error;
    World() {
        xmpp_initialize();
        // Log lines are dropped so that writing them does not count towards the client's figures.
        core::log::setSink([](std::string_view) {});
        core::files::setHome(core::files::makeTempDir("zv-bench-xmpp"));
        core::Preferences::shared().resetForTests();
        core::settings::reset();
        core::DeviceFacts facts;
        facts.vendorIdentifier = "6F1A2B3C-0000-4000-8000-00000000ABCD";
        core::setDevice(facts);
        zvtest::ProsodyServer::Config c;
        c.tls = zvtest::ProsodyServer::Tls::Required;
        c.accounts = {{"alice", kPassword}};
        // A failed start leaves the reason in error, and each benchmark checks it first and skips
        // itself, so the program still runs to its end.
        if (!server.start(c)) {
            error = "Prosody could not start: " + server.failureReason();
            return;
        }
        ZVPreferenceUtil::setGlobalDictKey("config", core::Json{{"203", "example.test"}, {"202", "127.0.0.1"}});
        ZVPreferenceUtil::setGlobalKey(zvpref::kUserCurrent, std::string("alice"));
        // The port and the authority's file are read from the server after it has started, so
        // these settings have to follow start().
        core::settings::set("xmpp.port", server.port());
        core::settings::set("xmpp.caFile", server.caFile());
    }
};

// Built on the first call, from the first benchmark that runs, and kept until the program exits.
World& world() {
    static World w;
    return w;
}

ZVLiveInfoPtr channel() {
    auto c = std::make_shared<ZVLiveInfo>();
    c->channelID = "c1";
    c->freq = 411;
    c->programNumber = "105";
    return c;
}

// The packet the client's push carries, taken from the client itself (with no
// stream the stanza goes nowhere), so the bare client sends the same stanza.
std::string clientPushPacket(const std::string& to) {
    // Works on the shared client and resets it at the end, so it has to be called before a
    // benchmark connects that client. The result stays empty if no query with a base64Value was
    // seen, which the callers check.
    auto& client = ZVXMPPServerUtil::sharedSingleton();
    std::string packet;
    client.setSendObserver([&](const net::XmppElement& iq) {
        for (const auto& query : iq.children())
            if (const auto* value = query.child("base64Value")) packet = value->text();
    });
    client.xmppPushScreen(ZVBoxContent(channel()), "", 1, 0, to);
    ZVXMPPServerUtil::resetForTests();
    return packet;
}

// Turns the main run loop while waiting. The stream is tested for null first, as the client may
// not have one yet.
bool waitOnline(ZVXMPPServerUtil& client) {
    return core::RunLoop::main().runUntil([&] { return client.xmppStream() && client.xmppStream()->isOnline(); },
                                          kWait);
}

void BM_ClientPushRoundTrip(benchmark::State& state) {
    auto& w = world();
    if (!w.error.empty()) return state.SkipWithError(w.error.c_str());
    EchoPeer echo(w.server.port(), w.server.caFile(), "4_echo");
    auto& client = ZVXMPPServerUtil::sharedSingleton();
    if (!core::RunLoop::main().runUntil([&] { return echo.online(); }, kWait))
        return state.SkipWithError("the echo peer is not online");
    if (!client.connectWithUserName(std::string("alice"), std::string(kPassword)) || !waitOnline(client))
        return state.SkipWithError("the client is not online");
    // Each answer sends the next push from its notification, as a caller
    // reacting to it would; the wait for a batch then adds nothing per trip.
    auto c = channel();
    size_t left = 0;
    core::NotificationCenter::defaultCenter().addObserver(
        &left, zvxmpp::kPushScreenResp, [&](const core::Notification&) {
            // The loop below sends the first push of a batch and this sends the other 19: left
            // goes from 20 to 19 on the first answer, and at 0 nothing more is sent. The first
            // test keeps an answer outside a batch from wrapping the unsigned count below zero.
            if (left > 0 && --left > 0) client.xmppPushScreen(ZVBoxContent(c), "", 1, 0, echo.jid());
        });
    for (auto _ : state) {
        left = kBatch;
        client.xmppPushScreen(ZVBoxContent(c), "", 1, 0, echo.jid());
        if (!core::RunLoop::main().runUntil([&] { return left == 0; }, kWait)) return state.SkipWithError("no answer");
    }
    state.counters["round_trip_us"] = perTrip(state);
    core::NotificationCenter::defaultCenter().removeObserver(&left);
    client.disconnect();
    ZVXMPPServerUtil::resetForTests();
}
// Real time is used because a trip is mostly waiting on the network and on other threads, which
// CPU time would leave out. The time column is for a batch of 20; round_trip_us is for one trip.
BENCHMARK(BM_ClientPushRoundTrip)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();

void BM_BarePushRoundTrip(benchmark::State& state) {
    auto& w = world();
    if (!w.error.empty()) return state.SkipWithError(w.error.c_str());
    EchoPeer echo(w.server.port(), w.server.caFile(), "4_echo");
    // The client's own account and resource: the same "from" as the client's
    // requests, which the server checks, and the same stanza size.
    BareClient bare(w.server.port(), w.server.caFile(), ZVXmppResource::own());
    if (!core::RunLoop::main().runUntil([&] { return echo.online(); }, kWait))
        return state.SkipWithError("the echo peer is not online");
    if (!bare.login()) return state.SkipWithError("the bare client is not online");
    // The packet is encoded once, before timing starts, so the bare figure holds the stanza and
    // the transport but not the building of the push, which the client does for each call.
    std::string packet = clientPushPacket(echo.jid());
    if (packet.empty()) return state.SkipWithError("the client built no request");
    for (auto _ : state)
        for (size_t i = 0; i < kBatch; ++i)
            if (!bare.roundTrip(echo.jid(), packet)) return state.SkipWithError("no answer");
    state.counters["round_trip_us"] = perTrip(state);
}
BENCHMARK(BM_BarePushRoundTrip)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();

// Both round trips in turns against one echo peer, batch by batch, so both
// figures are taken under the same load of the machine: the separate runs
// above are seconds apart, and on a shared machine the load between them
// moves either figure more than the client's own costs do.
void BM_PushRoundTripSideBySide(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    auto& w = world();
    if (!w.error.empty()) return state.SkipWithError(w.error.c_str());
    EchoPeer echo(w.server.port(), w.server.caFile(), "4_echo");
    if (!core::RunLoop::main().runUntil([&] { return echo.online(); }, kWait))
        return state.SkipWithError("the echo peer is not online");
    std::string packet = clientPushPacket(echo.jid());
    if (packet.empty()) return state.SkipWithError("the client built no request");
    // A second resource of the same length beside the client's own, so the
    // bare client's "from" is as long as the client's.
    std::string resource = ZVXmppResource::own();
    // Changes one character in place: a '7' becomes '0' and a '0' becomes '1', so the result
    // differs in either case. Two sessions of an account with the same resource would conflict at
    // the server. The string must have at least three characters.
    resource[2] = resource[2] == '0' ? '1' : '0';
    BareClient bare(w.server.port(), w.server.caFile(), resource);
    if (!bare.login()) return state.SkipWithError("the bare client is not online");
    auto& client = ZVXMPPServerUtil::sharedSingleton();
    if (!client.connectWithUserName(std::string("alice"), std::string(kPassword)) || !waitOnline(client))
        return state.SkipWithError("the client is not online");
    auto c = channel();
    size_t left = 0;
    core::NotificationCenter::defaultCenter().addObserver(
        &left, zvxmpp::kPushScreenResp, [&](const core::Notification&) {
            if (left > 0 && --left > 0) client.xmppPushScreen(ZVBoxContent(c), "", 1, 0, echo.jid());
        });
    Clock::duration clientTime{}, bareTime{};
    for (auto _ : state) {
        auto t0 = Clock::now();
        left = kBatch;
        client.xmppPushScreen(ZVBoxContent(c), "", 1, 0, echo.jid());
        if (!core::RunLoop::main().runUntil([&] { return left == 0; }, kWait)) return state.SkipWithError("no answer");
        // One reading ends the client's batch and starts the bare one, so no time falls between
        // them. Each side sends 20 pushes one after another, the next after the previous answer.
        auto t1 = Clock::now();
        for (size_t i = 0; i < kBatch; ++i)
            if (!bare.roundTrip(echo.jid(), packet)) return state.SkipWithError("no answer");
        auto t2 = Clock::now();
        clientTime += t1 - t0;
        bareTime += t2 - t1;
    }
    // Trips per side, not in total. With 100 iterations that is 2000: 1.2 s for the client gives
    // 600 µs, 0.8 s for the bare client 400 µs, and the ratio is 1.5.
    double trips = static_cast<double>(state.iterations() * kBatch);
    double clientUs = std::chrono::duration<double, std::micro>(clientTime).count() / trips;
    double bareUs = std::chrono::duration<double, std::micro>(bareTime).count() / trips;
    state.counters["client_us"] = clientUs;
    state.counters["bare_us"] = bareUs;
    state.counters["ratio"] = bareUs > 0 ? clientUs / bareUs : 0;
    core::NotificationCenter::defaultCenter().removeObserver(&left);
    client.disconnect();
    ZVXMPPServerUtil::resetForTests();
}
// An iteration holds a batch of each side, hence twice the minimum time of the separate runs.
BENCHMARK(BM_PushRoundTripSideBySide)->Unit(benchmark::kMicrosecond)->MinTime(4.0)->UseRealTime();

void BM_ClientLoginToPresence(benchmark::State& state) {
    auto& w = world();
    if (!w.error.empty()) return state.SkipWithError(w.error.c_str());
    EchoPeer observer(w.server.port(), w.server.caFile(), "4_observer");
    if (!core::RunLoop::main().runUntil([&] { return observer.online(); }, kWait))
        return state.SkipWithError("no observer");
    auto& client = ZVXMPPServerUtil::sharedSingleton();
    for (auto _ : state) {
        // Read before connecting, so a presence that arrives quickly is not missed: with 3 counted
        // so far, the wait ends at 4.
        int before = observer.presences();
        if (!client.connectWithUserName(std::string("alice"), std::string(kPassword)))
            return state.SkipWithError("login refused");
        if (!core::RunLoop::main().runUntil([&] { return observer.presences() > before; }, kWait))
            return state.SkipWithError("presence not seen");
        state.PauseTiming();
        client.disconnect();
        // The condition is never true, so this is a fixed 50 ms of run loop for the disconnect to
        // be worked off before the next login, outside the timing.
        core::RunLoop::main().runUntil([] { return false; }, 0.05);
        state.ResumeTiming();
    }
    ZVXMPPServerUtil::resetForTests();
}
BENCHMARK(BM_ClientLoginToPresence)->Unit(benchmark::kMillisecond)->Iterations(30)->UseRealTime();

void BM_BareLoginToPresence(benchmark::State& state) {
    auto& w = world();
    if (!w.error.empty()) return state.SkipWithError(w.error.c_str());
    EchoPeer observer(w.server.port(), w.server.caFile(), "4_observer");
    if (!core::RunLoop::main().runUntil([&] { return observer.online(); }, kWait))
        return state.SkipWithError("no observer");
    for (auto _ : state) {
        int before = observer.presences();
        // Created inside the timed part, so each login also pays for a new context and connection.
        BareClient bare(w.server.port(), w.server.caFile(), "3_bare");
        if (!bare.login()) return state.SkipWithError("login refused");
        // Driven through the bare client and not the main run loop: login() returns once the
        // presence is queued, and it may need further passes to reach the server. The observer
        // counts on its own thread.
        if (!bare.runUntil([&] { return observer.presences() > before; }))
            return state.SkipWithError("presence not seen");
        state.PauseTiming();
        // Logging out while the clock is paused matters because the destructor runs after it
        // resumes; finding the connection closed, it has no disconnect to wait for.
        bare.logout();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BareLoginToPresence)->Unit(benchmark::kMillisecond)->Iterations(30)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
