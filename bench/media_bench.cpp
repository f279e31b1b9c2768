// The playback core's figures on media made by the ffmpeg command:
//   - how combed the pictures of an interlaced 576i channel look, with the
//     deinterlacer and without it (the line-difference measure of the tests:
//     far above 1 is combed, about 1 or below is not), and what it costs;
//   - decoding speed and CPU per frame of 1080p and 4K HEVC Main10 on the
//     core's decoder threads and on one, beside the ffmpeg command with its
//     threads and with one;
//   - the bytes fetched from the origin until the first picture of a master
//     playlist with three variants, beside what the three would cost.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/FileLocations.h"
#include "platform/core/Json.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Settings.h"
#include "platform/media/AudioSink.h"
#include "platform/media/Deinterlacer.h"
#include "platform/media/FfmpegBackend.h"
#include "platform/media/MoviePlayerController.h"
#include "platform/media/Reaper.h"
#include "platform/media/TimeSource.h"
#include "platform/media/VideoSurface.h"
#include "testing/streams/StreamOrigin.h"
#include "testing/streams/TestMedia.h"

namespace {

// Covers all threads of the process, decoder threads included, so over one interval it can exceed
// the wall time.
double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}
// User plus system time of children that have ended and been waited for. std::system waits for its
// command, so the difference of two readings around it is what that command and its shell used.
double childrenCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}
// Seconds since an arbitrary start, so only differences mean anything; changes to the system's
// date do not disturb them.
double wallSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Makes the path one word for the shell. It does no escaping, so the path must not contain a
// single quote.
std::string quote(const std::string& s) { return "'" + s + "'"; }

// The media, made once per run in a folder of its own.
struct Media {
    // Stays empty until the folder exists; the destructor takes that as the sign that there is
    // nothing to remove.
    std::string dir;
    std::string interlaced, hevc1080, hevc4k;
    // True only when all three clips were made; the benchmarks that use them check it first.
    bool ok = false;
    // The clips are made at the first call, so a run filtered down to the playlist benchmark does
    // not pay for encoding them.
    static Media& shared() {
        static Media m = [] {
            Media m;
            if (!zvtest::haveFfmpeg()) return m;
            m.dir = core::files::makeTempDir("zv-media-bench");
            m.interlaced = m.dir + "/576i.ts";
            m.hevc1080 = m.dir + "/hevc1080.mp4";
            m.hevc4k = m.dir + "/hevc2160.mp4";
            // Four seconds at 25 pictures a second make 100 pictures. The 10-bit pixel format is
            // what makes the stream Main10, and there is no audio track.
            auto hevc = [](const std::string& path, int w, int h) {
                std::string cmd = "ffmpeg -nostdin -y -loglevel error -f lavfi -i testsrc2=size=" + std::to_string(w) +
                                  "x" + std::to_string(h) +
                                  ":rate=25 -t 4 -c:v libx265 -preset ultrafast -pix_fmt yuv420p10le "
                                  "-x265-params log-level=none -an " +
                                  quote(path);
                return std::system(cmd.c_str()) == 0;
            };
            // Stops at the first failure, and one failure counts for the whole set: without
            // libx265 the interlaced benchmark is skipped as well.
            m.ok = zvtest::makeInterlacedClip(m.interlaced, 720, 576, 4) && hevc(m.hevc1080, 1920, 1080) &&
                   hevc(m.hevc4k, 3840, 2160);
            return m;
        }();
        return m;
    }
    ~Media() {
        if (!dir.empty()) std::system(("rm -rf '" + dir + "'").c_str());
    }
};

// What one playback gave: wall and cpu are in seconds, cpu is that of the whole process, and the
// other figures count only if ended is true.
struct Played {
    bool ended = false;
    size_t frames = 0;
    double wall = 0, cpu = 0;
};

// Plays a file or URL to its end on the accelerated clock (each picture as
// soon as it is decoded) with the silent sink.
Played play(const std::string& url, bool file, const std::function<void(const media::VideoFrame&)>& onPicture = {}) {
    core::log::silence();
    core::RunLoop::main().reset(std::make_shared<core::SystemClock>());
    media::FfmpegBackend::Options o;
    o.audioSinkFactory = [] { return std::unique_ptr<media::AudioSink>(new media::SilentAudioSink()); };
    // With the clock held to real time, a four second clip would take about four seconds however
    // fast the decoder is, and the frame rates would say nothing.
    o.timeSource = media::TimeSource::accelerated();
    // The backend is installed before the controller is made and taken out again only after the
    // controller is gone.
    media::Backend::setCurrent(std::make_shared<media::FfmpegBackend>(o));
    auto movie = std::make_shared<media::MoviePlayerController>(url);
    movie->setMovieSourceType(file ? media::MovieSourceTypeFile : media::MovieSourceTypeStreaming);
    auto probe = std::make_shared<media::ProbeVideoSink>();
    movie->setProbe(probe);
    // The hook is set only when a caller wants the pictures, so the decoding speed runs do no work
    // for it.
    if (onPicture) {
        auto surface = movie->surface();
        // The surface keeps this hook, so the hook holds a plain pointer to it: a shared one would
        // make the surface own itself and never be freed.
        surface->setPresentHook([onPicture, raw = surface.get()] { onPicture(raw->latest()); });
    }
    bool ended = false;
    // Only the address of this variable is used, as the key under which the observer is added and
    // later removed.
    int observer = 0;
    core::NotificationCenter::defaultCenter().addObserver(&observer, media::kMPMoviePlayerPlaybackDidFinishNotification,
                                                          [&](const core::Notification&) { ended = true; });
    // Read just before play(), so that making the backend and the controller is not in the
    // figures.
    double wall0 = wallSeconds(), cpu0 = processCpuSeconds();
    movie->play();
    // Gives up at the limit of 300, in which case ended stays false and the callers report an
    // error instead of figures.
    core::RunLoop::main().runUntil([&] { return ended; }, 300);
    Played p;
    // Both figures are taken before the teardown below, whose cost is not part of playing.
    p.wall = wallSeconds() - wall0;
    p.cpu = processCpuSeconds() - cpu0;
    p.ended = ended;
    p.frames = probe->count();
    // The observer refers to the local variable ended, so it has to go before this function
    // returns.
    core::NotificationCenter::defaultCenter().removeObserver(&observer);
    // Stop, let go of the controller, drain what is left to clean up, and only then remove the
    // backend, so the next playback starts without leftovers of this one.
    movie->stop();
    movie.reset();
    media::Reaper::shared().drain();
    media::Backend::setCurrent(nullptr);
    return p;
}

// Plays the same clip with the deinterlacer on or off and gathers one combing value for each
// picture presented.
void BM_InterlacedCombing(benchmark::State& state) {
    const bool on = state.range(0) != 0;
    if (!Media::shared().ok) return state.SkipWithError("ffmpeg cannot make the media");
    // Starts from the defaults whatever an earlier benchmark left behind, including one that
    // returned early.
    core::settings::reset();
    core::settings::set("media.deinterlace", on);
    // Guards combs, which the hook fills while play() runs and which is read here afterwards.
    std::mutex mutex;
    std::vector<double> combs;
    Played p;
    for (auto _ : state) {
        combs.clear();
        // Called once for each presented picture; combs and mutex outlive the call to play(), so
        // capturing them by reference holds.
        p = play(Media::shared().interlaced, true, [&](const media::VideoFrame& f) {
            if (!f.picture) return;
            // Measured outside the lock, which then covers only the push. This work is in the
            // process's CPU time in both rows, so the deinterlacer's cost is the difference
            // between the rows and not either figure alone.
            double c = media::testing::combing(f.picture->frame());
            std::lock_guard lock(mutex);
            combs.push_back(c);
        });
        if (!p.ended) return state.SkipWithError("the clip did not play to its end");
    }
    std::lock_guard lock(mutex);
    double sum = 0;
    for (double c : combs) sum += c;
    // Sorted only so that the largest value stands last for combing_max. The mean divides by the
    // number of values, not by frames, as pictures without data gave none.
    std::sort(combs.begin(), combs.end());
    state.counters["frames"] = static_cast<double>(p.frames);
    state.counters["combing_mean"] = combs.empty() ? 0 : sum / combs.size();
    state.counters["combing_max"] = combs.empty() ? 0 : combs.back();
    state.counters["cpu_ms_per_frame"] = p.frames ? p.cpu * 1000 / p.frames : 0;
    core::settings::reset();
}
// A single pass, since one playback already averages over all the pictures of the clip.
BENCHMARK(BM_InterlacedCombing)->Arg(1)->Arg(0)->ArgName("deinterlace")->Unit(benchmark::kMillisecond)->Iterations(1);

// Arg 0: 1080p or 4K; arg 1: 0 = the core's threads, 1 = one thread.
void BM_HevcDecodeBesideFfmpeg(benchmark::State& state) {
    if (!Media::shared().ok) return state.SkipWithError("ffmpeg cannot make the media");
    // Any height other than 2160 selects the 1080p clip.
    const std::string& clip = state.range(0) == 2160 ? Media::shared().hevc4k : Media::shared().hevc1080;
    const bool one = state.range(1) != 0;
    core::settings::reset();
    // Written only for the one-thread rows; otherwise the reset above leaves the core to its
    // default.
    if (one) core::settings::set("media.decoderThreads", 1);
    Played core;
    double ffWall = 0, ffCpu = 0;
    // Both decoders run inside the timed loop, so the benchmark's own time is their sum. The
    // figures to compare are the counters, which are measured separately.
    for (auto _ : state) {
        core = play(clip, true);
        if (!core.ended) return state.SkipWithError("the clip did not play to its end");
        // Encoding the clips also ran as child processes, so the total is not zero here and only
        // the difference counts.
        double cpu0 = childrenCpuSeconds(), wall0 = wallSeconds();
        // 0 lets ffmpeg choose its number of threads. The null output throws the decoded pictures
        // away, so nothing is encoded or written.
        std::string cmd = "ffmpeg -nostdin -loglevel error -threads " + std::string(one ? "1" : "0") + " -i " +
                          quote(clip) + " -f null - ";
        if (std::system(cmd.c_str()) != 0) return state.SkipWithError("ffmpeg failed");
        ffWall = wallSeconds() - wall0;
        ffCpu = childrenCpuSeconds() - cpu0;
    }
    // The core's picture count serves both sides, as both read the same clip. With 100 pictures,
    // 0.5 s of wall time gives 200 fps and 0.8 s of CPU gives 8 ms per frame.
    const double frames = static_cast<double>(core.frames);
    state.counters["frames"] = frames;
    state.counters["core_fps"] = core.wall > 0 ? frames / core.wall : 0;
    state.counters["core_cpu_ms_per_frame"] = frames ? core.cpu * 1000 / frames : 0;
    state.counters["ffmpeg_fps"] = ffWall > 0 ? frames / ffWall : 0;
    state.counters["ffmpeg_cpu_ms_per_frame"] = frames ? ffCpu * 1000 / frames : 0;
    core::settings::reset();
}
BENCHMARK(BM_HevcDecodeBesideFfmpeg)
    ->Args({1080, 0})
    ->Args({1080, 1})
    ->Args({2160, 0})
    ->Args({2160, 1})
    ->ArgNames({"height", "one_thread"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// A master playlist naming three levels of the counter programme, each in a
// folder of its own: the bytes the origin sent until the first picture.
void BM_BytesFetchedAtOpenOfAMasterPlaylist(benchmark::State& state) {
    // Asks for ffmpeg directly and not through Media, so this benchmark needs none of the clips
    // made there.
    if (!zvtest::haveFfmpeg()) return state.SkipWithError("no ffmpeg");
    std::string dir = core::files::makeTempDir("zv-media-bench-master");
    zvtest::CounterMedia counter;
    if (!zvtest::makeCounterMedia(dir, 6, counter)) return state.SkipWithError("ffmpeg cannot make the media");
    std::string master = "#EXTM3U\n";
    // The levels are copies of the same media and differ only in folder and stated bandwidth. The
    // byte count therefore shows how much of the set was opened, whichever level the player picks.
    for (const char* level : {"low", "mid", "high"}) {
        std::system(("cp -r '" + dir + "/vod' '" + dir + "/" + level + "'").c_str());
        // The first letter of the level's name selects its bandwidth: "mid" is announced with
        // 600000.
        master += std::string("#EXT-X-STREAM-INF:BANDWIDTH=") +
                  (level[0] == 'l'   ? "300000"
                   : level[0] == 'm' ? "600000"
                                     : "900000") +
                  ",RESOLUTION=160x90\n" + level + "/playlist.m3u8\n";
    }
    zvtest::StreamOrigin origin(dir);
    // The master playlist is handed over as text and not written to the folder, which is why
    // bytesOf takes its size from the string.
    origin.setText("/master.m3u8", master);
    // Adds up the full size of the file behind each logged request, so a file asked for twice
    // counts twice, and a path with no file behind it adds nothing.
    auto bytesOf = [&](const std::vector<zvtest::StreamOrigin::Request>& requests) {
        double sum = 0;
        for (const auto& r : requests) {
            if (r.path == "/master.m3u8") {
                sum += master.size();
                continue;
            }
            auto data = core::files::readFile(dir + r.path);
            if (data) sum += data->size();
        }
        return sum;
    };
    double atOpen = 0;
    size_t requests = 0;
    for (auto _ : state) {
        // Each pass counts only its own requests.
        origin.clearLog();
        core::log::silence();
        core::RunLoop::main().reset(std::make_shared<core::SystemClock>());
        media::FfmpegBackend::Options o;
        o.audioSinkFactory = [] { return std::unique_ptr<media::AudioSink>(new media::SilentAudioSink()); };
        media::Backend::setCurrent(std::make_shared<media::FfmpegBackend>(o));
        auto movie = std::make_shared<media::MoviePlayerController>(origin.url("/master.m3u8"));
        movie->setMovieSourceType(media::MovieSourceTypeStreaming);
        auto probe = std::make_shared<media::ProbeVideoSink>();
        movie->setProbe(probe);
        // Only prepares and never calls play(): the cost of opening is wanted, up to the first
        // picture the probe sees.
        movie->prepareToPlay();
        core::RunLoop::main().runUntil([&] { return probe->count() > 0; }, 60);
        // The log is copied before stop(), so nothing that arrives during the teardown is counted.
        auto seen = origin.requests();
        atOpen = bytesOf(seen);
        requests = seen.size();
        // The same order of teardown as in play().
        movie->stop();
        movie.reset();
        media::Reaper::shared().drain();
        media::Backend::setCurrent(nullptr);
    }
    // What probing every level would have cost: each level's playlist and first two segments.
    double everyLevel = master.size();
    // Nine files on top of the master playlist: with playlists of 1 KB and segments of 50 KB that
    // would be 3 * 101 = 303 KB more.
    for (const char* level : {"low", "mid", "high"})
        for (const char* file : {"/playlist.m3u8", "/seg0.ts", "/seg1.ts"})
            if (auto data = core::files::readFile(dir + "/" + level + file)) everyLevel += data->size();
    state.counters["bytes_at_open"] = atOpen;
    state.counters["requests_at_open"] = static_cast<double>(requests);
    state.counters["bytes_probing_every_level"] = everyLevel;
    // Removed last, because both byte counts read file sizes from this folder.
    std::system(("rm -rf '" + dir + "'").c_str());
}
BENCHMARK(BM_BytesFetchedAtOpenOfAMasterPlaylist)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
