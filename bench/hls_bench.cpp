// The HLS download engine beside the usual tools, all on one loopback origin
// in one run: downloading programmes of 50, 200 and 800 segments of two kinds
// (the engine, `ffmpeg -c copy`, the curl command, and libcurl with one
// reused handle as the floor), the disk synced before each timed run; one
// 100 MB file through the MP4 download queue beside curl;
// serving the downloaded programme (our loopback server beside nginx, with
// the same libcurl clients); and the peak memory of a download of 50 against
// 200 segments, each in a fresh child process.
//
// `hls_bench --pairs [rounds]` runs the download rows as paired comparisons
// instead: each round runs every side once in a turning order, and each peer
// is given as its time over ours, median and range, with the load average.
//
// Environment: ZV_BENCH_NGINX names the nginx binary (else the one on PATH;
// without one the nginx rows are skipped); ZV_BENCH_STREAM_DIR reuses a stream
// folder made by an earlier run.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/NginxProcess.h"
#include "download/HlsLocalFiles.h"
#include "download/LocalHlsServer.h"
#include "download/ZVDownloadManager.h"
#include "download/ZVHLSDownloader.h"
#include "platform/core/Clock.h"
#include "platform/core/FileLocations.h"
#include "platform/core/Log.h"
#include "platform/core/Preferences.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Settings.h"
#include "platform/core/testing/CommandTestSupport.h"
#include "platform/net/HttpServer.h"
#include "store/ZVDBUtil.h"
#include "testing/streams/StreamOrigin.h"

extern char** environ;

namespace {

constexpr int kSegments = 200;
constexpr int kShortSegments = 50;
constexpr double kDownloadTimeout = 300;  // seconds of real time for one download

std::string envOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

// ---- the stream and its origin -----------------------------------------------

// 200 one-second MPEG-TS segments made by FFmpeg from its test sources, and a
// playlist of the first 50 of them.
bool makeStream(const std::string& folder) {
    if (core::files::exists(folder + "/vod.m3u8") && core::files::exists(folder + "/vod50.m3u8")) return true;
    std::string cmd = "cd '" + folder + "' && ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=duration=" +
                      std::to_string(kSegments) +
                      ":size=640x360:rate=25 -f lavfi -i sine=duration=" + std::to_string(kSegments) +
                      " -c:v mpeg2video -b:v 2M -g 25 -c:a mp2 -f hls -hls_time 1 -hls_playlist_type vod "
                      "-hls_segment_filename 'seg%d.ts' vod.m3u8";
    if (!run(cmd)) return false;
    auto text = core::files::readFile(folder + "/vod.m3u8");
    if (!text) return false;
    // Header lines, then the first 50 "#EXTINF" + URI pairs.
    std::istringstream in(*text);
    std::string line, out;
    int uris = 0;
    while (std::getline(in, line) && uris < kShortSegments) {
        out += line + "\n";
        if (!line.empty() && line[0] != '#') ++uris;
    }
    out += "#EXT-X-ENDLIST\n";
    return core::files::writeFileAtomic(folder + "/vod50.m3u8", out);
}

std::vector<std::string> playlistUris(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] != '#') out.push_back(line);
    }
    return out;
}

// The programmes of the download rows, each `kLongest` segments long with
// playlists of its first 50, 200 and 800: kind 0 the 1-second MPEG-2
// segments made above, kind 1 2-second segments of about 400 KB as an
// operator sends them.
constexpr int kLongest = 800;
const int kLengths[] = {50, 200, 800};

bool makeProgramme(const std::string& folder, int kind) {
    const std::string dir = folder + (kind == 0 ? "/short" : "/operator");
    if (core::files::exists(dir + "/p" + std::to_string(kLongest) + ".m3u8")) return true;
    const int seconds = kind == 0 ? 1 : 2;
    const std::string rate = kind == 0 ? "-b:v 2M" : "-b:v 1500k -maxrate 1600k -bufsize 1600k";
    std::string cmd =
        "mkdir -p '" + dir + "' && cd '" + dir +
        "' && ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=duration=" + std::to_string(kLongest * seconds) +
        ":size=640x360:rate=25 -f lavfi -i sine=duration=" + std::to_string(kLongest * seconds) + " -c:v mpeg2video " +
        rate + " -g " + std::to_string(25 * seconds) + " -c:a mp2 -f hls -hls_time " + std::to_string(seconds) +
        " -hls_playlist_type vod -hls_segment_filename 'seg%d.ts' all.m3u8";
    if (!run(cmd)) return false;
    auto text = core::files::readFile(dir + "/all.m3u8");
    if (!text) return false;
    for (int length : kLengths) {
        std::istringstream in(*text);
        std::string line, out;
        int uris = 0;
        while (std::getline(in, line) && uris < length) {
            out += line + "\n";
            if (!line.empty() && line[0] != '#') ++uris;
        }
        out += "#EXT-X-ENDLIST\n";
        if (!core::files::writeFileAtomic(dir + "/p" + std::to_string(length) + ".m3u8", out)) return false;
    }
    return true;
}

std::string nginxBinary() {
    std::string binary = envOr("ZV_BENCH_NGINX", "");
    if (binary.empty() && run("command -v nginx >/dev/null 2>&1")) binary = "nginx";
    if (binary == "nginx") {
        for (const char* p : {"/usr/sbin/nginx", "/usr/local/sbin/nginx", "/usr/bin/nginx"})
            if (core::files::exists(p)) binary = p;
    }
    return binary;
}

// The origin every download row fetches from: nginx with one worker, as a
// real origin serves static files; the test origin only without nginx (it is
// slower than nginx, which flatters whatever is fetched from it slowest).
const zvbench::NginxConfig kOriginNginx{.workers = 1,
                                        .masterProcess = false,
                                        .tcpNopush = false,
                                        .runAsCallerWhenRoot = true,
                                        .types = "application/vnd.apple.mpegurl m3u8; video/mp2t ts;"};

struct Origin {
    std::string streamDir;
    bool ownDir = false;
    std::unique_ptr<zvtest::StreamOrigin> server;
    zvbench::NginxProcess nginx;
    bool viaNginx = false;
    std::vector<std::string> segments;  // file names of the 200-segment playlist
    int64_t programmeBytes = 0;         // playlist + segments
    bool ok = false;

    Origin() {
        streamDir = envOr("ZV_BENCH_STREAM_DIR", "");
        ownDir = streamDir.empty();
        if (ownDir) streamDir = core::files::makeTempDir("zv-bench-stream");
        else run("mkdir -p '" + streamDir + "'");
        if (!makeStream(streamDir)) return;
        auto playlist = core::files::readFile(streamDir + "/vod.m3u8");
        segments = playlistUris(*playlist);
        programmeBytes = static_cast<int64_t>(playlist->size());
        for (const auto& s : segments) programmeBytes += core::files::fileSize(streamDir + "/" + s).value_or(0);
        server = std::make_unique<zvtest::StreamOrigin>(streamDir);
        const std::string binary = nginxBinary();
        viaNginx = !binary.empty() && nginx.start(binary, streamDir, kOriginNginx);
        ok = segments.size() == static_cast<size_t>(kSegments);
    }
    ~Origin() { nginx.stop(); }
    std::string url(const std::string& path) const {
        return viaNginx ? "http://127.0.0.1:" + std::to_string(nginx.port()) + path : server->url(path);
    }

    // A programme of the download rows: its playlist path, URIs and bytes.
    struct Programme {
        std::string path;
        std::vector<std::string> uris;
        int64_t bytes = 0;
    };
    std::optional<Programme> programme(int kind, int length) {
        if (!makeProgramme(streamDir, kind)) return std::nullopt;
        Programme p;
        const std::string dir = kind == 0 ? "/short" : "/operator";
        p.path = dir + "/p" + std::to_string(length) + ".m3u8";
        auto text = core::files::readFile(streamDir + p.path);
        if (!text) return std::nullopt;
        p.bytes = static_cast<int64_t>(text->size());
        for (const auto& u : playlistUris(*text)) {
            p.uris.push_back(dir + "/" + u);
            p.bytes += core::files::fileSize(streamDir + dir + "/" + u).value_or(0);
        }
        return p;
    }
};

// What each timed run starts from: earlier outputs gone and the disk idle.
void settleDisk() { ::sync(); }

void setDownloadCounters(benchmark::State& state, const Origin::Programme& p) {
    state.SetBytesProcessed(p.bytes * state.iterations());
    state.counters["segments/s"] =
        benchmark::Counter(double(p.uris.size()) * state.iterations(), benchmark::Counter::kIsRate);
}

std::unique_ptr<Origin> gOrigin;
Origin& origin() {
    if (!gOrigin) gOrigin = std::make_unique<Origin>();
    return *gOrigin;
}

// ---- our engine ---------------------------------------------------------------

class Watch : public ZVHLSDownloaderDelegate {
public:
    void HLSDownloader_downloadStateDidChange(ZVHLSDownloader&, long state, const std::string&) override {
        if (state == ZVHLSDownloadStateFinished) finished = true;
        if (state == ZVHLSDownloadStateFailed) failed = true;
    }
    void HLSDownloader_downloadDeletewithVideoId(ZVHLSDownloader&, const std::string&) override { failed = true; }
    bool finished = false, failed = false;
};

// A client process's state: its own home, preferences and settings, and the
// real clock on the calling thread's run loop.
std::string freshClient(const std::string& prefix) {
    std::string home = core::files::makeTempDir(prefix);
    core::files::setHome(home);
    core::Preferences::shared().resetForTests();
    core::settings::reset();
    core::settings::set("download.localHlsPort", 0);
    core::RunLoop::main().reset(std::make_shared<core::SystemClock>());
    return home;
}

// Downloads one programme to completion on the main run loop; false on a failure or a time-out.
bool engineDownload(ZVHLSDownloader& engine, const std::string& vid, const std::string& url) {
    auto watch = std::make_shared<Watch>();
    engine.setDelegateHLSDownloader(watch);
    engine.addDownloadVideoWithVideoId(vid, url, ZVHLSDownloadTypeVod);
    core::RunLoop::main().runUntil([&] { return watch->finished || watch->failed; }, kDownloadTimeout);
    return watch->finished;
}

struct Engine {
    std::string home;
    std::shared_ptr<ZVHLSDownloader> engine;
    Engine() {
        home = freshClient("zv-bench-hls");
        engine = ZVHLSDownloader::create();
    }
};

std::unique_ptr<Engine> gEngine;
Engine& engine() {
    if (!gEngine) gEngine = std::make_unique<Engine>();
    return *gEngine;
}

// Arguments of the download rows: the kind of programme and its length.
void BM_Download_Engine(benchmark::State& state) {
    Origin& o = origin();
    auto p = o.programme(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (!p) return state.SkipWithError("ffmpeg could not make the stream");
    Engine& e = engine();
    static int serial = 0;
    for (auto _ : state) {
        state.PauseTiming();
        settleDisk();
        state.ResumeTiming();
        std::string vid = "bench" + std::to_string(++serial);
        if (!engineDownload(*e.engine, vid, o.url(p->path))) {
            state.SkipWithError("the download failed");
            break;
        }
        state.PauseTiming();
        e.engine->deleteDownloadedVideoWithVideoId(vid);
        state.ResumeTiming();
    }
    setDownloadCounters(state, *p);
}

// ---- the reference clients ----------------------------------------------------

std::string gScratch;
std::string scratchDir() {
    if (gScratch.empty()) gScratch = core::files::makeTempDir("zv-bench-out");
    return gScratch;
}

void BM_Download_FfmpegCopy(benchmark::State& state) {
    Origin& o = origin();
    auto p = o.programme(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (!p) return state.SkipWithError("ffmpeg could not make the stream");
    const std::string out = scratchDir() + "/copy.ts";
    const std::string cmd =
        "ffmpeg -nostdin -loglevel error -y -i '" + o.url(p->path) + "' -c copy -f mpegts '" + out + "'";
    for (auto _ : state) {
        state.PauseTiming();
        core::files::removeFile(out);
        settleDisk();
        state.ResumeTiming();
        if (!run(cmd)) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
    }
    setDownloadCounters(state, *p);
}

// One curl process fetching the playlist and every segment in order, over
// the connection it keeps open, each into its own file.
void BM_Download_CurlCommand(benchmark::State& state) {
    Origin& o = origin();
    auto p = o.programme(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (!p) return state.SkipWithError("ffmpeg could not make the stream");
    const std::string dir = scratchDir() + "/curl";
    const std::string config = scratchDir() + "/curl.cfg";
    {
        std::ofstream cfg(config);
        cfg << "url = \"" << o.url(p->path) << "\"\noutput = \"" << dir << "/list.m3u8\"\n";
        for (size_t i = 0; i < p->uris.size(); ++i)
            cfg << "url = \"" << o.url(p->uris[i]) << "\"\noutput = \"" << dir << "/" << i << ".ts\"\n";
    }
    const std::string cmd = "curl -s -f --create-dirs -K '" + config + "'";
    for (auto _ : state) {
        state.PauseTiming();
        core::files::removeFile(dir);
        settleDisk();
        state.ResumeTiming();
        if (!run(cmd)) {
            state.SkipWithError("curl failed");
            break;
        }
    }
    setDownloadCounters(state, *p);
}

size_t toFile(char* data, size_t size, size_t n, void* file) {
    return std::fwrite(data, size, n, static_cast<FILE*>(file)) * size;
}
size_t discard(char*, size_t size, size_t n, void* count) {
    *static_cast<int64_t*>(count) += static_cast<int64_t>(size * n);
    return size * n;
}

// Fetches each URL in order with one handle; into files under `dir`, or
// counted and dropped when `dir` is empty. The bytes received; -1 on a failure.
int64_t fetchAll(const std::vector<std::string>& urls, const std::string& dir) {
    CURL* curl = curl_easy_init();
    if (!curl) return -1;
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    int64_t total = 0;
    for (size_t i = 0; i < urls.size(); ++i) {
        curl_easy_setopt(curl, CURLOPT_URL, urls[i].c_str());
        FILE* file = nullptr;
        if (!dir.empty()) {
            file = std::fopen((dir + "/" + std::to_string(i)).c_str(), "wb");
            if (!file) break;
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, toFile);
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, file);
        } else {
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, &total);
        }
        CURLcode rc = curl_easy_perform(curl);
        if (file) {
            total += std::ftell(file);
            std::fclose(file);
        }
        if (rc != CURLE_OK) {
            total = -1;
            break;
        }
    }
    curl_easy_cleanup(curl);
    return total;
}

void BM_Download_LibcurlOneHandle(benchmark::State& state) {
    Origin& o = origin();
    auto p = o.programme(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (!p) return state.SkipWithError("ffmpeg could not make the stream");
    std::vector<std::string> urls{o.url(p->path)};
    for (const auto& u : p->uris) urls.push_back(o.url(u));
    const std::string dir = scratchDir() + "/libcurl";
    for (auto _ : state) {
        state.PauseTiming();
        core::files::removeFile(dir);
        run("mkdir -p '" + dir + "'");
        settleDisk();
        state.ResumeTiming();
        if (fetchAll(urls, dir) != p->bytes) {
            state.SkipWithError("libcurl fetch failed");
            break;
        }
    }
    setDownloadCounters(state, *p);
}

// ---- one large MP4 file through the download queue --------------------------------

constexpr int64_t kMovieBytes = 100 << 20;

std::optional<std::string> moviePath() {
    Origin& o = origin();
    const std::string file = o.streamDir + "/movie.mp4";
    if (core::files::fileSize(file).value_or(0) != kMovieBytes &&
        !run("head -c " + std::to_string(kMovieBytes) + " /dev/urandom > '" + file + "'"))
        return std::nullopt;
    return std::string("/movie.mp4");
}

class QueueWatch : public ZVDownloadManagerDelegate {
public:
    void didDownloadStatusUpdate(const ZVVodDownloadItemPtr& i) override {
        if (i->downloadStatus == ZVVodDownloadStatusDownloaded || i->downloadStatus == ZVVodDownloadStatusFailed)
            item = i;
    }
    bool ended(const std::string& id) const { return item && item->programItemID == id; }
    ZVVodDownloadItemPtr item;
};

void BM_Mp4_Queue(benchmark::State& state) {
    Origin& o = origin();
    auto path = moviePath();
    if (!o.server || !path) return state.SkipWithError("no movie file");
    Engine& e = engine();
    if (!ZVDBUtil::sharedSingleton()) return state.SkipWithError("no download table");
    auto manager = ZVDownloadManager::create(e.engine);
    // Told by the manager, not asked: reading its list waits for its table writes.
    auto watch = std::make_shared<QueueWatch>();
    manager->setDelegate(watch);
    static int serial = 0;
    for (auto _ : state) {
        state.PauseTiming();
        settleDisk();
        state.ResumeTiming();
        const std::string id = "movie" + std::to_string(++serial);
        auto episode = std::make_shared<ZVVodItem>();
        episode->programItemID = id;
        // A query of its own per run, so each run has a file name of its own.
        episode->downloadUrl = {{"1", o.url(*path) + "?run=" + std::to_string(serial)}};
        manager->addVodDownloadItem(episode, nullptr);
        core::RunLoop::main().runUntil([&] { return watch->ended(id); }, kDownloadTimeout);
        ZVVodDownloadItemPtr item = watch->item;
        if (!item || item->downloadStatus != ZVVodDownloadStatusDownloaded) {
            state.SkipWithError("the download failed");
            break;
        }
        state.PauseTiming();
        manager->deleteDownloadItem(item);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(kMovieBytes * state.iterations());
}

void BM_Mp4_CurlCommand(benchmark::State& state) {
    Origin& o = origin();
    auto path = moviePath();
    if (!o.server || !path) return state.SkipWithError("no movie file");
    const std::string out = scratchDir() + "/movie.mp4";
    const std::string cmd = "curl -s -f -o '" + out + "' '" + o.url(*path) + "'";
    for (auto _ : state) {
        state.PauseTiming();
        core::files::removeFile(out);
        settleDisk();
        state.ResumeTiming();
        if (!run(cmd)) {
            state.SkipWithError("curl failed");
            break;
        }
    }
    state.SetBytesProcessed(kMovieBytes * state.iterations());
}

// ---- serving the downloaded programme -------------------------------------------

// nginx with as many workers as our server has pollers, as configured by
// default for static files (sendfile on, tcp_nopush off: on, it holds back the
// tail of every small segment and would slow nginx, not measure it).
const zvbench::NginxConfig kNginx{.workers = net::ServerLimits{}.threads,
                                  .masterProcess = true,
                                  .tcpNopush = false,
                                  .runAsCallerWhenRoot = true,
                                  .types = "application/vnd.apple.mpegurl m3u8; video/mp2t ts;"};

struct Serving {
    std::string vid = "served";
    std::vector<std::string> paths;  // "/served/movie.m3u8", "/served/id<i>.ts" …
    int64_t programmeBytes = 0;
    download::LocalHlsServer ours;
    zvbench::NginxProcess nginx;
    bool ok = false, haveNginx = false;

    Serving() {
        Origin& o = origin();
        Engine& e = engine();
        if (!o.ok || !engineDownload(*e.engine, vid, o.url("/vod.m3u8"))) return;
        const std::string root = download::hlsRoot();
        auto movie = core::files::readFile(download::videoFolder(vid) + "/movie.m3u8");
        if (!movie) return;
        paths.push_back("/" + vid + "/movie.m3u8");
        programmeBytes = static_cast<int64_t>(movie->size());
        for (const auto& uri : playlistUris(*movie)) {
            std::string name = uri.substr(uri.rfind('/') + 1);
            paths.push_back("/" + vid + "/" + name);
            programmeBytes += core::files::fileSize(download::videoFolder(vid) + "/" + name).value_or(0);
        }
        ok = paths.size() == static_cast<size_t>(kSegments + 1) && ours.start(root, 0);
        const std::string binary = nginxBinary();
        haveNginx = !binary.empty() && nginx.start(binary, root, kNginx);
    }
    std::vector<std::string> urls(int port) const {
        std::vector<std::string> out;
        for (const auto& p : paths) out.push_back("http://127.0.0.1:" + std::to_string(port) + p);
        return out;
    }
};

// The processor time of this process's HTTP pollers so far, in nanoseconds.
uint64_t pollersCpuNs() {
    uint64_t total = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        if (!std::getline(comm, name) || name != "MHD-worker") continue;
        std::ifstream sched(entry.path() / "schedstat");
        uint64_t ns = 0;
        if (sched >> ns) total += ns;
    }
    return total;
}

std::unique_ptr<Serving> gServing;
Serving& serving() {
    if (!gServing) gServing = std::make_unique<Serving>();
    return *gServing;
}

// `clients` concurrent players, each reading the whole programme in order.
void serveBench(benchmark::State& state, int port) {
    Serving& s = serving();
    const int clients = static_cast<int>(state.range(0));
    const auto urls = s.urls(port);
    for (auto _ : state) {
        std::atomic<bool> good{true};
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c)
            threads.emplace_back([&] {
                if (fetchAll(urls, "") != s.programmeBytes) good = false;
            });
        for (auto& t : threads) t.join();
        if (!good) {
            state.SkipWithError("a fetch failed");
            break;
        }
    }
    state.SetBytesProcessed(s.programmeBytes * clients * state.iterations());
    state.counters["requests/s"] =
        benchmark::Counter(double(urls.size()) * clients * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_Serve_LocalHlsServer(benchmark::State& state) {
    Serving& s = serving();
    if (!s.ok) return state.SkipWithError("no downloaded programme or server");
    serveBench(state, s.ours.port());
}

void BM_Serve_Nginx(benchmark::State& state) {
    Serving& s = serving();
    if (!s.ok || !s.haveNginx) return state.SkipWithError("nginx is not available");
    serveBench(state, s.nginx.port());
}

// ---- peak memory ----------------------------------------------------------------

long statusKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + key.size(), nullptr, 10);
    return -1;
}

// The child: one download in a process of its own; prints the high-water
// mark of its resident memory before and after.
int rssChild(const std::string& url) {
    const std::string home = freshClient("zv-bench-rss");
    auto engine = ZVHLSDownloader::create();
    long before = statusKiB("VmHWM");
    bool ok = engineDownload(*engine, "rss", url);
    long after = statusKiB("VmHWM");
    engine->deleteDownloadedVideoWithVideoId("rss");
    core::files::removeFile(home);
    std::printf("%ld %ld %d\n", before, after, ok ? 1 : 0);
    std::fflush(stdout);
    std::_Exit(ok ? 0 : 1);
}

std::string selfPath() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

void BM_DownloadPeakRss(benchmark::State& state) {
    Origin& o = origin();
    if (!o.ok) return state.SkipWithError("ffmpeg could not make the stream");
    const int segments = static_cast<int>(state.range(0));
    std::string path = segments == kShortSegments ? "/vod50.m3u8" : "/vod.m3u8";
    if (segments == kLongest) {
        auto p = o.programme(0, kLongest);
        if (!p) return state.SkipWithError("ffmpeg could not make the stream");
        path = p->path;
    }
    const std::string url = o.url(path);
    // The largest growth of the runs, with its start and end marks.
    long before = 0, after = 0, worstBefore = 0, worstAfter = 0;
    for (auto _ : state) {
        std::string cmd = "'" + selfPath() + "' --rss-child '" + url + "'";
        int ok = 0;
        if (std::sscanf(zvtest::commandOutput(cmd).c_str(), "%ld %ld %d", &before, &after, &ok) != 3 || !ok) {
            state.SkipWithError("the child download failed");
            break;
        }
        if (worstAfter == 0 || after - before > worstAfter - worstBefore) {
            worstBefore = before;
            worstAfter = after;
        }
    }
    state.counters["hwm_start_KiB"] = double(worstBefore);
    state.counters["hwm_end_KiB"] = double(worstAfter);
    state.counters["growth_KiB"] = double(worstAfter - worstBefore);
}

// ---- paired runs: each side beside its peers, alternating ----------------------

double loadAverage() {
    double one = -1;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &one) != 1) one = -1;
        std::fclose(f);
    }
    return one;
}

double timed(const std::function<bool()>& work) {
    const auto start = std::chrono::steady_clock::now();
    const bool ok = work();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return ok ? s : -1;
}

// One side of a row: what is made ready untimed (earlier output gone, the
// disk settled), then the timed work.
struct Side {
    std::string name;
    std::function<void()> prepare;
    std::function<bool()> work;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    if (v.empty()) return 0;
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Runs `pairs` rounds; in each round every side runs once, the order turned
// by one place from the round before, and after each full turn the turns run
// reversed, so no side always goes first or after the same one (reversing
// every other round would undo the turn for an even number of sides: with
// two, ours went first in every round). Prints each peer's time over
// ours (above 1: ours is faster) as the median with the range of the rounds,
// with the load average at the start and the end of the row.
void compareRow(const std::string& label, int pairs, const std::vector<Side>& sides) {
    // ZV_BENCH_PAIRS_ONLY: only the rows whose label holds this text.
    if (const std::string only = envOr("ZV_BENCH_PAIRS_ONLY", ""); label.find(only) == std::string::npos) return;
    const double loadStart = loadAverage();
    std::vector<std::vector<double>> seconds(sides.size());
    for (int round = 0; round < pairs; ++round) {
        std::vector<size_t> order(sides.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = (i + static_cast<size_t>(round)) % order.size();
        if ((static_cast<size_t>(round) / order.size()) % 2) std::reverse(order.begin(), order.end());
        for (size_t i : order) {
            if (sides[i].prepare) sides[i].prepare();
            const double t = timed(sides[i].work);
            if (t < 0) {
                std::printf("%-34s %s failed\n", label.c_str(), sides[i].name.c_str());
                return;
            }
            seconds[i].push_back(t);
        }
    }
    const double loadEnd = loadAverage();
    std::printf("%-34s %-14s %9.1f ms                       load %.1f-%.1f\n", label.c_str(), sides[0].name.c_str(),
                1000 * median(seconds[0]), loadStart, loadEnd);
    for (size_t i = 1; i < sides.size(); ++i) {
        std::vector<double> ratios;
        for (size_t r = 0; r < seconds[i].size(); ++r) ratios.push_back(seconds[i][r] / seconds[0][r]);
        std::sort(ratios.begin(), ratios.end());
        std::printf("%-34s %-14s %9.1f ms  x %.2f (%.2f-%.2f)\n", "", sides[i].name.c_str(), 1000 * median(seconds[i]),
                    median(ratios), ratios.front(), ratios.back());
    }
    std::fflush(stdout);
}

// The curl command fetching a programme's playlist and segments in order
// over one connection, into `dir`; with `syncAfter` its files are then
// flushed to the disk (what our engine promises on its own).
Side curlSide(const std::string& name, const Origin& o, const Origin::Programme& p, const std::string& dir,
              bool syncAfter) {
    const std::string config = dir + ".cfg";
    {
        std::ofstream cfg(config);
        cfg << "url = \"" << o.url(p.path) << "\"\noutput = \"" << dir << "/list.m3u8\"\n";
        for (size_t i = 0; i < p.uris.size(); ++i)
            cfg << "url = \"" << o.url(p.uris[i]) << "\"\noutput = \"" << dir << "/" << i << ".ts\"\n";
    }
    std::string cmd = "curl -s -f --create-dirs -K '" + config + "'";
    if (syncAfter) cmd += " && sync '" + dir + "'/* '" + dir + "'";
    return {name,
            [dir] {
                core::files::removeFile(dir);
                settleDisk();
            },
            [cmd] { return run(cmd); }};
}

Side engineSide(const std::string& name, const Origin& o, const Origin::Programme& p) {
    static int serial = 0;
    auto vid = std::make_shared<std::string>();
    const std::string url = o.url(p.path);
    return {name,
            [vid] {
                if (!vid->empty()) engine().engine->deleteDownloadedVideoWithVideoId(*vid);
                *vid = "pair" + std::to_string(++serial);
                settleDisk();
            },
            [vid, url] { return engineDownload(*engine().engine, *vid, url); }};
}

// One MP4 download through the queue of `manager` (of the current engine).
struct Mp4Run {
    std::shared_ptr<ZVDownloadManager> manager;
    std::shared_ptr<QueueWatch> watch = std::make_shared<QueueWatch>();
    ZVVodDownloadItemPtr last;
    int serial = 0;
    bool download(const std::string& url) {
        const std::string id = "pm" + std::to_string(++serial);
        auto episode = std::make_shared<ZVVodItem>();
        episode->programItemID = id;
        episode->downloadUrl = {{"1", url + "?pair=" + std::to_string(serial)}};
        manager->addVodDownloadItem(episode, nullptr);
        core::RunLoop::main().runUntil([&] { return watch->ended(id); }, kDownloadTimeout);
        last = watch->item;
        return last && last->downloadStatus == ZVVodDownloadStatusDownloaded;
    }
    void dropLast() {
        if (last) manager->deleteDownloadItem(last);
        last.reset();
    }
};

std::shared_ptr<Mp4Run> mp4Run() {
    auto r = std::make_shared<Mp4Run>();
    if (!ZVDBUtil::sharedSingleton()) return nullptr;
    r->manager = ZVDownloadManager::create(engine().engine);
    r->manager->setDelegate(r->watch);
    return r;
}

// The engine in a home on the folder `base` (TMPDIR), the one before dropped.
void engineIn(const std::string& base) {
    const std::string oldHome = gEngine ? gEngine->home : std::string();
    gEngine.reset();
    ZVDBUtil::resetSharedSingleton();
    if (!oldHome.empty()) core::files::removeFile(oldHome);
    const char* old = std::getenv("TMPDIR");
    const std::string kept = old ? old : "";
    ::setenv("TMPDIR", base.c_str(), 1);
    gEngine = std::make_unique<Engine>();
    if (kept.empty()) ::unsetenv("TMPDIR");
    else ::setenv("TMPDIR", kept.c_str(), 1);
}

int comparePairs(int pairs) {
    Origin& o = origin();
    if (!o.ok) return std::printf("no stream\n"), 1;
    std::printf("origin: %s; %d rounds per row; x = the peer's time over ours (median, range)\n",
                o.viaNginx ? "nginx, one worker" : "the test origin (no nginx found)", pairs);
    const std::string disk = scratchDir();
    const std::string ram = "/dev/shm/zv-bench-pairs";
    run("mkdir -p '" + ram + "'");
    auto movie = moviePath();

    // On the disk: the engine's home and every peer's output in /tmp's file system.
    engineIn(envOr("ZV_BENCH_DISK_DIR", "/tmp"));
    for (int length : kLengths) {
        auto p = o.programme(0, length);
        if (!p) return std::printf("no programme\n"), 1;
        const std::string out = disk + "/copy.ts";
        const std::string ffmpeg =
            "ffmpeg -nostdin -loglevel error -y -i '" + o.url(p->path) + "' -c copy -f mpegts '" + out + "'";
        compareRow("HLS " + std::to_string(length) + " segments, disk", pairs,
                   {engineSide("engine", o, *p), curlSide("curl", o, *p, disk + "/curl", false),
                    curlSide("curl+sync", o, *p, disk + "/curlsync", true),
                    Side{"ffmpeg copy",
                         [out] {
                             core::files::removeFile(out);
                             settleDisk();
                         },
                         [ffmpeg] { return run(ffmpeg); }}});
    }
    if (movie) {
        auto r = mp4Run();
        const std::string url = o.url(*movie), out = disk + "/movie.mp4";
        const std::string curl = "curl -s -f -o '" + out + "' '" + url + "'";
        compareRow("MP4 100 MB, disk", pairs,
                   {Side{"queue",
                         [r] {
                             r->dropLast();
                             settleDisk();
                         },
                         [r, url] { return r->download(url); }},
                    Side{"curl",
                         [out] {
                             core::files::removeFile(out);
                             settleDisk();
                         },
                         [curl] { return run(curl); }},
                    Side{"curl+sync",
                         [out] {
                             core::files::removeFile(out);
                             settleDisk();
                         },
                         [curl, out] { return run(curl + " && sync '" + out + "'"); }}});
        r->dropLast();
        r->manager.reset();
    }
    // A first download in a fresh home: the download table is made on the way.
    if (movie) {
        const std::string url = o.url(*movie), out = disk + "/movie.mp4";
        const std::string curl = "curl -s -f -o '" + out + "' '" + url + "'";
        auto fresh = std::make_shared<std::shared_ptr<Mp4Run>>();
        compareRow("MP4 100 MB, disk, fresh home", pairs,
                   {Side{"queue",
                         [fresh] {
                             if (*fresh) (*fresh)->dropLast();
                             fresh->reset();
                             engineIn(envOr("ZV_BENCH_DISK_DIR", "/tmp"));
                             settleDisk();
                         },
                         [fresh, url] {
                             *fresh = mp4Run();
                             return *fresh && (*fresh)->download(url);
                         }},
                    Side{"curl",
                         [out] {
                             core::files::removeFile(out);
                             settleDisk();
                         },
                         [curl] { return run(curl); }}});
        if (*fresh) (*fresh)->dropLast();
        fresh->reset();
        engineIn(envOr("ZV_BENCH_DISK_DIR", "/tmp"));
    }

    // Serving the programme the engine downloaded: the same libcurl players
    // against our loopback server and nginx. Beside the wall times, each
    // server's own processor time per request (its pollers, nginx's
    // workers), which a busy machine disturbs far less.
    if (Serving& sv = serving(); sv.ok && sv.haveNginx) {
        for (int clients : {1, 4}) {
            auto cpu = std::make_shared<std::array<uint64_t, 2>>();
            auto side = [&sv, clients, cpu](const std::string& name, int port, size_t index,
                                            std::function<uint64_t()> serverCpu) {
                const auto urls = sv.urls(port);
                const int64_t bytes = sv.programmeBytes;
                return Side{name, nullptr, [urls, bytes, clients, cpu, index, serverCpu] {
                                const uint64_t before = serverCpu();
                                std::atomic<bool> good{true};
                                std::vector<std::thread> threads;
                                for (int c = 0; c < clients; ++c)
                                    threads.emplace_back([&] {
                                        if (fetchAll(urls, "") != bytes) good = false;
                                    });
                                for (auto& t : threads) t.join();
                                (*cpu)[index] += serverCpu() - before;
                                return good.load();
                            }};
            };
            const std::string label = "serve, " + std::to_string(clients) + " client(s)";
            compareRow(label, pairs,
                       {side("loopback", sv.ours.port(), 0, pollersCpuNs),
                        side("nginx", sv.nginx.port(), 1, [&sv] { return sv.nginx.workersCpuNs(); })});
            const double requests = static_cast<double>(sv.paths.size()) * clients * pairs;
            if ((*cpu)[0] && (*cpu)[1])
                std::printf("%-34s server CPU per request: loopback %.1f us, nginx %.1f us, x %.2f\n", "",
                            static_cast<double>((*cpu)[0]) / requests / 1000,
                            static_cast<double>((*cpu)[1]) / requests / 1000,
                            static_cast<double>((*cpu)[1]) / static_cast<double>((*cpu)[0]));
        }
        sv.nginx.stop();
        sv.ours.stop();
    }
    gServing.reset();

    // On a tmpfs: neither side waits for a disk.
    engineIn("/dev/shm");
    for (int length : kLengths) {
        auto p = o.programme(0, length);
        compareRow("HLS " + std::to_string(length) + " segments, tmpfs", pairs,
                   {engineSide("engine", o, *p), curlSide("curl", o, *p, ram + "/curl", false)});
    }
    if (movie) {
        auto r = mp4Run();
        const std::string url = o.url(*movie), out = ram + "/movie.mp4";
        compareRow("MP4 100 MB, tmpfs", pairs,
                   {Side{"queue", [r] { r->dropLast(); }, [r, url] { return r->download(url); }},
                    Side{"curl", [out] { core::files::removeFile(out); },
                         [out, url] { return run("curl -s -f -o '" + out + "' '" + url + "'"); }}});
        r->dropLast();
        r->manager.reset();
    }
    const std::string tmpfsHome = gEngine ? gEngine->home : std::string();
    gEngine.reset();
    ZVDBUtil::resetSharedSingleton();
    if (!tmpfsHome.empty()) core::files::removeFile(tmpfsHome);
    core::files::removeFile(ram);
    return 0;
}

}  // namespace

// Kind 0: 1-second MPEG-2 segments; kind 1: 2-second segments of about 400 KB.
#define ZV_DOWNLOAD_ROW(fn)                     \
    BENCHMARK(fn)                               \
        ->ArgsProduct({{0, 1}, {50, 200, 800}}) \
        ->ArgNames({"kind", "segments"})        \
        ->Unit(benchmark::kMillisecond)         \
        ->UseRealTime()                         \
        ->Iterations(3)
ZV_DOWNLOAD_ROW(BM_Download_Engine);
ZV_DOWNLOAD_ROW(BM_Download_FfmpegCopy);
ZV_DOWNLOAD_ROW(BM_Download_CurlCommand);
ZV_DOWNLOAD_ROW(BM_Download_LibcurlOneHandle);
BENCHMARK(BM_Mp4_Queue)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Mp4_CurlCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Serve_LocalHlsServer)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Serve_Nginx)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_DownloadPeakRss)
    ->Arg(kShortSegments)
    ->Arg(kSegments)
    ->Arg(kLongest)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

int main(int argc, char** argv) {
    // The engine's console lines would bury the figures (and the child's answer).
    core::log::setSink(std::function<void(std::string_view)>([](std::string_view) {}));
    if (argc == 3 && std::string(argv[1]) == "--rss-child") return rssChild(argv[2]);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    if (argc >= 2 && std::string(argv[1]) == "--pairs") {
        // The peers side by side, alternating: `--pairs [rounds]`.
        const int rc = comparePairs(argc >= 3 ? std::max(1, std::atoi(argv[2])) : 5);
        std::string stream = gOrigin && gOrigin->ownDir ? gOrigin->streamDir : std::string();
        gOrigin.reset();
        if (!stream.empty()) core::files::removeFile(stream);
        if (!gScratch.empty()) core::files::removeFile(gScratch);
        std::fflush(nullptr);
        std::_Exit(rc);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Servers first, then the engine, then the origin it read from; the
    // folders they used go last.
    if (gServing) {
        gServing->nginx.stop();
        gServing->ours.stop();
        gServing.reset();
    }
    std::string home = gEngine ? gEngine->home : std::string();
    gEngine.reset();
    bool removeStream = gOrigin && gOrigin->ownDir;
    std::string stream = gOrigin ? gOrigin->streamDir : std::string();
    gOrigin.reset();
    if (!home.empty()) core::files::removeFile(home);
    if (removeStream) core::files::removeFile(stream);
    if (!gScratch.empty()) core::files::removeFile(gScratch);
    std::fflush(nullptr);
    // Process-wide singletons may still have work queued; nothing is left to flush.
    std::_Exit(0);
}
