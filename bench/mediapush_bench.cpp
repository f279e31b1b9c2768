// The media push servers handing a pushed 100 MiB video to the box, beside
// nginx serving the very same file from the same folder: the whole file (one
// and four readers at once) and byte ranges at spread offsets over one kept
// connection, as a player seeking through the video reads it. Every reader is
// libcurl on loopback. A bare server on the same server library, sending
// the file the same way (sendfile, the same range parser) with nothing in
// front, tells the library's share of the figures from the media servers' own. A last pair of rows times a good
// client while 200 others sit in the middle of their request heads.
//
// Environment: ZV_BENCH_NGINX names the nginx binary (else the one on PATH;
// without one the nginx rows are skipped).
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/NginxProcess.h"
#include "mediapush/ZVLocalMediaUtil.h"
#include "mediapush/ZVMediaBoxLink.h"
#include "mediapush/ZVPushImageUtil.h"
#include "platform/core/Clock.h"
#include "platform/core/FileLocations.h"
#include "platform/core/Log.h"
#include "platform/core/Preferences.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Settings.h"
#include "platform/net/ByteRange.h"
#include "platform/sdk/ServiceAnnouncer.h"

extern char** environ;

namespace {

constexpr int64_t kFileBytes = 100LL << 20;
constexpr int kRangeRequests = 200;
constexpr long kRequestTimeout = 60;  // seconds, for one transfer
// As many workers as the most readers at once, so nginx is not held to one core.
constexpr int kNginxWorkers = 4;
// A picture's size, for the requests made while others drip their heads.
constexpr const char* kSmallName = "drip-check.jpg";
constexpr int kDrippers = 200;

std::string envOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

// Incompressible bytes, so no layer could shortcut them.
bool writeVideo(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::vector<uint64_t> block(1 << 17);
    uint64_t x = 0x9E3779B97F4A7C15ull;
    int64_t left = kFileBytes;
    bool ok = true;
    while (left > 0 && ok) {
        for (auto& w : block) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            w = x;
        }
        size_t n = static_cast<size_t>(std::min<int64_t>(left, int64_t(block.size() * sizeof(uint64_t))));
        ok = std::fwrite(block.data(), 1, n, f) == n;
        left -= static_cast<int64_t>(n);
    }
    return std::fclose(f) == 0 && ok;
}

size_t countBytes(char*, size_t size, size_t n, void* count) {
    *static_cast<int64_t*>(count) += static_cast<int64_t>(size * n);
    return size * n;
}

// One reader's handle: kept between requests so ranges reuse the connection.
class Reader {
public:
    Reader() : curl_(curl_easy_init()) {
        if (!curl_) return;
        curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl_, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(curl_, CURLOPT_TIMEOUT, kRequestTimeout);
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, countBytes);
        curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &received_);
    }
    ~Reader() {
        if (curl_) curl_easy_cleanup(curl_);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // The bytes of the body, -1 on a failure or an unexpected status.
    int64_t get(const std::string& url, const std::string& range = {}) {
        if (!curl_) return -1;
        received_ = 0;
        curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl_, CURLOPT_RANGE, range.empty() ? nullptr : range.c_str());
        if (curl_easy_perform(curl_) != CURLE_OK) return -1;
        long status = 0;
        curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
        if (status != (range.empty() ? 200 : 206)) return -1;
        return received_;
    }

private:
    CURL* curl_;
    int64_t received_ = 0;
};

// tcp_nopush stays at its default (off): with it on, every 64 KiB range on a
// kept connection stalls about 40 ms on loopback, which would measure the
// setting, not the server.
const zvbench::NginxConfig kNginx{.workers = kNginxWorkers,
                                  .masterProcess = true,
                                  .tcpNopush = false,
                                  .runAsCallerWhenRoot = true,
                                  .types = "video/quicktime mov; image/jpeg jpg;"};

// The server library with nothing in front of it: one file, sent by
// sendfile, ranges by the same parser as the media servers. What the
// library itself allows, to tell its share of the figures from ours.
class BareLibraryServer {
public:
    bool start(const std::string& file) {
        file_ = file;
        daemon_ = MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL, 0, nullptr, nullptr, &answer, this,
                                   MHD_OPTION_THREAD_POOL_SIZE, 4u, MHD_OPTION_END);
        if (!daemon_) return false;
        const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
        port_ = info ? info->port : 0;
        return port_ > 0;
    }
    void stop() {
        if (daemon_) MHD_stop_daemon(daemon_);
        daemon_ = nullptr;
    }
    ~BareLibraryServer() { stop(); }
    int port() const { return port_; }

private:
    static MHD_Result answer(void* cls, MHD_Connection* c, const char*, const char*, const char*, const char*, size_t*,
                             void** context) {
        if (!*context) {
            *context = cls;  // the head is in; answer on the next call
            return MHD_YES;
        }
        auto* self = static_cast<BareLibraryServer*>(cls);
        int fd = ::open(self->file_.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat sb {};
        if (fd < 0 || ::fstat(fd, &sb) != 0) {
            if (fd >= 0) ::close(fd);
            return MHD_NO;
        }
        const uint64_t size = static_cast<uint64_t>(sb.st_size);
        const char* rangeHeader = MHD_lookup_connection_value(c, MHD_HEADER_KIND, "Range");
        const auto range = net::answerByteRange(rangeHeader ? rangeHeader : "", size);
        const bool partial = range.kind == net::ByteRangeAnswer::Kind::Partial;
        MHD_Response* r = partial ? MHD_create_response_from_fd_at_offset64(range.length(), fd, range.first)
                                  : MHD_create_response_from_fd_at_offset64(size, fd, 0);
        if (!r) return MHD_NO;
        if (partial) {
            const std::string cr =
                "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) + "/" + std::to_string(size);
            MHD_add_response_header(r, "Content-Range", cr.c_str());
        }
        MHD_Result result = MHD_queue_response(c, partial ? 206 : 200, r);
        MHD_destroy_response(r);
        return result;
    }

    std::string file_;
    MHD_Daemon* daemon_ = nullptr;
    int port_ = 0;
};

// Connections that have sent part of a request head and wait, each from an
// address of its own (as many devices would), held for as long as it lives.
class Drippers {
public:
    bool start(int port, int count) {
        for (int i = 0; i < count; ++i) {
            int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0) return false;
            fds_.push_back(fd);
            sockaddr_in from{};
            from.sin_family = AF_INET;
            from.sin_addr.s_addr = htonl(0x7F000100u + static_cast<uint32_t>(i % 250 + 1));  // 127.0.1.x
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(static_cast<uint16_t>(port));
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const std::string head = "GET /" + std::string(ZVPushImageUtil::kVideoName) + " HTTP/1.1\r\nHost: x\r\n";
            if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
                ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 ||
                ::send(fd, head.data(), head.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(head.size()))
                return false;
        }
        return true;
    }
    // One more header line on each connection.
    void drip() {
        static const std::string line = "X-Drip: y\r\n";
        for (int fd : fds_) ::send(fd, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    ~Drippers() {
        for (int fd : fds_) ::close(fd);
    }

private:
    std::vector<int> fds_;
};

// Both media servers as the application starts them (each on its own port
// here, since both take the same setting), the video in each folder, and
// nginx over the first folder.
struct Serving {
    std::string home;
    int pushPort = 0, localPort = 0;
    zvbench::NginxProcess nginx;
    BareLibraryServer bare;
    bool ok = false, haveNginx = false;

    Serving() {
        home = core::files::makeTempDir("zv-bench-mediapush");
        core::files::setHome(home);
        core::Preferences::shared().resetForTests();
        core::settings::reset();
        core::RunLoop::main().reset(std::make_shared<core::SystemClock>());
        sdk::ServiceAnnouncer::shared().resetForTests();
        ZVMediaBoxLink link;
        link.deviceIPAddress = [] { return std::string("127.0.0.1"); };
        link.pushPicture = [](const std::string&, const std::string&, const std::string&) {};
        link.pushVideo = [](const std::string&, const std::string&, const std::string&) {};
        ZVMediaBoxLink::install(link);

        core::settings::set(ZVPushImageUtil::kPortSetting, zvbench::freeLoopbackPort());
        auto push = ZVPushImageUtil::sharedSingleton();
        core::settings::set(ZVPushImageUtil::kPortSetting, zvbench::freeLoopbackPort());
        auto local = ZVLocalMediaUtil::sharedSingleton();
        pushPort = push->serverPort();
        localPort = local->serverPort();
        const std::string video = core::files::join(ZVPushImageUtil::imageDir(), ZVPushImageUtil::kVideoName);
        const std::string copy = core::files::join(ZVLocalMediaUtil::mediaDir(), ZVLocalMediaUtil::kVideoName);
        // One inode in both folders: every server reads the same cached pages.
        ok = pushPort > 0 && localPort > 0 && writeVideo(video) && ::link(video.c_str(), copy.c_str()) == 0;

        std::string binary = envOr("ZV_BENCH_NGINX", "");
        if (binary.empty() && std::system("command -v nginx >/dev/null 2>&1") == 0) binary = "nginx";
        if (binary == "nginx") {
            for (const char* p : {"/usr/sbin/nginx", "/usr/local/sbin/nginx", "/usr/bin/nginx"})
                if (core::files::exists(p)) binary = p;
        }
        ok = ok && bare.start(video) &&
             core::files::writeFileAtomic(core::files::join(ZVPushImageUtil::imageDir(), kSmallName),
                                          std::string(16 << 10, 's'));
        haveNginx = ok && !binary.empty() && nginx.start(binary, ZVPushImageUtil::imageDir(), kNginx);
        // Warm the page cache so the first measured reader is not the one reading the disk.
        if (ok) ok = Reader().get(url(pushPort)) == kFileBytes;
    }
    ~Serving() {
        nginx.stop();
        bare.stop();
        ZVPushImageUtil::resetForTests();
        ZVLocalMediaUtil::resetForTests();
        ZVMediaBoxLink::reset();
        core::files::removeFile(home);
    }
    static std::string url(int port, const std::string& name = ZVPushImageUtil::kVideoName) {
        return "http://127.0.0.1:" + std::to_string(port) + "/" + name;
    }
};

std::unique_ptr<Serving> gServing;
Serving& serving() {
    if (!gServing) gServing = std::make_unique<Serving>();
    return *gServing;
}

enum class Server { PushImage, LocalMedia, BareLibrary, Nginx };

int portOf(benchmark::State& state, Server which) {
    Serving& s = serving();
    if (!s.ok) {
        state.SkipWithError("the media servers or the video could not be set up");
        return 0;
    }
    if (which == Server::Nginx && !s.haveNginx) {
        state.SkipWithError("nginx is not available");
        return 0;
    }
    switch (which) {
    case Server::PushImage: return s.pushPort;
    case Server::LocalMedia: return s.localPort;
    case Server::BareLibrary: return s.bare.port();
    case Server::Nginx: return s.nginx.port();
    }
    return 0;
}

// range(0) readers at once, each reading the whole video.
void wholeFile(benchmark::State& state, Server which) {
    const int port = portOf(state, which);
    if (!port) return;
    const int readers = static_cast<int>(state.range(0));
    const std::string url = Serving::url(port);
    std::vector<std::unique_ptr<Reader>> handles;
    for (int i = 0; i < readers; ++i) handles.push_back(std::make_unique<Reader>());
    for (auto _ : state) {
        std::atomic<bool> good{true};
        std::vector<std::thread> threads;
        for (auto& h : handles)
            threads.emplace_back([&, r = h.get()] {
                if (r->get(url) != kFileBytes) good = false;
            });
        for (auto& t : threads) t.join();
        if (!good) {
            state.SkipWithError("a transfer failed or came back short");
            break;
        }
    }
    state.SetBytesProcessed(kFileBytes * readers * state.iterations());
}

// 200 ranges of range(0) bytes at offsets spread over the file (the same
// offsets every run), one after another on one connection.
void ranges(benchmark::State& state, Server which) {
    const int port = portOf(state, which);
    if (!port) return;
    const int64_t size = state.range(0);
    const std::string url = Serving::url(port);
    std::vector<std::string> specs;
    uint64_t x = 88172645463325252ull;
    for (int i = 0; i < kRangeRequests; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        int64_t start = static_cast<int64_t>(x % static_cast<uint64_t>(kFileBytes - size));
        specs.push_back(std::to_string(start) + "-" + std::to_string(start + size - 1));
    }
    Reader reader;
    for (auto _ : state) {
        for (const auto& spec : specs) {
            if (reader.get(url, spec) != size) {
                state.SkipWithError("a range failed or came back with the wrong length");
                return;
            }
        }
    }
    state.SetBytesProcessed(size * kRangeRequests * state.iterations());
    state.counters["requests/s"] =
        benchmark::Counter(double(kRangeRequests) * state.iterations(), benchmark::Counter::kIsRate);
}

// A fresh client asks for a small picture while range(0) connections sit in
// the middle of their request heads, one more header line from each before
// every request. The time per request is the figure; it must stay far below 1 s.
void whileDripping(benchmark::State& state, Server which) {
    const int port = portOf(state, which);
    if (!port) return;
    Drippers drippers;
    if (!drippers.start(port, static_cast<int>(state.range(0)))) {
        state.SkipWithError("the dripping connections could not be made");
        return;
    }
    const std::string url = Serving::url(port, kSmallName);
    double worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        drippers.drip();
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        if (Reader().get(url) != (16 << 10)) {
            state.SkipWithError("the good client was not served");
            return;
        }
        worst = std::max(worst, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    state.counters["worst_ms"] = worst * 1000;
}

void BM_Whole_PushImageServer(benchmark::State& state) { wholeFile(state, Server::PushImage); }
void BM_Whole_LocalMediaServer(benchmark::State& state) { wholeFile(state, Server::LocalMedia); }
void BM_Whole_BareLibrary(benchmark::State& state) { wholeFile(state, Server::BareLibrary); }
void BM_Whole_Nginx(benchmark::State& state) { wholeFile(state, Server::Nginx); }
void BM_Ranges_PushImageServer(benchmark::State& state) { ranges(state, Server::PushImage); }
void BM_Ranges_LocalMediaServer(benchmark::State& state) { ranges(state, Server::LocalMedia); }
void BM_Ranges_BareLibrary(benchmark::State& state) { ranges(state, Server::BareLibrary); }
void BM_Ranges_Nginx(benchmark::State& state) { ranges(state, Server::Nginx); }
void BM_Dripping_PushImageServer(benchmark::State& state) { whileDripping(state, Server::PushImage); }
void BM_Dripping_Nginx(benchmark::State& state) { whileDripping(state, Server::Nginx); }

}  // namespace

// Fixed counts: every run moves the same bytes and ends by itself.
BENCHMARK(BM_Whole_PushImageServer)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_Whole_LocalMediaServer)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_Whole_BareLibrary)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_Whole_Nginx)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_Ranges_PushImageServer)
    ->Arg(64 << 10)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(BM_Ranges_LocalMediaServer)
    ->Arg(64 << 10)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(BM_Ranges_BareLibrary)
    ->Arg(64 << 10)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(BM_Ranges_Nginx)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Dripping_PushImageServer)->Arg(kDrippers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);
BENCHMARK(BM_Dripping_Nginx)->Arg(kDrippers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

int main(int argc, char** argv) {
    core::log::setSink(std::function<void(std::string_view)>([](std::string_view) {}));
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Servers stopped and the 100 MiB video removed before leaving.
    gServing.reset();
    std::fflush(nullptr);
    // Process-wide singletons may still hold queued work; nothing is left to flush.
    std::_Exit(0);
}
