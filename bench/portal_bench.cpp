// The portal path's own cost. A peer on loopback answers every POST at once
// with one prebuilt reply; doRequest and a bare libcurl POST of the same
// envelope read the same reply bytes from it, so the difference is the
// client's work: building the envelope, the transfer through our HTTP client,
// and reading the SOAP and JSON reply. The peer measures its own time per
// request, from the request's last byte read to the reply's last byte
// written; the ratios are given with it subtracted from both sides as well.
// Two replies: an empty one (no data) and 20 channels (about 8 KB), whose
// parse is also timed alone, SOAP and JSON apart. The channel list is also
// measured as its callers get it, the channels made into models.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "live/ZVLiveUtil.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/FileLocations.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Preferences.h"
#include "platform/net/HttpClient.h"
#include "portal/ZVNetworkHostUtil.h"
#include "portal/ZVNetworkUtil.h"
#include "portal/ZVSoapEnvelope.h"

namespace {

core::Json channels(int count) {
    core::Json list = core::Json::array();
    for (int i = 0; i < count; ++i) {
        std::string id = std::to_string(1000 + i);
        list.push_back({{"channelID", id},
                        {"channelName", "频道 " + id},
                        {"channelUrl",
                         {{{"1", "http://127.0.0.1/live/" + id + "/sd.m3u8"}},
                          {{"2", "http://127.0.0.1/live/" + id + "/hd.m3u8"}}}},
                        {"timeshiftUrl", {{{"1", "http://127.0.0.1/ts/" + id + "/sd.m3u8"}}}},
                        {"imageUrl", {{{"1", "http://127.0.0.1/img/" + id + ".png"}}}},
                        {"channelDes", "演示频道"},
                        {"onetID", 1},
                        {"tsID", i},
                        {"serviceID", i},
                        {"freq", 435},
                        {"programNumber", std::to_string(i)},
                        {"rank", i * 1.0},
                        {"channelType", {1, 4}}});
    }
    return {{"status", "0"}, {"errorMessage", ""}, {"data", {{"channelInfos", list}}}};
}

const core::Json kEmptyReply = {{"status", "0"}, {"errorMessage", ""}, {"data", core::Json::object()}};

std::string envelopeOf(const core::Json& reply) {
    return portal::soap::buildResponse("doRequest", "urn:zvclient:portal", "return", core::json::dump(reply));
}

// A loopback HTTP/1.1 peer that answers every request with the same bytes.
// One connection at a time, which is all a sequential benchmark makes.
class InstantPeer {
public:
    bool start() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return false;
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
        return true;
    }
    ~InstantPeer() {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        if (thread_.joinable()) thread_.join();
    }

    void setReply(const std::string& body) {
        std::string r = "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\n\r\n" + body;
        std::lock_guard<std::mutex> guard(mutex_);
        reply_ = std::move(r);
    }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string lastRequestBody() {
        std::lock_guard<std::mutex> guard(mutex_);
        return lastBody_;
    }

    // Seconds spent answering, and requests answered, since the last call.
    std::pair<double, long> takeCost() { return {busyNanos_.exchange(0) / 1e9, answered_.exchange(0)}; }

private:
    void serve() {
        while (!stopping_) {
            int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) continue;
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            serveConnection(fd);
            ::close(fd);
        }
    }

    void serveConnection(int fd) {
        std::string in;
        char buf[65536];
        for (;;) {
            size_t headerEnd;
            while ((headerEnd = in.find("\r\n\r\n")) == std::string::npos) {
                ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0) return;
                in.append(buf, static_cast<size_t>(n));
            }
            size_t length = 0;
            if (auto at = findHeader(in, headerEnd, "content-length:"); at != std::string::npos)
                length = std::strtoul(in.c_str() + at, nullptr, 10);
            while (in.size() < headerEnd + 4 + length) {
                ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0) return;
                in.append(buf, static_cast<size_t>(n));
            }
            const auto start = std::chrono::steady_clock::now();
            std::string reply;
            {
                std::lock_guard<std::mutex> guard(mutex_);
                reply = reply_;
                lastBody_.assign(in, headerEnd + 4, length);
            }
            for (size_t sent = 0; sent < reply.size();) {
                ssize_t n = ::send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) return;
                sent += static_cast<size_t>(n);
            }
            busyNanos_ +=
                std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
            ++answered_;
            in.erase(0, headerEnd + 4 + length);
        }
    }

    static size_t findHeader(const std::string& in, size_t headerEnd, const char* name) {
        std::string lower = in.substr(0, headerEnd);
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        size_t at = lower.find(name);
        return at == std::string::npos ? at : at + std::strlen(name);
    }

    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::string reply_;
    std::string lastBody_;
    std::atomic<long long> busyNanos_{0};
    std::atomic<long> answered_{0};
};

struct Setup {
    InstantPeer peer;
    std::map<std::string, std::string> envelopes{{"empty", envelopeOf(kEmptyReply)},
                                                 {"channels20", envelopeOf(channels(20))}};
    Setup() {
        core::files::setHome(core::files::makeTempDir("zv-bench"));
        core::Preferences::shared().resetForTests();
        core::Preferences::shared().setString("user_current", "bench");
        core::DeviceFacts facts;
        facts.vendorIdentifier = "BENCH";
        core::setDevice(facts);
        if (!peer.start()) std::abort();
        ZVNetworkHostUtil::setNetworkHost(peer.address());
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

const char* replyName(const benchmark::State& state) { return state.range(0) == 0 ? "empty" : "channels20"; }

const core::Json kRequest = {{"method", "getChannelInfoList"},
                             {"parameters", {{"channelType", "0"}, {"start", 0}, {"end", 20}, {"sortType", 2}}}};

size_t collect(char* data, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

// What any client must do: one connection and one POST of the envelope, the
// reply read into memory and nothing done with it.
bool barePost(const std::string& url, const std::string& body) {
    CURL* c = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: text/xml; charset=utf-8");
    headers = curl_slist_append(headers, "SOAPAction: \"\"");
    headers = curl_slist_append(headers, "Expect:");
    std::string reply;
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply);
    const bool ok = curl_easy_perform(c) == CURLE_OK && !reply.empty();
    curl_slist_free_all(headers);
    curl_easy_cleanup(c);
    benchmark::DoNotOptimize(reply);
    return ok;
}

double secondsOf(const std::function<bool()>& work, bool& ok) {
    auto start = std::chrono::steady_clock::now();
    ok = work() && ok;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration makes the same request three ways, one after the other (in
// turns: ours last, then first), so a machine that gets busier weighs on
// all three alike: a bare POST, the same envelope through our HTTP client, and
// ours. The time shown is ours; the counters give each side per request in
// microseconds, the peer's own time, ours over the bare POST (x), the same
// with the peer's time taken from both (x_net), and the HTTP client's share
// (client_us).
void besideBarePost(benchmark::State& state, const std::function<bool()>& request) {
    Setup& s = setup();
    s.peer.setReply(s.envelopes.at(replyName(state)));
    // The other two send the envelope ours sent, as the peer received it:
    // the same bytes on the wire both ways.
    if (!request()) return state.SkipWithError("no reply");
    const std::string body = s.peer.lastRequestBody();
    const std::string url = ZVNetworkHostUtil::portalEndpoint();
    net::HttpRequest http;
    http.method = "POST";
    http.url = url;
    http.headers = {{"Content-Type", "text/xml; charset=utf-8"}, {"SOAPAction", "\"\""}};
    http.body = body;
    http.timeoutSeconds = 10;
    http.followRedirects = false;

    double bare = 0, client = 0, ours = 0, peer = 0;
    long answered = 0;
    bool ok = true;
    s.peer.takeCost();
    bool oursFirst = false;
    for (auto _ : state) {
        // Every other iteration the other way round, so neither side always
        // finds the connection, the caches or the peer as the other left them.
        double mine = 0;
        auto runOurs = [&] { mine = secondsOf(request, ok); };
        if (oursFirst) runOurs();
        bare += secondsOf([&] { return barePost(url, body); }, ok);
        client += secondsOf([&] { return !net::HttpClient::perform(http).error; }, ok);
        if (!oursFirst) runOurs();
        oursFirst = !oursFirst;
        ours += mine;
        state.SetIterationTime(mine);
    }
    auto [peerSeconds, requests] = s.peer.takeCost();
    peer = peerSeconds;
    answered = requests;
    if (!ok) state.SkipWithError("a request failed");
    const double n = static_cast<double>(state.iterations());
    const double peerEach = answered ? peer / static_cast<double>(answered) : 0;
    state.counters["bare_us"] = 1e6 * bare / n;
    state.counters["client_us"] = 1e6 * client / n;
    state.counters["ours_us"] = 1e6 * ours / n;
    state.counters["peer_us"] = 1e6 * peerEach;
    state.counters["x"] = ours / bare;
    state.counters["x_net"] = (ours / n - peerEach) / (bare / n - peerEach);
    state.SetLabel(replyName(state));
}

// The portal path alone: the reply read into a JSON value.
void BM_DoRequestBesideBarePost(benchmark::State& state) {
    besideBarePost(state, [] { return ZVNetworkUtil::doRequest(kRequest).isDictionary(); });
}
BENCHMARK(BM_DoRequestBesideBarePost)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2);

// The live channel list as its callers get it: the request, the reply read
// and its channels made into models.
void BM_ChannelListBesideBarePost(benchmark::State& state) {
    besideBarePost(state, [] {
        core::ErrorPtr error;
        auto list = ZVLiveUtil::sharedSingleton().getChannelInfoListCoke("0", 0, 20, "", "", 2, &error);
        return list.has_value() && !error;
    });
}
BENCHMARK(BM_ChannelListBesideBarePost)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2);

// Reading a reply alone: 0 both steps, 1 the SOAP envelope, 2 the JSON text,
// 3 the JSON text with nlohmann's own reader (what the reader replaced).
void BM_ReadReply(benchmark::State& state) {
    const std::string envelope = envelopeOf(state.range(0) == 0 ? kEmptyReply : channels(state.range(0)));
    const std::string text = core::json::dump(state.range(0) == 0 ? kEmptyReply : channels(state.range(0)));
    for (auto _ : state) {
        if (state.range(1) == 0 || state.range(1) == 1) {
            auto message = portal::soap::parse(envelope, "return");
            benchmark::DoNotOptimize(message);
        }
        if (state.range(1) == 0 || state.range(1) == 2) {
            auto json = core::json::parse(text);
            benchmark::DoNotOptimize(json);
        }
        if (state.range(1) == 3) {
            auto json = core::Json::parse(text, nullptr, /*allow_exceptions=*/false);
            benchmark::DoNotOptimize(json);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * envelope.size()));
    const char* labels[] = {"soap+json", "soap", "json", "json, nlohmann's reader"};
    state.SetLabel(labels[state.range(1)]);
}
BENCHMARK(BM_ReadReply)
    ->Args({0, 0})
    ->Args({20, 0})
    ->Args({20, 1})
    ->Args({20, 2})
    ->Args({20, 3})
    ->Args({1000, 0})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
