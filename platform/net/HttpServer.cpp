#include "platform/net/HttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <microhttpd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <thread>
#include <unordered_map>

#include "platform/core/Settings.h"
#include "platform/net/ByteRange.h"

namespace net {
namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

// ASCII only: header names and extensions must not follow the process locale.
char lowerAscii(unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); }

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(static_cast<unsigned char>(a[i])) != lowerAscii(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

std::string contentTypeFor(const std::string& path) {
    static const std::pair<const char*, const char*> types[] = {
        {".m3u8", "application/vnd.apple.mpegurl"},
        {".ts", "video/mp2t"},
        {".mp4", "video/mp4"},
        {".m4v", "video/mp4"},
        {".mp3", "audio/mpeg"},
        {".aac", "audio/aac"},
        {".html", "text/html"},
        {".htm", "text/html"},
        {".txt", "text/plain"},
        {".json", "application/json"},
        {".xml", "text/xml"},
        {".css", "text/css"},
        {".js", "application/javascript"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".key", "application/octet-stream"},
    };
    std::string ext = fs::path(path).extension().string();
    for (auto& c : ext) c = lowerAscii(static_cast<unsigned char>(c));
    for (const auto& [e, t] : types)
        if (ext == e) return t;
    return "application/octet-stream";
}

struct Route {
    std::string method;
    std::regex pattern;
    // Shared with the requests it answers: a request takes a reference, not
    // a copy of the handler and what it holds.
    std::shared_ptr<const HttpServer::Handler> handler;
    bool ignoresBody = false;
};

struct Mount {
    std::string prefix;  // without a trailing "/"
    fs::path folder;     // canonical
};

bool isMountedUnder(const Mount& m, const std::string& path) {
    return m.prefix.empty() || (path.compare(0, m.prefix.size(), m.prefix) == 0 &&
                                (path.size() == m.prefix.size() || path[m.prefix.size()] == '/'));
}

bool methodTakesBody(std::string_view method) { return method == "POST" || method == "PUT"; }

// The peer's address without its port, as bytes: what the per-address
// counts are kept by.
std::string addressKey(const sockaddr* sa) {
    if (!sa) return {};
    if (sa->sa_family == AF_INET6) {
        const auto* a6 = reinterpret_cast<const sockaddr_in6*>(sa);
        return std::string(reinterpret_cast<const char*>(&a6->sin6_addr), sizeof a6->sin6_addr);
    }
    if (sa->sa_family == AF_INET) {
        const auto* a4 = reinterpret_cast<const sockaddr_in*>(sa);
        return std::string(reinterpret_cast<const char*>(&a4->sin_addr), sizeof a4->sin_addr);
    }
    return {};
}

// Percent escapes are decoded in place, except an escaped NUL: left as it
// stands, it can only name a file of that literal name instead of cutting
// the path short at the C string's end.
size_t unescapeInPlace(void*, MHD_Connection*, char* s) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        c = lowerAscii(static_cast<unsigned char>(c));
        return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    char* out = s;
    for (const char* in = s; *in;) {
        if (in[0] == '%' && in[1] && in[2]) {
            int hi = hex(in[1]), lo = hex(in[2]);
            if (hi >= 0 && lo >= 0 && (hi | lo) != 0) {
                *out++ = static_cast<char>(hi * 16 + lo);
                in += 3;
                continue;
            }
        }
        *out++ = *in++;
    }
    *out = '\0';
    return static_cast<size_t>(out - s);
}

// One request as it arrives: decided when its head is in, its body gathered
// under the route's cap.
struct Exchange {
    std::string method;
    std::string path;
    std::shared_ptr<const HttpServer::Handler> handler;
    std::vector<std::string> matches;
    std::optional<Mount> mount;
    int refusal = 0;  // a status to answer at once
    std::string allow;
    uint64_t bodyCap = 0;
    // The route ignores its body: what arrives is counted against the cap and dropped.
    bool dropsBody = false;
    uint64_t bodySeen = 0;
    std::string body;
    bool answered = false;
};

struct Answer {
    MHD_Response* response = nullptr;
    int status = 200;
};

MHD_Response* textResponse(const std::string& text) {
    return MHD_create_response_from_buffer(text.size(), const_cast<char*>(text.data()), MHD_RESPMEM_MUST_COPY);
}

// The file with the request's range applied, or nothing when it cannot be opened.
std::optional<Answer> fileAnswer(const std::string& path, const std::string& contentType, int status,
                                 const char* rangeHeader) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat sb {};
    if (::fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    const uint64_t size = static_cast<uint64_t>(sb.st_size);
    ByteRangeAnswer range;
    if (status == 200 && rangeHeader) range = answerByteRange(rangeHeader, size);
    Answer a;
    a.status = status;
    std::string contentRange;
    switch (range.kind) {
    case ByteRangeAnswer::Kind::Whole: a.response = MHD_create_response_from_fd_at_offset64(size, fd, 0); break;
    case ByteRangeAnswer::Kind::Partial:
        a.status = 206;
        a.response = MHD_create_response_from_fd_at_offset64(range.length(), fd, range.first);
        contentRange =
            "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) + "/" + std::to_string(size);
        break;
    case ByteRangeAnswer::Kind::Unsatisfiable:
        ::close(fd);
        a.status = 416;
        a.response = textResponse({});
        contentRange = "bytes */" + std::to_string(size);
        break;
    }
    if (!a.response) {
        if (range.kind != ByteRangeAnswer::Kind::Unsatisfiable) ::close(fd);
        return std::nullopt;
    }
    if (!contentRange.empty()) MHD_add_response_header(a.response, "Content-Range", contentRange.c_str());
    MHD_add_response_header(a.response, "Accept-Ranges", "bytes");
    if (range.kind != ByteRangeAnswer::Kind::Unsatisfiable)
        MHD_add_response_header(a.response, "Content-Type", contentType.c_str());
    return a;
}

const char* reasonText(int status) {
    switch (status) {
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Content Too Large";
    case 500: return "Internal Server Error";
    default: return "";
    }
}

// Queues `answer`; a refusal before the body is read also ends the
// connection, since what the client still sends is no request.
MHD_Result queue(MHD_Connection* c, Answer answer, bool close) {
    if (!answer.response) return MHD_NO;
    if (close) MHD_add_response_header(answer.response, "Connection", "close");
    MHD_Result r = MHD_queue_response(c, static_cast<unsigned>(answer.status), answer.response);
    MHD_destroy_response(answer.response);
    return r;
}

MHD_Result refuse(MHD_Connection* c, int status, const std::string& allow, bool close) {
    Answer a{textResponse(reasonText(status)), status};
    if (!a.response) return MHD_NO;
    MHD_add_response_header(a.response, "Content-Type", "text/plain");
    if (!allow.empty()) MHD_add_response_header(a.response, "Allow", allow.c_str());
    return queue(c, a, close);
}

// The library takes a response only before the body or after all of it; a
// body past the cap must not be read to its end (it may never end). So the
// short refusal is written straight to the socket, which carries nothing
// else while a body arrives, its sending side is closed, and the library is
// told to drop the connection.
MHD_Result refuseMidBody(MHD_Connection* c) {
    if (const auto* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD)) {
        static constexpr std::string_view kAnswer =
            "HTTP/1.1 413 Content Too Large\r\nConnection: close\r\nContent-Type: text/plain\r\n"
            "Content-Length: 17\r\n\r\nContent Too Large";
        (void)::send(info->connect_fd, kAnswer.data(), kAnswer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        ::shutdown(info->connect_fd, SHUT_WR);
    }
    return MHD_NO;
}

std::optional<uint64_t> parseLength(const char* text) {
    if (!text || !*text) return std::nullopt;
    uint64_t v = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return std::nullopt;
        if (v > (UINT64_MAX - 9) / 10) return UINT64_MAX;
        v = v * 10 + static_cast<uint64_t>(*p - '0');
    }
    return v;
}

unsigned systemListenBacklog() {
    unsigned n = 4096;
    std::ifstream in("/proc/sys/net/core/somaxconn");
    if (unsigned v = 0; in >> v && v > 0) n = v;
    return n;
}

}  // namespace

std::optional<std::string> fileInFolder(const std::filesystem::path& folder, std::string_view relative) {
    if (relative.find('\0') != std::string_view::npos) return std::nullopt;
    // Each component is checked before the file system is asked anything.
    std::vector<std::string_view> parts;
    size_t pos = 0;
    while (pos <= relative.size()) {
        size_t next = std::min(relative.find('/', pos), relative.size());
        std::string_view part = relative.substr(pos, next - pos);
        if (part == "..") return std::nullopt;
        if (!part.empty() && part != ".") parts.push_back(part);
        pos = next + 1;
    }
    if (parts.empty()) return std::nullopt;
    // Plain components below a canonical folder stay inside it; only a link
    // on the way needs the whole path resolved and checked again.
    std::string path = folder.string();
    struct stat st {};
    bool linked = false;
    for (size_t i = 0; i < parts.size() && !linked; ++i) {
        if (path.empty() || path.back() != '/') path += '/';
        path += parts[i];
        if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
        linked = S_ISLNK(st.st_mode);
        if (!linked && i + 1 < parts.size() && !S_ISDIR(st.st_mode)) return std::nullopt;
    }
    if (!linked) return S_ISREG(st.st_mode) ? std::optional<std::string>(path) : std::nullopt;
    fs::path whole = folder;
    for (auto part : parts) whole /= part;
    std::error_code ec;
    fs::path real = fs::canonical(whole, ec);
    if (ec) return std::nullopt;
    auto [folderEnd, realIt] = std::mismatch(folder.begin(), folder.end(), real.begin(), real.end());
    if (folderEnd != folder.end() || !fs::is_regular_file(real, ec)) return std::nullopt;
    return real.string();
}

std::optional<std::string> ServerRequest::header(std::string_view name) const {
    for (const auto& [k, v] : headers)
        if (equalsIgnoreCase(k, name)) return v;
    return std::nullopt;
}

ServerLimits ServerLimits::fromSettings() {
    ServerLimits d;
    ServerLimits l;
    auto positive = [](long long v, long long fallback) { return v > 0 ? v : fallback; };
    l.maxBodyBytes = static_cast<uint64_t>(
        positive(core::settings::integer("net.server.maxBodyBytes", static_cast<long long>(d.maxBodyBytes)),
                 static_cast<long long>(d.maxBodyBytes)));
    l.idleSeconds =
        static_cast<int>(positive(core::settings::integer("net.server.idleSeconds", d.idleSeconds), d.idleSeconds));
    l.requestHeadSeconds = static_cast<int>(
        positive(core::settings::integer("net.server.requestHeadSeconds", d.requestHeadSeconds), d.requestHeadSeconds));
    l.requestSeconds = static_cast<int>(
        positive(core::settings::integer("net.server.requestSeconds", d.requestSeconds), d.requestSeconds));
    l.maxConnections = static_cast<int>(
        positive(core::settings::integer("net.server.maxConnections", d.maxConnections), d.maxConnections));
    l.maxConnectionsPerAddress = static_cast<int>(
        positive(core::settings::integer("net.server.maxConnectionsPerAddress", d.maxConnectionsPerAddress),
                 d.maxConnectionsPerAddress));
    l.reservedConnections = static_cast<int>(positive(
        core::settings::integer("net.server.reservedConnections", d.reservedConnections), d.reservedConnections));
    l.fewConnections = static_cast<int>(
        positive(core::settings::integer("net.server.fewConnections", d.fewConnections), d.fewConnections));
    l.connectionMemoryBytes = static_cast<size_t>(positive(
        core::settings::integer("net.server.connectionMemoryBytes", static_cast<long long>(d.connectionMemoryBytes)),
        static_cast<long long>(d.connectionMemoryBytes)));
    l.threads = static_cast<int>(positive(core::settings::integer("net.server.threads", d.threads), d.threads));
    return l;
}

struct HttpServer::Impl {
    mutable std::mutex mutex;
    std::vector<Route> routes;
    std::vector<Mount> mounts;
    std::optional<ServerLimits> chosenLimits;
    ServerLimits limits;  // those of the running daemon
    // Held by start and stop: the daemon, the socket and the two threads.
    std::mutex lifecycle;
    MHD_Daemon* daemon = nullptr;
    int listenFd = -1;
    std::thread acceptor;
    std::string host;
    int port = 0;
    std::atomic<bool> running{false};

    // Every connection the library holds, for the deadlines of its request
    // and the per-address counts. The descriptor's inode tells a reused
    // number from the connection it was.
    enum class Phase { Head, Body, Reply };
    struct Pending {
        int fd = -1;
        ino_t inode = 0;
        Phase phase = Phase::Head;
        bool cut = false;
        // When the present request's head began.
        SteadyClock::time_point since;
        std::string address;
        // The present request's target as it stood in the request line.
        const char* rawTarget = nullptr;
        size_t rawLength = 0;
    };
    // Accepted while only reserved slots were left, from an address holding
    // many connections: handed to the library once a slot of the rest is free.
    struct Parked {
        int fd = -1;
        sockaddr_storage peer{};
        socklen_t length = 0;
        std::string address;
        SteadyClock::time_point since;
    };
    std::mutex pendingMutex;
    std::unordered_map<MHD_Connection*, Pending> pending;
    // Counted by the acceptor as it hands connections over (the library
    // tells of them later, on its own threads), given back as they close.
    int slotsHeld = 0;
    std::unordered_map<std::string, int> perAddress;
    std::deque<Parked> parked;
    std::condition_variable sweepWake;
    bool sweeping = false;
    std::thread sweeper;
    bool accepting = false;
    // Written when a slot is freed or the server stops: wakes the acceptor.
    int wakeFd = -1;

    void decide(Exchange& x) {
        std::lock_guard lock(mutex);
        std::smatch match;
        for (const auto& r : routes) {
            const bool methodOk = r.method == x.method || (x.method == "HEAD" && r.method == "GET");
            if (!methodOk || !std::regex_match(x.path, match, r.pattern)) continue;
            x.handler = r.handler;
            for (const auto& m : match) x.matches.push_back(m.str());
            x.dropsBody = r.ignoresBody && methodTakesBody(x.method);
            x.bodyCap = methodTakesBody(x.method) ? limits.maxBodyBytes : 0;
            return;
        }
        size_t best = 0;
        const bool reads = x.method == "GET" || x.method == "HEAD";
        for (const auto& m : mounts) {
            if (reads && isMountedUnder(m, x.path) && (!x.mount || m.prefix.size() >= best)) {
                x.mount = m;
                best = m.prefix.size();
            }
        }
        if (x.mount) return;
        // Refused: 405 with what the path does take, or 404 when nothing takes it.
        std::vector<std::string> allowed;
        auto allow = [&](const std::string& m) {
            if (std::find(allowed.begin(), allowed.end(), m) == allowed.end()) allowed.push_back(m);
        };
        for (const auto& r : routes) {
            if (!std::regex_match(x.path, r.pattern)) continue;
            allow(r.method);
            if (r.method == "GET") allow("HEAD");
        }
        for (const auto& m : mounts) {
            if (!isMountedUnder(m, x.path)) continue;
            allow("GET");
            allow("HEAD");
        }
        if (allowed.empty()) {
            x.refusal = 404;
            return;
        }
        x.refusal = 405;
        for (const auto& m : allowed) x.allow += (x.allow.empty() ? "" : ", ") + m;
    }

    MHD_Result answer(MHD_Connection* c, Exchange& x) {
        const char* range = MHD_lookup_connection_value(c, MHD_HEADER_KIND, "Range");
        if (x.mount) {
            auto file = fileInFolder(x.mount->folder, std::string_view(x.path).substr(x.mount->prefix.size()));
            std::optional<Answer> a;
            if (file) a = fileAnswer(*file, contentTypeFor(*file), 200, range);
            if (!a) return refuse(c, 404, {}, false);
            return queue(c, *a, false);
        }
        ServerRequest in;
        in.method = x.method;
        in.path = x.path;
        MHD_get_connection_values(
            c, MHD_GET_ARGUMENT_KIND,
            [](void* cls, MHD_ValueKind, const char* key, const char* value) {
                static_cast<ServerRequest*>(cls)->query.emplace(key, value ? value : "");
                return MHD_YES;
            },
            &in);
        MHD_get_connection_values(
            c, MHD_HEADER_KIND,
            [](void* cls, MHD_ValueKind, const char* key, const char* value) {
                static_cast<ServerRequest*>(cls)->headers.emplace_back(key, value ? value : "");
                return MHD_YES;
            },
            &in);
        in.body = std::move(x.body);
        if (const auto* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS)) {
            char text[INET6_ADDRSTRLEN] = {};
            const sockaddr* sa = info->client_addr;
            if (sa->sa_family == AF_INET6) {
                const auto* a6 = reinterpret_cast<const sockaddr_in6*>(sa);
                ::inet_ntop(AF_INET6, &a6->sin6_addr, text, sizeof text);
                in.remotePort = ntohs(a6->sin6_port);
            } else {
                const auto* a4 = reinterpret_cast<const sockaddr_in*>(sa);
                ::inet_ntop(AF_INET, &a4->sin_addr, text, sizeof text);
                in.remotePort = ntohs(a4->sin_port);
            }
            in.remoteAddress = text;
        }
        in.matches = std::move(x.matches);
        ServerResponse out;
        try {
            (*x.handler)(in, out);
        } catch (...) {
            return refuse(c, 500, {}, false);
        }
        std::optional<Answer> a;
        if (!out.filePath.empty()) {
            std::string type = out.contentType == "text/plain" ? contentTypeFor(out.filePath) : out.contentType;
            a = fileAnswer(out.filePath, type, out.status, range);
            if (!a) return refuse(c, 404, {}, false);
        } else {
            a = Answer{textResponse(out.body), out.status};
            if (!a->response) return MHD_NO;
            MHD_add_response_header(a->response, "Content-Type", out.contentType.c_str());
        }
        // Headers the library refuses (framing ones, or with line breaks) are dropped.
        for (const auto& [k, v] : out.headers) MHD_add_response_header(a->response, k.c_str(), v.c_str());
        return queue(c, *a, false);
    }

    static MHD_Result onRequest(void* cls, MHD_Connection* c, const char* url, const char* method, const char* version,
                                const char* upload, size_t* uploadSize, void** context) {
        auto* self = static_cast<Impl*>(cls);
        auto* x = static_cast<Exchange*>(*context);
        if (!x) {
            const bool targetWhole = self->headArrived(c, version);
            x = new Exchange;
            *context = x;
            x->method = method;
            x->path = url;
            // A NUL inside the target would otherwise cut it short: the
            // request would be answered for another path than it named.
            if (targetWhole) self->decide(*x);
            else x->refusal = 400;
            const char* lengthText = MHD_lookup_connection_value(c, MHD_HEADER_KIND, "Content-Length");
            auto length = parseLength(lengthText);
            const bool chunked = MHD_lookup_connection_value(c, MHD_HEADER_KIND, "Transfer-Encoding") != nullptr;
            const bool hasBody = chunked || (length && *length > 0);
            if (x->refusal) {
                x->answered = true;
                self->replying(c);
                return refuse(c, x->refusal, x->allow, hasBody);
            }
            if (hasBody && (x->bodyCap == 0 || (length && *length > x->bodyCap))) {
                x->answered = true;
                self->replying(c);
                return refuse(c, 413, {}, true);
            }
            return MHD_YES;
        }
        if (*uploadSize > 0) {
            const size_t n = *uploadSize;
            *uploadSize = 0;
            if (x->answered) return MHD_YES;
            if (x->bodySeen + n > x->bodyCap) {
                x->answered = true;
                x->body.clear();
                x->body.shrink_to_fit();
                return refuseMidBody(c);
            }
            x->bodySeen += n;
            if (!x->dropsBody) x->body.append(upload, n);
            return MHD_YES;
        }
        if (x->answered) return MHD_YES;
        x->answered = true;
        self->replying(c);
        return self->answer(c, *x);
    }

    static void onCompleted(void* cls, MHD_Connection* c, void** context, MHD_RequestTerminationCode) {
        delete static_cast<Exchange*>(*context);
        *context = nullptr;
        // A kept connection starts its next request head now.
        auto* self = static_cast<Impl*>(cls);
        std::lock_guard lock(self->pendingMutex);
        if (auto it = self->pending.find(c); it != self->pending.end()) {
            it->second.phase = Phase::Head;
            it->second.since = SteadyClock::now();
        }
    }

    static void onConnection(void* cls, MHD_Connection* c, void**, MHD_ConnectionNotificationCode code) {
        auto* self = static_cast<Impl*>(cls);
        std::lock_guard lock(self->pendingMutex);
        if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
            if (auto it = self->pending.find(c); it != self->pending.end()) {
                self->releaseSlotLocked(it->second.address);
                self->pending.erase(it);
            }
            return;
        }
        Pending p;
        p.since = SteadyClock::now();
        if (const auto* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD)) {
            p.fd = info->connect_fd;
            struct stat sb {};
            if (::fstat(p.fd, &sb) == 0) p.inode = sb.st_ino;
        }
        if (const auto* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS))
            p.address = addressKey(info->client_addr);
        self->pending[c] = std::move(p);
    }

    // The library hands over the target as it stood in the request line;
    // the version follows it there. Nothing is read through the pointers.
    static void* onTarget(void* cls, const char* target, MHD_Connection* c) {
        auto* self = static_cast<Impl*>(cls);
        std::lock_guard lock(self->pendingMutex);
        if (auto it = self->pending.find(c); it != self->pending.end()) {
            it->second.rawTarget = target;
            it->second.rawLength = target ? std::strlen(target) : 0;
        }
        return nullptr;
    }

    // False when the request line's target held a NUL: the version then does
    // not follow the target's C string at once.
    bool headArrived(MHD_Connection* c, const char* version) {
        std::lock_guard lock(pendingMutex);
        auto it = pending.find(c);
        if (it == pending.end()) return true;
        Pending& p = it->second;
        p.phase = Phase::Body;
        const bool whole = !p.rawTarget || !version || version == p.rawTarget + p.rawLength + 1;
        p.rawTarget = nullptr;
        return whole;
    }

    // The request is in (or refused): from here only the idle limit applies.
    void replying(MHD_Connection* c) {
        std::lock_guard lock(pendingMutex);
        if (auto it = pending.find(c); it != pending.end()) it->second.phase = Phase::Reply;
    }

    // Under pendingMutex: a slot the acceptor took for a connection of `address` is free again.
    void releaseSlotLocked(const std::string& address) {
        if (slotsHeld > 0) --slotsHeld;
        if (auto n = perAddress.find(address); n != perAddress.end() && --n->second <= 0) perAddress.erase(n);
        wakeAcceptor();
    }

    // Under pendingMutex.
    void wakeAcceptor() const {
        if (wakeFd < 0) return;
        const uint64_t one = 1;
        (void)!::write(wakeFd, &one, sizeof one);
    }

    // Under pendingMutex. Whether a connection of `address` may take a slot
    // now: any while the unreserved slots last, a reserved one only when its
    // address holds few connections.
    bool mayTakeSlot(const std::string& address) const {
        const size_t held = static_cast<size_t>(slotsHeld);
        if (held >= static_cast<size_t>(limits.maxConnections)) return false;
        if (limits.maxConnectionsPerAddress <= 0) return true;
        const int reserved = std::clamp(limits.reservedConnections, 0, limits.maxConnections - 1);
        if (held < static_cast<size_t>(limits.maxConnections - reserved)) return true;
        auto it = perAddress.find(address);
        return it == perAddress.end() || it->second < limits.fewConnections;
    }

    // Connections are accepted here and handed to the library, which gives
    // each to one of its pollers by turn; left to accept on its own, one
    // poller takes every connection that arrives while all are idle, and a
    // few large transfers then share one thread. At the connection limit
    // nothing is accepted, so further clients wait in the listen queue.
    void stopLocked() {
        {
            std::lock_guard lock(mutex);
            running = false;
            port = 0;
        }
        {
            std::lock_guard lock(pendingMutex);
            accepting = false;
            wakeAcceptor();
        }
        // Wakes the acceptor out of poll(); the descriptor is closed after it has gone.
        if (listenFd >= 0) ::shutdown(listenFd, SHUT_RDWR);
        if (acceptor.joinable()) acceptor.join();
        if (listenFd >= 0) ::close(listenFd);
        listenFd = -1;
        for (const auto& p : parked) ::close(p.fd);
        parked.clear();
        if (daemon) MHD_stop_daemon(daemon);
        daemon = nullptr;
        {
            std::lock_guard lock(pendingMutex);
            sweeping = false;
            pending.clear();
            perAddress.clear();
            slotsHeld = 0;
            if (wakeFd >= 0) ::close(wakeFd);
            wakeFd = -1;
        }
        sweepWake.notify_all();
        if (sweeper.joinable()) sweeper.join();
    }

    // Under pendingMutex.
    void takeSlotLocked(const std::string& address) {
        ++slotsHeld;
        ++perAddress[address];
    }

    // The slot is already counted; the library closes the socket itself when
    // it cannot take it.
    void handOver(int fd, const sockaddr_storage& peer, socklen_t length, const std::string& address) {
        if (MHD_add_connection(daemon, fd, reinterpret_cast<const sockaddr*>(&peer), length) == MHD_YES) return;
        std::lock_guard lock(pendingMutex);
        releaseSlotLocked(address);
    }

    void acceptLoop() {
        bool backOff = false;
        while (true) {
            std::vector<Parked> ready, expired;
            bool roomForNew = false;
            int timeoutMs = -1;
            {
                std::lock_guard lock(pendingMutex);
                if (!accepting) return;
                // Parked connections go first, in their order of arrival;
                // one that waited a whole head deadline is given up.
                const auto now = SteadyClock::now();
                const auto patience = std::chrono::seconds(std::max(1, limits.requestHeadSeconds));
                for (auto it = parked.begin(); it != parked.end();) {
                    if (now - it->since >= patience) {
                        expired.push_back(*it);
                        it = parked.erase(it);
                    } else if (mayTakeSlot(it->address)) {
                        takeSlotLocked(it->address);
                        ready.push_back(*it);
                        it = parked.erase(it);
                    } else {
                        ++it;
                    }
                }
                roomForNew = !backOff && slotsHeld < limits.maxConnections &&
                             parked.size() < static_cast<size_t>(limits.maxConnections);
                if (!parked.empty()) timeoutMs = 250;
                if (backOff) timeoutMs = 100;
            }
            for (const auto& p : expired) ::close(p.fd);
            for (const auto& p : ready) handOver(p.fd, p.peer, p.length, p.address);
            backOff = false;
            pollfd fds[2] = {{wakeFd, POLLIN, 0}, {roomForNew ? listenFd : -1, POLLIN, 0}};
            if (::poll(fds, 2, timeoutMs) < 0 && errno != EINTR) return;
            if (fds[0].revents & POLLIN) {
                uint64_t count = 0;
                (void)!::read(wakeFd, &count, sizeof count);
            }
            if (!roomForNew || !(fds[1].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            Parked next;
            next.length = sizeof next.peer;
            next.fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&next.peer), &next.length,
                                SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (next.fd >= 0) {
                next.address = addressKey(reinterpret_cast<const sockaddr*>(&next.peer));
                {
                    std::lock_guard lock(pendingMutex);
                    if (!mayTakeSlot(next.address)) {
                        next.since = SteadyClock::now();
                        parked.push_back(std::move(next));
                        continue;
                    }
                    takeSlotLocked(next.address);
                }
                handOver(next.fd, next.peer, next.length, next.address);
                continue;
            }
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED || errno == EPROTO)
                continue;
            // Out of descriptors or memory: retry once some are given back.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                backOff = true;
                continue;
            }
            return;  // the socket was shut down by stop()
        }
    }

    // The library times out only silence; a client that keeps dripping a
    // head or a body would otherwise hold its connection for ever. Cutting
    // the socket's both directions makes the library close the connection.
    void sweep() {
        std::unique_lock lock(pendingMutex);
        while (sweeping) {
            sweepWake.wait_for(lock, std::chrono::milliseconds(250));
            const auto headDeadline = std::chrono::seconds(limits.requestHeadSeconds);
            const auto requestDeadline =
                std::chrono::seconds(std::max(limits.requestSeconds, limits.requestHeadSeconds));
            const auto now = SteadyClock::now();
            for (auto& [conn, p] : pending) {
                if (p.cut || p.fd < 0 || p.phase == Phase::Reply) continue;
                if (now - p.since < (p.phase == Phase::Head ? headDeadline : requestDeadline)) continue;
                struct stat sb {};
                if (::fstat(p.fd, &sb) == 0 && sb.st_ino == p.inode) ::shutdown(p.fd, SHUT_RDWR);
                p.cut = true;
            }
        }
    }
};

HttpServer::HttpServer() : impl_(std::make_unique<Impl>()) {}

HttpServer::~HttpServer() { stop(); }

bool HttpServer::route(const std::string& method, const std::string& pattern, Handler handler, Body body) {
    try {
        std::regex re(pattern);
        std::lock_guard lock(impl_->mutex);
        impl_->routes.push_back(
            {method, std::move(re), std::make_shared<const Handler>(std::move(handler)), body == Body::Ignored});
        return true;
    } catch (const std::regex_error&) {
        return false;
    }
}

bool HttpServer::serveFolder(const std::string& prefix, const std::string& folder) {
    std::error_code ec;
    fs::path real = fs::canonical(folder, ec);
    if (ec || !fs::is_directory(real, ec)) return false;
    std::string p = prefix;
    while (!p.empty() && p.back() == '/') p.pop_back();
    if (!p.empty() && p.front() != '/') p.insert(p.begin(), '/');
    std::lock_guard lock(impl_->mutex);
    std::erase_if(impl_->mounts, [&](const Mount& m) { return m.prefix == p; });
    impl_->mounts.push_back({p, real});
    return true;
}

void HttpServer::setLimits(const ServerLimits& limits) {
    std::lock_guard lock(impl_->mutex);
    impl_->chosenLimits = limits;
}

bool HttpServer::start(const std::string& host, int port) {
    std::lock_guard lifecycle(impl_->lifecycle);
    impl_->stopLocked();
    if (port < 0 || port > 65535) return false;
    const std::string bindHost = host.empty() ? "127.0.0.1" : host;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // An address, never a name: binding must not wait on (or be steered by) a resolver.
    hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (::getaddrinfo(bindHost.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found) return false;
    sockaddr_storage address{};
    std::memcpy(&address, found->ai_addr, std::min<size_t>(found->ai_addrlen, sizeof address));
    const bool v6 = found->ai_family == AF_INET6;
    ::freeaddrinfo(found);

    ServerLimits limits;
    {
        std::lock_guard lock(impl_->mutex);
        limits = impl_->chosenLimits ? *impl_->chosenLimits : ServerLimits::fromSettings();
        impl_->limits = limits;
    }
    int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // Only SO_REUSEADDR: SO_REUSEPORT would let a second server share (and
    // steal connections from) a port that is already taken.
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (v6) ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
    const socklen_t addressLength = v6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    sockaddr_storage bound{};
    socklen_t boundLength = sizeof bound;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), addressLength) != 0 ||
        ::listen(fd, static_cast<int>(systemListenBacklog())) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundLength) != 0) {
        ::close(fd);
        return false;
    }
    const int boundPort = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                   : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);

    // poll(), not epoll: this library version loses some connections handed
    // to an epoll poller while it is busy (they sit unread until their idle
    // time-out; about one in fifteen of a thousand arriving at once). Each
    // poller watches only its share, so poll() costs little here.
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL | MHD_USE_NO_LISTEN_SOCKET | MHD_USE_ITC;
    if (v6) flags |= MHD_USE_IPv6;
    MHD_Daemon* daemon = MHD_start_daemon(
        flags, 0, nullptr, nullptr, &Impl::onRequest, impl_.get(), MHD_OPTION_THREAD_POOL_SIZE,
        static_cast<unsigned>(std::max(1, limits.threads)), MHD_OPTION_CONNECTION_TIMEOUT,
        static_cast<unsigned>(std::max(1, limits.idleSeconds)),
        // The library splits its limit evenly among its pollers, while ours
        // hands them connections by descriptor number; the acceptor keeps the
        // real limit, so no poller may refuse one for being its full share.
        MHD_OPTION_CONNECTION_LIMIT,
        static_cast<unsigned>(std::max(1, limits.maxConnections) * std::max(1, limits.threads) + 16),
        MHD_OPTION_PER_IP_CONNECTION_LIMIT, static_cast<unsigned>(std::max(0, limits.maxConnectionsPerAddress)),
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, std::max<size_t>(limits.connectionMemoryBytes, 4096),
        MHD_OPTION_UNESCAPE_CALLBACK, &unescapeInPlace, nullptr, MHD_OPTION_URI_LOG_CALLBACK, &Impl::onTarget,
        impl_.get(), MHD_OPTION_NOTIFY_COMPLETED, &Impl::onCompleted, impl_.get(), MHD_OPTION_NOTIFY_CONNECTION,
        &Impl::onConnection, impl_.get(), MHD_OPTION_END);
    const int wake = daemon ? ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC) : -1;
    if (wake < 0) {
        if (daemon) MHD_stop_daemon(daemon);
        ::close(fd);
        return false;
    }

    {
        std::lock_guard lock(impl_->pendingMutex);
        impl_->sweeping = true;
        impl_->accepting = true;
        impl_->wakeFd = wake;
    }
    impl_->daemon = daemon;
    impl_->listenFd = fd;
    impl_->sweeper = std::thread([impl = impl_.get()] { impl->sweep(); });
    impl_->acceptor = std::thread([impl = impl_.get()] { impl->acceptLoop(); });
    std::lock_guard lock(impl_->mutex);
    impl_->host = bindHost;
    impl_->port = boundPort;
    impl_->running = true;
    return true;
}

int HttpServer::port() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->running ? impl_->port : 0;
}

std::string HttpServer::host() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->host;
}

bool HttpServer::isRunning() const { return impl_->running; }

void HttpServer::stop() {
    std::lock_guard lock(impl_->lifecycle);
    impl_->stopLocked();
}

}  // namespace net
