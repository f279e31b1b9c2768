// The playback core against the ffmpeg command, each row beside its peer in
// the same run: both children are started alternately in every iteration and
// the medians of their figures are reported with their ratio.
//
// - DecodeCpu: a 60 s H.264 + AAC MP4 decoded to its end (our player on the
//   accelerated clock with the silent sink) against `ffmpeg -i FILE -f null -`;
//   user + system CPU of each child, and its peak memory.
// - FirstFrame: a VOD HLS programme on a loopback origin, spawn to exit, against
//   `ffmpeg -i URL -map 0:v:0 -frames:v 1 -f null -`.
// - Seek: 20 start times on the MP4 and on the HLS programme, against
//   `ffmpeg -ss T -i SRC -frames:v 1 -f null -`.
// - PeakRss: a 10- and a 60-minute VOD HLS programme played to the end; the
//   peak memory of each child (ours_rss_mb, ffmpeg_rss_mb) must stay flat.
//
// ZV_BENCH_STREAM_DIR keeps the made media between runs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/FileLocations.h"
#include "testing/streams/StreamOrigin.h"
#include "testing/streams/TestMedia.h"

extern char** environ;

namespace {

struct ChildFigures {
    double wall = 0;
    double cpu = 0;
    double maxRssMb = 0;
    bool ok = false;
};

ChildFigures runChild(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    ChildFigures f;
    auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return f;
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    f.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    f.cpu = ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
    f.maxRssMb = ru.ru_maxrss / 1024.0;
    f.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return f;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Media {
    std::string dir;
    std::string mp4_720, mp4_1080, hlsDir;
    std::unique_ptr<zvtest::StreamOrigin> origin;
    bool ok = false;
    static Media& shared() {
        static Media m = make();
        return m;
    }

private:
    static Media make() {
        Media m;
        const char* keep = std::getenv("ZV_BENCH_STREAM_DIR");
        m.dir = keep ? std::string(keep) + "/player" : core::files::makeTempDir("zv-player-bench");
        ::mkdir(m.dir.c_str(), 0755);
        m.mp4_720 = m.dir + "/p720.mp4";
        m.mp4_1080 = m.dir + "/p1080.mp4";
        if (!zvtest::makeBenchClip(m.mp4_720, 1280, 720, 60) || !zvtest::makeBenchClip(m.mp4_1080, 1920, 1080, 60))
            return m;
        m.hlsDir = m.dir + "/hls";
        if (!core::files::exists(m.hlsDir + "/playlist.m3u8")) {
            ::mkdir(m.hlsDir.c_str(), 0755);
            std::string cmd = "ffmpeg -nostdin -y -loglevel error -i '" + m.mp4_720 +
                              "' -c copy -f hls -hls_time 2 -hls_list_size 0 -hls_playlist_type vod "
                              "-hls_segment_filename '" +
                              m.hlsDir + "/seg%d.ts' '" + m.hlsDir + "/playlist.m3u8'";
            if (std::system(cmd.c_str()) != 0) return m;
        }
        m.origin = std::make_unique<zvtest::StreamOrigin>(m.dir);
        m.ok = true;
        return m;
    }
};

// Runs ours and the peer alternately, one of each per iteration.
template <class Ours, class Peer>
void sideBySide(benchmark::State& state, Ours ours, Peer peer, bool cpu) {
    std::vector<double> a, b, ra, rb;
    for (auto _ : state) {
        ChildFigures x = ours();
        ChildFigures y = peer();
        if (!x.ok || !y.ok) {
            state.SkipWithError("a child failed");
            return;
        }
        a.push_back(cpu ? x.cpu : x.wall);
        b.push_back(cpu ? y.cpu : y.wall);
        ra.push_back(x.maxRssMb);
        rb.push_back(y.maxRssMb);
        state.SetIterationTime(cpu ? x.cpu : x.wall);
    }
    state.counters["ours_s"] = median(a);
    state.counters["ffmpeg_s"] = median(b);
    state.counters["ratio"] = median(b) > 0 ? median(a) / median(b) : 0;
    state.counters["ours_rss_mb"] = median(ra);
    state.counters["ffmpeg_rss_mb"] = median(rb);
}

void BM_DecodeCpu(benchmark::State& state) {
    auto& m = Media::shared();
    if (!m.ok) return state.SkipWithError("no media");
    std::string file = state.range(0) == 1080 ? m.mp4_1080 : m.mp4_720;
    sideBySide(
        state,
        [&] {
            return runChild({ZV_MEDIAPLAY, file});
        },
        [&] {
            return runChild({"ffmpeg", "-nostdin", "-i", file, "-f", "null", "-"});
        },
        true);
}

void BM_FirstFrame(benchmark::State& state) {
    auto& m = Media::shared();
    if (!m.ok) return state.SkipWithError("no media");
    std::string url = m.origin->url("/hls/playlist.m3u8");
    sideBySide(
        state,
        [&] {
            return runChild({ZV_MEDIAPLAY, "--first-frame", url});
        },
        [&] {
            return runChild({"ffmpeg", "-nostdin", "-i", url, "-map", "0:v:0", "-frames:v", "1", "-f", "null", "-"});
        },
        false);
}

void BM_Seek(benchmark::State& state) {
    auto& m = Media::shared();
    if (!m.ok) return state.SkipWithError("no media");
    std::string src = state.range(0) == 0 ? m.mp4_720 : m.origin->url("/hls/playlist.m3u8");
    auto many = [&](bool oursSide) {
        ChildFigures sum;
        sum.ok = true;
        for (int i = 0; i < 20; ++i) {
            std::string t = std::to_string(1.3 + i * 2.9);
            ChildFigures f =
                oursSide ? runChild({ZV_MEDIAPLAY, "--seek", t, "--first-frame", src})
                         : runChild({"ffmpeg", "-nostdin", "-ss", t, "-i", src, "-frames:v", "1", "-f", "null", "-"});
            sum.ok = sum.ok && f.ok;
            sum.wall += f.wall;
            sum.cpu += f.cpu;
            sum.maxRssMb = std::max(sum.maxRssMb, f.maxRssMb);
        }
        return sum;
    };
    sideBySide(
        state, [&] { return many(true); }, [&] { return many(false); }, false);
}

// A long VOD HLS programme at the counter clip's size, made once.
std::string longProgramme(int minutes) {
    auto& m = Media::shared();
    std::string dir = m.dir + "/long" + std::to_string(minutes);
    if (!core::files::exists(dir + "/playlist.m3u8")) {
        ::mkdir(dir.c_str(), 0755);
        std::string cmd =
            "ffmpeg -nostdin -y -loglevel error -f lavfi -i testsrc2=size=160x90:rate=25 -f lavfi -i "
            "sine=frequency=1000:sample_rate=48000 -t " +
            std::to_string(minutes * 60) +
            " -c:v libx264 -preset ultrafast -g 50 -pix_fmt yuv420p -c:a aac -ac 2 -ar 48000 -f hls "
            "-hls_time 10 -hls_list_size 0 -hls_playlist_type vod -hls_segment_filename '" +
            dir + "/seg%d.ts' '" + dir + "/playlist.m3u8'";
        if (std::system(cmd.c_str()) != 0) return "";
    }
    return m.origin->url("/long" + std::to_string(minutes) + "/playlist.m3u8");
}

// Peak memory of a programme played to its end: it must not grow with its length.
void BM_PeakRss(benchmark::State& state) {
    auto& m = Media::shared();
    if (!m.ok) return state.SkipWithError("no media");
    std::string url = longProgramme(static_cast<int>(state.range(0)));
    if (url.empty()) return state.SkipWithError("no programme");
    sideBySide(
        state,
        [&] {
            return runChild({ZV_MEDIAPLAY, url});
        },
        [&] {
            return runChild({"ffmpeg", "-nostdin", "-i", url, "-f", "null", "-"});
        },
        false);
}

}  // namespace

BENCHMARK(BM_PeakRss)->Arg(10)->Arg(60)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(11);
BENCHMARK(BM_DecodeCpu)->Arg(720)->Arg(1080)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(11);
BENCHMARK(BM_FirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(11);
// 0: the MP4 file; 1: the HLS programme on the loopback origin.
BENCHMARK(BM_Seek)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(11);

BENCHMARK_MAIN();
