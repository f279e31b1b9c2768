#include "platform/net/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <unistd.h>

#include "platform/core/Json.h"
#include "platform/core/Settings.h"

namespace net {
namespace {

constexpr int kMaxRedirects = 16;
constexpr long kTooManyRedirects = urlcode::HTTPTooManyRedirects;
constexpr long kDataLengthExceedsMaximum = urlcode::DataLengthExceedsMaximum;
constexpr long kCannotDecodeContentData = urlcode::CannotDecodeContentData;
constexpr long kSecureConnectionFailed = urlcode::SecureConnectionFailed;
constexpr long kServerCertificateUntrusted = urlcode::ServerCertificateUntrusted;

void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// ASCII only: header names and extensions must not follow the process locale.
char lowerAscii(unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); }

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(static_cast<unsigned char>(a[i])) != lowerAscii(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

std::string trimmed(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
    return std::string(s.substr(b, e - b));
}

long urlErrorCode(CURLcode code) {
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return core::urlerror::TimedOut;
    case CURLE_COULDNT_CONNECT: return core::urlerror::CannotConnectToHost;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return core::urlerror::CannotFindHost;
    case CURLE_URL_MALFORMAT: return core::urlerror::BadURL;
    case CURLE_UNSUPPORTED_PROTOCOL: return core::urlerror::UnsupportedURL;
    case CURLE_ABORTED_BY_CALLBACK: return core::urlerror::Cancelled;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING: return core::urlerror::NetworkConnectionLost;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM: return core::urlerror::BadServerResponse;
    case CURLE_TOO_MANY_REDIRECTS: return kTooManyRedirects;
    case CURLE_BAD_CONTENT_ENCODING: return kCannotDecodeContentData;
    case CURLE_PEER_FAILED_VERIFICATION: return kServerCertificateUntrusted;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS: return kSecureConnectionFailed;
    case CURLE_WRITE_ERROR: return core::urlerror::CannotWriteToFile;
    default: return core::urlerror::Unknown;
    }
}

core::ErrorPtr makeError(long code, const std::string& description, const std::string& url) {
    core::UserInfo info;
    info["NSErrorFailingURLStringKey"] = url;
    return std::make_shared<core::Error>(core::kURLErrorDomain, code, description, std::move(info));
}

core::ErrorPtr headersTooLarge(const std::string& url) {
    return makeError(core::urlerror::BadServerResponse, "the reply's headers are too large", url);
}

core::ErrorPtr curlError(CURLcode code, const char* errbuf, const std::string& url) {
    std::string text = errbuf && *errbuf ? errbuf : curl_easy_strerror(code);
    return makeError(urlErrorCode(code), text, url);
}

// A handle keeps its open connections after a transfer; handing it to the
// thread's next exchange lets that one reuse them (a download asks one origin
// for hundreds of segments, one after the other) instead of connecting anew
// each time. An exchange takes its handle out of the pool, so a request made
// from inside another's callback gets a handle of its own.
//
// Only requests that follow each other closely gain from this, while a peer
// holds a worker for every open connection (and a server that is shutting
// down waits for it), so a handle left idle for a while (setting
// "net.idleConnectionSeconds", a quarter of a second) is closed by a reaper
// thread.
using Clock = std::chrono::steady_clock;

Clock::duration idleLimit() {
    double seconds = core::settings::number("net.idleConnectionSeconds", 0.25);
    if (!(seconds > 0)) seconds = 0.25;
    seconds = std::min(seconds, 86400.0);
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

class HandlePool;

struct PoolRegistry {
    std::mutex mutex;
    std::condition_variable wake;
    std::set<HandlePool*> pools;
    std::thread reaper;
    pid_t reaperProcess = 0;
    bool stopping = false;
};

// Never destroyed: pools of threads still running at exit unregister from it.
PoolRegistry& registry() {
    static auto* r = new PoolRegistry;
    return *r;
}

class HandlePool {
public:
    HandlePool() {
        auto& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        r.pools.insert(this);
    }
    ~HandlePool() {
        {
            auto& r = registry();
            std::lock_guard<std::mutex> lock(r.mutex);
            r.pools.erase(this);
        }
        closeAll();
    }
    HandlePool(const HandlePool&) = delete;
    HandlePool& operator=(const HandlePool&) = delete;

    CURL* take() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!idle_.empty()) {
                CURL* h = idle_.back().handle;
                idle_.pop_back();
                // Forgets every option of the last exchange; connections and caches stay.
                curl_easy_reset(h);
                return h;
            }
        }
        return curl_easy_init();
    }

    void giveBack(CURL* h) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (idle_.size() < kMaxIdle) {
                // The limit is read here, on the caller's thread, not by the reaper.
                idle_.push_back({h, Clock::now() + idleLimit()});
                h = nullptr;
            }
        }
        if (h) {
            curl_easy_cleanup(h);
            return;
        }
        startReaper();
        registry().wake.notify_all();
    }

    void closeAll() {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& i : idle_) curl_easy_cleanup(i.handle);
        idle_.clear();
    }

    // Closes the handles whose idle time ran out by `now`; when the next of
    // the others runs out, if any.
    std::optional<Clock::time_point> closeExpired(Clock::time_point now) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::optional<Clock::time_point> next;
        std::erase_if(idle_, [&](const Idle& i) {
            if (i.closeAt <= now) {
                curl_easy_cleanup(i.handle);
                return true;
            }
            if (!next || i.closeAt < *next) next = i.closeAt;
            return false;
        });
        return next;
    }

private:
    static constexpr size_t kMaxIdle = 4;
    struct Idle {
        CURL* handle;
        Clock::time_point closeAt;
    };

    static void reap() {
        auto& r = registry();
        std::unique_lock<std::mutex> lock(r.mutex);
        while (!r.stopping) {
            std::optional<Clock::time_point> next;
            for (HandlePool* pool : r.pools) {
                auto soonest = pool->closeExpired(Clock::now());
                if (soonest && (!next || *soonest < *next)) next = soonest;
            }
            if (next) {
                r.wake.wait_until(lock, *next);
            } else {
                r.wake.wait(lock);
            }
        }
    }

    static void startReaper() {
        static std::once_flag once;
        std::call_once(once, [] {
            registry().reaper = std::thread(reap);
            registry().reaperProcess = ::getpid();
            // Stopped before the libraries' own clean-up runs at exit. A forked
            // child has no such thread to wait for.
            std::atexit([] {
                auto& r = registry();
                if (r.reaperProcess != ::getpid()) return;
                {
                    std::lock_guard<std::mutex> lock(r.mutex);
                    r.stopping = true;
                }
                r.wake.notify_all();
                if (r.reaper.joinable()) r.reaper.join();
            });
        });
    }

    std::mutex mutex_;
    std::vector<Idle> idle_;
};

HandlePool& threadPool() {
    static thread_local HandlePool pool;
    return pool;
}

// Owns a handle and its header list for one exchange.
struct Easy {
    CURL* h = nullptr;
    curl_slist* headers = nullptr;
    char errbuf[CURL_ERROR_SIZE] = {0};
    // Downloads reuse the connections of the thread's earlier ones. Other
    // requests connect afresh: they carry small replies, which a server that
    // writes headers and body apart (with Nagle's algorithm on) holds back on
    // a reused connection until the client's delayed acknowledgement, ~40 ms
    // each, far more than a loopback or LAN connect costs.
    explicit Easy(bool pooled) : pooled_(pooled) {
        globalInit();
        h = pooled_ ? threadPool().take() : curl_easy_init();
    }
    ~Easy() {
        if (headers) curl_slist_free_all(headers);
        if (!h) return;
        if (pooled_) {
            threadPool().giveBack(h);
        } else {
            curl_easy_cleanup(h);
        }
    }
    Easy(const Easy&) = delete;
    Easy& operator=(const Easy&) = delete;

    const bool pooled_;

    void addHeader(const std::string& name, const std::string& value) {
        // "Name;" is how curl sends a header with an empty value.
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        headers = curl_slist_append(headers, line.c_str());
    }
};

void setCommon(Easy& e, const std::string& url) {
    curl_easy_setopt(e.h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e.h, CURLOPT_ERRORBUFFER, e.errbuf);
    // Signals cannot be used for resolver time-outs in a threaded process.
    curl_easy_setopt(e.h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e.h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e.h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e.h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e.h, CURLOPT_SSL_VERIFYHOST, 2L);
    // A deployment (or a test) may replace the system's trust anchors with
    // its own; the checks themselves stay on.
    const std::string caFile = core::settings::text("net.caFile");
    if (!caFile.empty()) {
        curl_easy_setopt(e.h, CURLOPT_CAINFO, caFile.c_str());
        curl_easy_setopt(e.h, CURLOPT_CAPATH, nullptr);
    }
}

// Collects the headers of the last response; interim replies (100 Continue)
// and redirect hops start over. What a peer may send before its body is
// bounded, interim replies included: past kMaxHeaderBytes the transfer stops.
struct HeaderSink {
    static constexpr size_t kMaxHeaderBytes = 256 * 1024;
    HeaderList headers;
    size_t seen = 0;
    bool overflowed = false;
    bool interimAllowed = false;  // the request asked for "100-continue" itself
    bool interimRefused = false;
    static size_t callback(char* data, size_t size, size_t n, void* user) {
        auto* self = static_cast<HeaderSink*>(user);
        std::string_view line(data, size * n);
        self->seen += line.size();
        if (self->seen > kMaxHeaderBytes) {
            self->overflowed = true;
            return 0;
        }
        if (line.size() >= 5 && line.substr(0, 5) == "HTTP/") {
            // The client never asks for an interim reply (it sends no
            // "Expect" of its own and upgrades nothing), and the HTTP library
            // of this platform reads freed memory when some folded header
            // lines follow one: an unasked 1xx ends the transfer here, before
            // the library goes on to the reply after it.
            if (auto sp = line.find(' ');
                !self->interimAllowed && sp != std::string_view::npos && sp + 1 < line.size() && line[sp + 1] == '1') {
                self->interimRefused = true;
                return 0;
            }
            self->headers.clear();
        } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
            self->headers.emplace_back(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
        }
        return size * n;
    }
    // The library refuses a single header line past its own bound (100 KiB)
    // before it reaches the callback, and calls that running out of memory.
    bool tooLarge(CURLcode rc, bool bodyStarted) const {
        return overflowed || (rc == CURLE_OUT_OF_MEMORY && !bodyStarted);
    }
    // What the reply's head was refused for, if anything.
    core::ErrorPtr refusal(CURLcode rc, bool bodyStarted, const std::string& url) const {
        if (interimRefused)
            return makeError(core::urlerror::BadServerResponse, "the server sent an interim reply (HTTP 1xx) unasked",
                             url);
        if (tooLarge(rc, bodyStarted)) return headersTooLarge(url);
        return nullptr;
    }
};

std::optional<std::string> findHeader(const HeaderList& headers, std::string_view name) {
    for (const auto& [k, v] : headers)
        if (equalsIgnoreCase(k, name)) return v;
    return std::nullopt;
}

// The body as it arrives, bounded: curl hands over inflated bytes, so a small
// compressed or chunked reply that grows without end stops at the limit
// instead of filling memory. Returning less than was given ends the transfer.
//
// A body of declared length goes straight into one buffer of that size. One of
// unknown length is kept in blocks and joined once it is whole, so a reply cut
// off at the limit has cost the limit, not the limit and every smaller buffer
// it outgrew.
struct BodySink {
    static constexpr size_t kBlock = 1 << 20;
    const HeaderSink* headers = nullptr;
    size_t limit = 0;
    bool started = false;
    bool direct = false;  // the declared length fits: bytes go to `body`
    bool overflowed = false;
    size_t size = 0;
    std::string body;
    std::vector<std::string> blocks;

    static size_t callback(char* data, size_t size, size_t n, void* user) {
        auto* self = static_cast<BodySink*>(user);
        size_t len = size * n;
        if (!self->started) {
            self->started = true;
            if (auto declared = self->declaredLength()) {
                if (*declared > self->limit) {
                    self->overflowed = true;
                    return 0;
                }
                self->direct = true;
                self->body.reserve(*declared);
            }
        }
        if (len > self->limit - self->size) {
            self->overflowed = true;
            return 0;
        }
        self->size += len;
        if (self->direct) {
            self->body.append(data, len);
            return len;
        }
        while (len > 0) {
            if (self->blocks.empty() || self->blocks.back().size() == kBlock) {
                self->blocks.emplace_back();
                self->blocks.back().reserve(kBlock);
            }
            std::string& block = self->blocks.back();
            size_t take = std::min(len, kBlock - block.size());
            block.append(data, take);
            data += take;
            len -= take;
        }
        return size * n;
    }

    // The bytes that will reach the callback, when the reply says so: only a
    // body sent as it is (no content coding) has its Content-Length.
    std::optional<size_t> declaredLength() const {
        if (findHeader(headers->headers, "Content-Encoding") || findHeader(headers->headers, "Transfer-Encoding"))
            return std::nullopt;
        auto length = findHeader(headers->headers, "Content-Length");
        if (!length || length->empty() || length->size() > 18) return std::nullopt;
        size_t value = 0;
        for (char c : *length) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + static_cast<size_t>(c - '0');
        }
        return value;
    }

    std::string take() {
        if (direct) return std::move(body);
        std::string out;
        out.reserve(size);
        for (auto& block : blocks) {
            out += block;
            std::string().swap(block);
        }
        blocks.clear();
        return out;
    }
};

int cancelCheck(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* flag = static_cast<std::atomic<bool>*>(user);
    return flag && flag->load() ? 1 : 0;
}

void setCancel(Easy& e, const CancelFlag& cancel) {
    if (!cancel) return;
    curl_easy_setopt(e.h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e.h, CURLOPT_XFERINFOFUNCTION, cancelCheck);
    curl_easy_setopt(e.h, CURLOPT_XFERINFODATA, cancel.get());
}

std::string hostOf(const std::string& url) {
    std::string host;
    if (CURLU* u = curl_url()) {
        if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
            char* h = nullptr;
            if (curl_url_get(u, CURLUPART_HOST, &h, 0) == CURLUE_OK && h) host = h;
            curl_free(h);
            char* p = nullptr;
            if (curl_url_get(u, CURLUPART_PORT, &p, CURLU_DEFAULT_PORT) == CURLUE_OK && p) host += ":" + std::string(p);
            curl_free(p);
        }
        curl_url_cleanup(u);
    }
    return host;
}

struct Hop {
    HttpResponse response;
    std::string location;  // absolute, when the reply was a redirect
};

Hop exchange(const std::string& method, const std::string& url, const HeaderList& headers, const std::string& body,
             long timeoutMs, const CancelFlag& cancel, int64_t maxBodyBytes) {
    Hop hop;
    Easy e(false);
    if (!e.h) {
        hop.response.error = makeError(core::urlerror::Unknown, "cannot create a transfer", url);
        return hop;
    }
    setCommon(e, url);
    curl_easy_setopt(e.h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e.h, CURLOPT_TIMEOUT_MS, std::max(1L, timeoutMs));
    curl_easy_setopt(e.h, CURLOPT_ACCEPT_ENCODING, "");  // every coding curl can inflate

    bool hasBody = !body.empty() || method == "POST" || method == "PUT" || method == "PATCH";
    if (method == "HEAD") {
        curl_easy_setopt(e.h, CURLOPT_NOBODY, 1L);
    } else if (hasBody) {
        curl_easy_setopt(e.h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(e.h, CURLOPT_POSTFIELDS, body.data());
        if (method != "POST") curl_easy_setopt(e.h, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else if (method != "GET") {
        curl_easy_setopt(e.h, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    bool userExpect = false;
    for (const auto& [k, v] : headers) {
        if (equalsIgnoreCase(k, "Expect")) userExpect = true;
        e.addHeader(k, v);
    }
    // A 100-continue round trip only slows small portal posts down.
    if (!userExpect) e.headers = curl_slist_append(e.headers, "Expect:");
    curl_easy_setopt(e.h, CURLOPT_HTTPHEADER, e.headers);

    HeaderSink sink;
    sink.interimAllowed = userExpect;
    curl_easy_setopt(e.h, CURLOPT_HEADERFUNCTION, &HeaderSink::callback);
    curl_easy_setopt(e.h, CURLOPT_HEADERDATA, &sink);
    BodySink bodySink;
    bodySink.headers = &sink;
    bodySink.limit = static_cast<size_t>(maxBodyBytes);
    curl_easy_setopt(e.h, CURLOPT_WRITEFUNCTION, &BodySink::callback);
    curl_easy_setopt(e.h, CURLOPT_WRITEDATA, &bodySink);
    setCancel(e, cancel);

    CURLcode rc = curl_easy_perform(e.h);
    char* effective = nullptr;
    curl_easy_getinfo(e.h, CURLINFO_EFFECTIVE_URL, &effective);
    hop.response.effectiveUrl = effective ? effective : url;
    if (auto refused = sink.refusal(rc, bodySink.started, url)) {
        hop.response.error = refused;
        return hop;
    }
    if (bodySink.overflowed) {
        hop.response.error = makeError(kDataLengthExceedsMaximum,
                                       "the reply is larger than " + std::to_string(maxBodyBytes) + " bytes", url);
        return hop;
    }
    if (rc != CURLE_OK) {
        hop.response.error = curlError(rc, e.errbuf, url);
        return hop;
    }
    hop.response.body = bodySink.take();
    long status = 0;
    curl_easy_getinfo(e.h, CURLINFO_RESPONSE_CODE, &status);
    hop.response.status = static_cast<int>(status);
    hop.response.headers = std::move(sink.headers);
    char* redirect = nullptr;
    curl_easy_getinfo(e.h, CURLINFO_REDIRECT_URL, &redirect);
    if (redirect) hop.location = redirect;
    return hop;
}

// No time-out given (zero, negative or not a number) means the usual minute,
// not an instant failure; an endless one is held to a day so the arithmetic stays finite.
double effectiveTimeout(double seconds) { return seconds > 0 ? std::min(seconds, 86400.0) : 60.0; }

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

std::optional<std::string> HttpResponse::header(std::string_view name) const { return findHeader(headers, name); }

void HttpClient::closeIdleConnections() { threadPool().closeAll(); }

int64_t defaultMaxReplyBytes() {
    long long limit = core::settings::integer("net.maxReplyBytes", 16LL * 1024 * 1024);
    return limit > 0 ? static_cast<int64_t>(limit) : 16LL * 1024 * 1024;
}

HttpResponse HttpClient::perform(const HttpRequest& request) {
    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now() +
                    std::chrono::microseconds(static_cast<long long>(effectiveTimeout(request.timeoutSeconds) * 1e6));

    std::string url = request.url;
    std::string method = request.method.empty() ? "GET" : request.method;
    std::string body = request.body;
    HeaderList headers = request.headers;
    int64_t maxBodyBytes = request.maxBodyBytes > 0 ? request.maxBodyBytes : defaultMaxReplyBytes();

    if (request.onRedirect && !request.onRedirect(url)) {
        HttpResponse r;
        r.effectiveUrl = url;
        r.error = makeError(core::urlerror::Cancelled, "cancelled", url);
        return r;
    }
    for (int hop = 0;; ++hop) {
        auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (remaining <= 0) {
            HttpResponse r;
            r.effectiveUrl = url;
            r.error = makeError(core::urlerror::TimedOut, "The request timed out.", url);
            return r;
        }
        Hop h = exchange(method, url, headers, body, static_cast<long>(remaining), request.cancel, maxBodyBytes);
        if (h.response.error || !request.followRedirects || !isRedirect(h.response.status) || h.location.empty())
            return std::move(h.response);
        if (hop >= kMaxRedirects) {
            HttpResponse r;
            r.effectiveUrl = url;
            r.error = makeError(kTooManyRedirects, "too many HTTP redirects", url);
            return r;
        }
        if (request.onRedirect && !request.onRedirect(h.location)) return std::move(h.response);

        int status = h.response.status;
        if ((status == 303 && method != "HEAD") || ((status == 301 || status == 302) && method == "POST")) {
            method = "GET";
            body.clear();
            std::erase_if(headers, [](const auto& kv) {
                return equalsIgnoreCase(kv.first, "Content-Type") || equalsIgnoreCase(kv.first, "Content-Length");
            });
        }
        // Credentials meant for one host are not handed to another.
        if (hostOf(h.location) != hostOf(url)) {
            std::erase_if(headers, [](const auto& kv) {
                return equalsIgnoreCase(kv.first, "Authorization") || equalsIgnoreCase(kv.first, "Cookie");
            });
        }
        url = h.location;
    }
}

std::string HttpClient::formBody(const std::vector<std::pair<std::string, std::string>>& fields) {
    auto escape = [](const std::string& s) {
        std::string out;
        static const char* hexdigits = "0123456789ABCDEF";
        for (unsigned char c : s) {
            // ASCII only: the C library's classes follow the process locale.
            bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                              c == '_' || c == '.' || c == '~';
            if (unreserved) {
                out += static_cast<char>(c);
            } else if (c == ' ') {
                out += '+';
            } else {
                out += '%';
                out += hexdigits[c >> 4];
                out += hexdigits[c & 15];
            }
        }
        return out;
    };
    std::string out;
    for (const auto& [k, v] : fields) {
        if (!out.empty()) out += '&';
        out += escape(k) + "=" + escape(v);
    }
    return out;
}

std::string HttpClient::makeBoundary() {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    static const char* alphabet = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string b = "----zvBoundary";
    std::uniform_int_distribution<int> pick(0, 61);
    for (int i = 0; i < 24; ++i) b += alphabet[pick(rng)];
    return b;
}

std::string HttpClient::multipartBody(const std::vector<MultipartPart>& parts, const std::string& boundary) {
    // Quotes and line breaks inside a name would end the header early.
    auto quoted = [](const std::string& s) {
        std::string out;
        for (char c : s) {
            if (c == '"') out += "%22";
            else if (c == '\r') out += "%0D";
            else if (c == '\n') out += "%0A";
            else out += c;
        }
        return out;
    };
    std::string out;
    for (const auto& p : parts) {
        out += "--" + boundary + "\r\n";
        out += "Content-Disposition: form-data; name=\"" + quoted(p.name) + "\"";
        if (!p.filename.empty()) out += "; filename=\"" + quoted(p.filename) + "\"";
        out += "\r\n";
        std::string type = p.contentType;
        if (type.empty() && !p.filename.empty()) type = "application/octet-stream";
        if (!type.empty()) out += "Content-Type: " + type + "\r\n";
        out += "\r\n";
        out += p.data;
        out += "\r\n";
    }
    out += "--" + boundary + "--\r\n";
    return out;
}

void HttpClient::setMultipartBody(HttpRequest& request, const std::vector<MultipartPart>& parts) {
    std::string boundary = makeBoundary();
    request.body = multipartBody(parts, boundary);
    std::erase_if(request.headers, [](const auto& kv) { return equalsIgnoreCase(kv.first, "Content-Type"); });
    request.headers.emplace_back("Content-Type", "multipart/form-data; boundary=" + boundary);
    if (request.method == "GET") request.method = "POST";
}

// ---------------------------------------------------------------------------
// Downloads

std::string ResumeRecord::toData() const {
    core::Json j;
    j["url"] = url;
    j["partialPath"] = partialPath;
    j["bytesOnDisk"] = bytesOnDisk;
    if (!validator.empty()) j["validator"] = validator;
    if (totalBytes >= 0) j["totalBytes"] = totalBytes;
    if (window) j["window"] = {window->offset, window->length};
    // A server's validator (or a path) need not be UTF-8; a mangled one only
    // makes the next attempt fetch the file whole.
    return j.dump(-1, ' ', false, core::Json::error_handler_t::replace);
}

std::optional<ResumeRecord> ResumeRecord::fromData(std::string_view data) {
    auto j = core::Json::parse(data.begin(), data.end(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    auto url = j.find("url");
    auto partial = j.find("partialPath");
    if (url == j.end() || !url->is_string() || partial == j.end() || !partial->is_string()) return std::nullopt;
    ResumeRecord r;
    r.url = url->get<std::string>();
    r.partialPath = partial->get<std::string>();
    // A count that cannot be a file's size is no count at all.
    if (auto b = j.find("bytesOnDisk"); b != j.end() && b->is_number_integer()) {
        if (b->is_number_unsigned() && b->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
        r.bytesOnDisk = b->get<int64_t>();
        if (r.bytesOnDisk < 0) return std::nullopt;
    }
    if (auto v = j.find("validator"); v != j.end() && v->is_string()) r.validator = v->get<std::string>();
    if (auto t = j.find("totalBytes"); t != j.end() && t->is_number_integer()) {
        if (!(t->is_number_unsigned() && t->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))) {
            int64_t total = t->get<int64_t>();
            if (total >= 0) r.totalBytes = total;
        }
    }
    if (auto w = j.find("window"); w != j.end()) {
        // A window that cannot be one makes no record: its partial is not continued.
        auto fits = [](const core::Json& v) {
            return v.is_number_integer() &&
                   !(v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX));
        };
        if (!w->is_array() || w->size() != 2 || !fits((*w)[0]) || !fits((*w)[1])) return std::nullopt;
        ByteWindow window{(*w)[0].get<int64_t>(), (*w)[1].get<int64_t>()};
        if (!window.valid()) return std::nullopt;
        r.window = window;
    }
    return r;
}

namespace {

namespace fs = std::filesystem;

std::string partialPathFor(const std::string& dest) { return dest + ".part"; }
std::string recordPathFor(const std::string& dest) { return dest + ".part.json"; }

int64_t sizeOnDisk(const std::string& path) {
    std::error_code ec;
    auto s = fs::file_size(path, ec);
    return ec ? -1 : static_cast<int64_t>(s);
}

std::optional<std::string> readSmallFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::nullopt;
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && out.size() < (1 << 20)) out.append(buf, n);
    std::fclose(f);
    return out;
}

// Opens path, making its folder first when it is missing (checked only then,
// so the common case costs one call).
int openCreatingFolder(const std::string& path, int flags) {
    int fd = ::open(path.c_str(), flags, 0644);
    if (fd >= 0 || errno != ENOENT) return fd;
    std::error_code ec;
    fs::path parent = fs::path(path).parent_path();
    if (parent.empty() || !fs::create_directories(parent, ec) || ec) return -1;
    return ::open(path.c_str(), flags, 0644);
}

// A record is replaced in one step, so a kill never leaves half of one. The
// first record of a small file in a batch is written in place instead (one
// short write, which a kill does not tear; a power loss that does costs
// only that file's bytes).
bool writeRecord(const std::string& dest, const ResumeRecord& record, bool inPlace = false) {
    std::string path = recordPathFor(dest), tmp = path + ".tmp";
    std::string data = record.toData();
    if (inPlace) {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        bool ok = ::write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
        return ::close(fd) == 0 && ok;
    }
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = ::write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

bool syncPath(const std::string& path, bool directory) {
    int fd = ::open(path.c_str(), (directory ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fdatasync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

// "bytes 100-199/1000" → (100, 199, 1000); total -1 when "*".
bool parseContentRange(const std::string& value, int64_t& start, int64_t& end, int64_t& total) {
    long long s = 0, e = 0;
    char totalText[32] = {0};
    if (std::sscanf(value.c_str(), "bytes %lld-%lld/%31s", &s, &e, totalText) != 3) return false;
    start = s;
    end = e;
    total = totalText[0] == '*' ? -1 : std::atoll(totalText);
    return true;
}

// The total of "bytes */1000" or "bytes 0-9/1000"; -1 when it gives none.
int64_t contentRangeTotal(const std::optional<std::string>& value) {
    if (!value) return -1;
    long long total = -1;
    if (std::sscanf(value->c_str(), "bytes */%lld", &total) == 1) return total;
    int64_t start = -1, end = -1, t = -1;
    if (parseContentRange(*value, start, end, t)) return t;
    return -1;
}

// While a large file arrives its data is pushed towards the disk in steps,
// and the record is brought up to what has been written out, so a kill costs
// nothing and a power loss about two steps.
constexpr int64_t kWritebackStep = 8 << 20;
// Larger reads mean fewer system calls per megabyte on a fast link.
constexpr long kReceiveBuffer = 256 * 1024;
// Up to this many files are flushed one by one; more as one batch.
constexpr size_t kSyncOneByOne = 8;

struct DownloadState {
    std::string destPath;
    std::string partialPath;
    std::string writePath;  // partialPath, or destPath when written in place
    int64_t offset = 0;     // bytes kept from an earlier attempt
    bool resumed = false;
    int fd = -1;
    bool decided = false;
    bool refuse = false;  // the reply is not the file (an error status or a bad range)
    std::string refusal;  // why, when the status alone does not say it
    bool writeFailed = false;
    bool cancelled = false;
    bool durable = true;
    bool recordWritten = false;
    int64_t received = 0;  // bytes on disk
    int64_t total = -1;
    int64_t writtenBack = 0;  // writeback asked for up to here
    int64_t checkpointed = 0;
    ResumeRecord record;
    HeaderSink sink;
    CURL* h = nullptr;
    const DownloadOptions* options = nullptr;
    std::optional<ByteWindow> window;
};

std::string wholeInsteadOfWindow(long status) {
    return "the server sent the whole file (HTTP " + std::to_string(status) + ") instead of the byte range asked for";
}

std::string validatorOf(const HeaderList& headers) {
    // A weak ETag cannot be used with If-Range.
    if (auto etag = findHeader(headers, "ETag"); etag && etag->rfind("W/", 0) != 0) return *etag;
    if (auto modified = findHeader(headers, "Last-Modified")) return *modified;
    return {};
}

bool writeAll(int fd, const char* data, size_t len) {
    while (len > 0) {
        ssize_t n = ::write(fd, data, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

size_t writeDownload(char* data, size_t size, size_t n, void* user) {
    auto* st = static_cast<DownloadState*>(user);
    size_t len = size * n;
    // Checked here too: a fast peer can deliver everything between two progress calls.
    if (st->options->cancel && st->options->cancel->load()) {
        st->cancelled = true;
        return 0;
    }
    if (!st->decided) {
        st->decided = true;
        long status = 0;
        curl_easy_getinfo(st->h, CURLINFO_RESPONSE_CODE, &status);
        auto contentLength = findHeader(st->sink.headers, "Content-Length");
        int64_t length = contentLength ? std::atoll(contentLength->c_str()) : -1;
        if (st->window) {
            // Only the window asked for, from where its partial ends, is its file.
            const int64_t from = st->window->offset + st->offset, last = st->window->offset + st->window->length - 1;
            int64_t start = -1, end = -1, total = -1;
            auto range = findHeader(st->sink.headers, "Content-Range");
            if (status != 206) {
                if (status >= 200 && status < 300) st->refusal = wholeInsteadOfWindow(status);
                st->refuse = true;
                return 0;
            }
            if (!range || !parseContentRange(*range, start, end, total) || start != from || end != last ||
                (length >= 0 && length != last - from + 1)) {
                st->refusal = "the server sent another byte range (" +
                              (range ? range->substr(0, 80) : std::string("none")) + ") than bytes " +
                              std::to_string(from) + "-" + std::to_string(last);
                st->refuse = true;
                return 0;
            }
            st->resumed = st->offset > 0;
            st->total = st->window->length;
            st->fd = st->offset > 0 ? ::open(st->writePath.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC)
                                    : openCreatingFolder(st->writePath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC);
            st->received = st->offset;
        } else if (status == 206 && st->offset > 0) {
            int64_t start = -1, end = -1, total = -1;
            auto range = findHeader(st->sink.headers, "Content-Range");
            if (!range || !parseContentRange(*range, start, end, total) || start != st->offset) {
                st->refuse = true;
                return 0;
            }
            st->resumed = true;
            st->total = total >= 0 ? total : (length >= 0 ? st->offset + length : -1);
            st->fd = ::open(st->writePath.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            st->received = st->offset;
        } else if (status >= 200 && status < 300) {
            // The server sent the whole file: what was on disk is replaced.
            st->total = length;
            st->fd = openCreatingFolder(st->writePath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC);
            st->received = 0;
        } else {
            st->refuse = true;
            return 0;
        }
        if (st->fd < 0) {
            st->writeFailed = true;
            return 0;
        }
        st->writtenBack = st->received;
        st->checkpointed = st->received;
        // From here on a killed process leaves a partial that a restart continues.
        st->record.validator = validatorOf(st->sink.headers);
        st->record.totalBytes = st->total;
        st->record.bytesOnDisk = st->resumed ? st->offset : 0;
        // Written in place, the file under its own name is what a restart continues.
        if (st->writePath == st->partialPath) st->recordWritten = writeRecord(st->destPath, st->record, !st->durable);
    }
    if (st->window && st->received + static_cast<int64_t>(len) > st->total) {
        // More than the range it announced: the reply cannot be trusted.
        st->refusal = "the server sent more than the byte range asked for";
        st->refuse = true;
        return 0;
    }
    if (!writeAll(st->fd, data, len)) {
        st->writeFailed = true;
        return 0;
    }
    st->received += static_cast<int64_t>(len);
    if (st->durable && st->received - st->writtenBack >= kWritebackStep) {
        // The step before this one has had a step's time to reach the disk:
        // wait for it (seldom long), so the record can count it, and start
        // this one without waiting.
        if (st->writtenBack > st->checkpointed &&
            ::sync_file_range(st->fd, st->checkpointed, st->writtenBack - st->checkpointed,
                              SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) == 0) {
            st->checkpointed = st->writtenBack;
            st->record.bytesOnDisk = st->checkpointed;
            if (st->writePath == st->partialPath) st->recordWritten = writeRecord(st->destPath, st->record);
        }
        ::sync_file_range(st->fd, st->writtenBack, st->received - st->writtenBack, SYNC_FILE_RANGE_WRITE);
        st->writtenBack = st->received;
    }
    if (st->options->progress) st->options->progress(st->received, st->total);
    return len;
}

int downloadProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* st = static_cast<DownloadState*>(user);
    if (st->options->cancel && st->options->cancel->load()) return 1;
    // Also while the body stalls, so a caller that reports in intervals can
    // still hand on the last bytes that came.
    if (st->fd >= 0 && st->options->progress) st->options->progress(st->received, st->total);
    return 0;
}

}  // namespace

std::optional<ResumeRecord> HttpClient::pendingResume(const std::string& destPath) {
    auto data = readSmallFile(recordPathFor(destPath));
    if (!data) return std::nullopt;
    auto record = ResumeRecord::fromData(*data);
    if (!record || record->partialPath != partialPathFor(destPath)) return std::nullopt;
    int64_t size = sizeOnDisk(record->partialPath);
    if (size < 0) return std::nullopt;
    // A file longer than the whole it belongs to is not a part of it.
    if (record->totalBytes >= 0 && size > record->totalBytes) return std::nullopt;
    record->bytesOnDisk = size;
    return record;
}

void HttpClient::discardPartial(const std::string& destPath) {
    std::error_code ec;
    fs::remove(partialPathFor(destPath), ec);
    fs::remove(recordPathFor(destPath), ec);
}

bool HttpClient::syncFiles(const std::vector<std::string>& paths) {
    bool ok = true;
    std::set<std::string> folders;
    for (const auto& path : paths) folders.insert(fs::path(path).parent_path().string());
    if (paths.size() <= kSyncOneByOne) {
        for (const auto& path : paths)
            if (!syncPath(path, false)) ok = ok && sizeOnDisk(path) < 0;
    } else {
        // A flush per file waits for a journal commit per file. Waiting for
        // each file's data to be written, then one commit through the folder
        // (which carries the files' sizes and names) makes a batch durable
        // for the price of one.
        for (const auto& path : paths) {
            int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                ok = ok && sizeOnDisk(path) < 0;
                continue;
            }
            ok = ::sync_file_range(
                     fd, 0, 0, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) == 0 &&
                 ok;
            ::close(fd);
        }
    }
    // The renames that put the files in place live in their folders.
    for (const auto& folder : folders) {
        if (folder.empty()) continue;
        int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) continue;
        ok = ::fsync(fd) == 0 && ok;
        ::close(fd);
    }
    return ok;
}

DownloadResult HttpClient::download(const std::string& url, const std::string& destPath,
                                    const DownloadOptions& options) {
    DownloadResult result;
    std::error_code ec;

    DownloadState st;
    st.destPath = destPath;
    st.partialPath = partialPathFor(destPath);
    st.writePath = st.partialPath;
    st.options = &options;
    st.durable = options.durable;
    st.window = options.window;
    if (st.window && !st.window->valid()) {
        result.error = makeError(core::urlerror::BadURL, "an empty or impossible byte range", url);
        return result;
    }

    ResumeRecord& record = st.record;
    record.url = url;
    record.partialPath = st.partialPath;
    record.window = st.window;
    if (st.window) record.totalBytes = st.window->length;
    bool hadRecord = false;
    if (options.resume) {
        if (auto pending = pendingResume(destPath)) {
            hadRecord = true;
            if (pending->url == url && pending->window == st.window && pending->bytesOnDisk > 0) {
                st.offset = pending->bytesOnDisk;
                record.validator = pending->validator;
            }
        } else if (options.inPlace) {
            // No partial to go on from: the body goes to its own name, and a
            // file there from an earlier run is continued where it stands.
            st.writePath = destPath;
            if (options.continueExistingFile) st.offset = std::max<int64_t>(0, sizeOnDisk(destPath));
        } else if (options.continueExistingFile && sizeOnDisk(st.partialPath) < 0) {
            // A file finished in place by an earlier run: the server says whether it is whole.
            int64_t size = sizeOnDisk(destPath);
            if (size > 0 && ::rename(destPath.c_str(), st.partialPath.c_str()) == 0) st.offset = size;
        }
    }
    // A file longer than its window is not its start.
    if (st.window && st.offset > st.window->length) {
        st.offset = 0;
        if (st.writePath != destPath) discardPartial(destPath);
    }
    // A stale partial without a record is truncated when the body starts.
    if (st.offset == 0 && hadRecord) discardPartial(destPath);
    if (st.window && st.offset == st.window->length) {
        // The whole window is on disk already: nothing is left to ask for.
        if (st.writePath != destPath) fs::rename(st.partialPath, destPath, ec);
        if (ec) {
            result.error = makeError(core::urlerror::CannotWriteToFile, "cannot move the file into place", url);
            return result;
        }
        ::unlink(recordPathFor(destPath).c_str());
        result.ok = true;
        result.path = destPath;
        result.bytes = st.offset;
        result.resumed = true;
        if (options.progress) options.progress(st.offset, st.offset);
        return result;
    }

    Easy e(true);
    if (!e.h) {
        result.error = makeError(core::urlerror::Unknown, "cannot create a transfer", url);
        return result;
    }
    st.h = e.h;
    setCommon(e, url);
    curl_easy_setopt(e.h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e.h, CURLOPT_MAXREDIRS, static_cast<long>(kMaxRedirects));
    curl_easy_setopt(e.h, CURLOPT_BUFFERSIZE, kReceiveBuffer);
    // The time-out is an idle limit: a large file may take as long as it needs.
    double timeout = effectiveTimeout(options.timeoutSeconds);
    curl_easy_setopt(e.h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::ceil(timeout * 1000)));
    curl_easy_setopt(e.h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e.h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::max(1.0, std::ceil(timeout))));
    for (const auto& [k, v] : options.headers) {
        if (equalsIgnoreCase(k, "Range") || equalsIgnoreCase(k, "If-Range")) continue;
        e.addHeader(k, v);
    }
    if (st.window) {
        e.addHeader("Range", "bytes=" + std::to_string(st.window->offset + st.offset) + "-" +
                                 std::to_string(st.window->offset + st.window->length - 1));
        if (st.offset > 0 && !record.validator.empty()) e.addHeader("If-Range", record.validator);
    } else if (st.offset > 0) {
        e.addHeader("Range", "bytes=" + std::to_string(st.offset) + "-");
        // A changed file comes back whole instead of being spliced onto the old bytes.
        if (!record.validator.empty()) e.addHeader("If-Range", record.validator);
    }
    curl_easy_setopt(e.h, CURLOPT_HTTPHEADER, e.headers);
    curl_easy_setopt(e.h, CURLOPT_HEADERFUNCTION, &HeaderSink::callback);
    curl_easy_setopt(e.h, CURLOPT_HEADERDATA, &st.sink);
    curl_easy_setopt(e.h, CURLOPT_WRITEFUNCTION, writeDownload);
    curl_easy_setopt(e.h, CURLOPT_WRITEDATA, &st);
    curl_easy_setopt(e.h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e.h, CURLOPT_XFERINFOFUNCTION, downloadProgress);
    curl_easy_setopt(e.h, CURLOPT_XFERINFODATA, &st);

    CURLcode rc = curl_easy_perform(e.h);
    long status = 0;
    curl_easy_getinfo(e.h, CURLINFO_RESPONSE_CODE, &status);
    result.status = static_cast<int>(status);
    bool flushed = true;
    bool complete = rc == CURLE_OK && st.decided && !st.refuse && (st.total < 0 || st.received == st.total);
    if (st.fd >= 0) {
        // A file about to be moved into place is flushed first unless the
        // caller batches that; a partial is flushed so its record holds.
        if (st.durable || !complete) {
            flushed = ::fdatasync(st.fd) == 0;
        } else {
            // Started now, the write-out is mostly done when the batch is made durable.
            ::sync_file_range(st.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        }
        flushed = ::close(st.fd) == 0 && flushed;
        st.fd = -1;
    }
    if (auto validator = validatorOf(st.sink.headers); !validator.empty()) record.validator = validator;

    if (st.window) {
        // A window is asked for whole or from where its partial ends: an
        // empty reply is never all of it.
        if (!st.decided && rc == CURLE_OK && status >= 200 && status < 300) {
            st.refuse = true;
            st.refusal = status == 206 ? "an empty reply to a byte range" : wholeInsteadOfWindow(status);
        }
    } else if (!st.decided && rc == CURLE_OK && status == 416 && st.offset > 0) {
        // The range starts at the end: the partial file may already be whole.
        if (contentRangeTotal(findHeader(st.sink.headers, "Content-Range")) == st.offset) {
            st.decided = true;
            st.received = st.offset;
            st.total = st.offset;
            st.resumed = true;
        }
    } else if (!st.decided && rc == CURLE_OK && status == 206 && st.offset > 0) {
        // An empty continuation: whole when the server's length is where the
        // partial ends (or it names none); never a reason to drop the bytes.
        int64_t total = contentRangeTotal(findHeader(st.sink.headers, "Content-Range"));
        st.decided = true;
        st.received = st.offset;
        st.total = total >= 0 ? total : st.offset;
        st.resumed = true;
    } else if (!st.decided && rc == CURLE_OK && status >= 200 && status < 300) {
        // An empty body never reaches the write callback: the file is empty.
        int fd = openCreatingFolder(st.writePath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC);
        flushed = fd >= 0 && ::close(fd) == 0;
        st.decided = true;
        st.received = 0;
        st.total = 0;
    }

    if (rc == CURLE_OK && st.decided && !st.refuse && flushed && (st.total < 0 || st.received == st.total)) {
        if (st.writePath != destPath) fs::rename(st.partialPath, destPath, ec);
        if (!ec) {
            if (st.writePath != destPath || st.recordWritten) ::unlink(recordPathFor(destPath).c_str());
            result.ok = true;
            result.path = destPath;
            result.bytes = st.received;
            result.resumed = st.resumed;
            if (options.progress) options.progress(st.received, st.received);
            return result;
        }
        result.error = makeError(core::urlerror::CannotWriteToFile, "cannot move the file into place", url);
    } else if (st.cancelled) {
        result.error = makeError(core::urlerror::Cancelled, "cancelled", url);
    } else if (st.writeFailed || !flushed) {
        result.error = makeError(core::urlerror::CannotWriteToFile, "cannot write the file", url);
    } else if (auto refused = st.sink.refusal(rc, st.decided, url)) {
        result.error = refused;
    } else if (!st.refusal.empty()) {
        result.error = makeError(core::urlerror::BadServerResponse, st.refusal, url);
    } else if (st.window && rc == CURLE_OK && status == 416) {
        result.error =
            makeError(core::urlerror::BadServerResponse, "the byte range is beyond the end of the file", url);
    } else if (st.refuse || (rc == CURLE_OK && status >= 300)) {
        result.error = makeError(core::urlerror::BadServerResponse, "HTTP status " + std::to_string(status), url);
    } else if (rc != CURLE_OK) {
        result.error = curlError(rc, e.errbuf, url);
    } else {
        result.error = makeError(core::urlerror::NetworkConnectionLost, "the body ended early", url);
    }

    // What did not end well is left as without inPlace: nothing under
    // destPath, the bytes (if kept) in the partial with its record.
    if (st.writePath == destPath && ::rename(destPath.c_str(), st.partialPath.c_str()) != 0) {
        if (errno != ENOENT) ::unlink(destPath.c_str());
        discardPartial(destPath);
        return result;
    }
    // A bad range means the partial file cannot be trusted any more.
    // A window answered by a whole file may mean the file changed (If-Range).
    bool badRange =
        (st.refuse && status == 206) || status == 416 || (st.window && st.refuse && status >= 200 && status < 300);
    int64_t kept = sizeOnDisk(st.partialPath);
    if (!badRange && kept > 0) {
        record.bytesOnDisk = kept;
        if (st.total >= 0) record.totalBytes = st.total;
        result.bytes = kept;
        if (writeRecord(destPath, record)) {
            result.resumeRecord = record;
            return result;
        }
    }
    discardPartial(destPath);
    return result;
}

}  // namespace net
