// The full-screen player beside the playback engine alone, both sides in one
// run and alternating pair by pair. Both play the same live channel from a
// loopback stream origin (720p H.264 + AAC in one-second segments, made once
// per run from the engine benchmark's 720p clip), with the same fake-portal
// play right, the silent sink and the real clock.
//
// - TapToFirstFrame: a button of a bench window, tapped through the driver,
//   either does what the live tab does (creates the screen, sends the live
//   entry with 0 s, presents it without animation) or makes a bare engine with
//   the live initialiser and a plain delegate, adds its view to the window and
//   starts it. The figure is the time from the button's action to the first
//   picture presented on that view's surface, as the main loop sees it (it
//   looks at least every 5 ms, alike for both). Each sample closes the screen
//   or stops the engine and waits for its threads before the next.
// - PlayCpu: each side is a fresh child process (this program re-run in a
//   child mode) playing the channel for a fixed stretch of real time; the
//   figure is its user + system CPU from wait4. The screen keeps its bars up
//   with a touch on the play bar every 4 s, its 1 s tick running and today's
//   guide in its strip.
// - PlayCpuDrawn: the same two with the window drawn to memory 25 times a second.
//
// The pairs of a row run once, when the first of its two benchmarks runs;
// each benchmark then reports its own side's samples as its iteration times,
// and both carry the ratio screen ÷ engine (per pair: median and min; and of
// the medians).
//
// ZV_BENCH_STREAM_DIR keeps the made media between runs. ZV_BENCH_QUICK=1
// runs few pairs and short plays, for trying the program out.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ZVTimeUtil.h"
#include "live/ZVLiveInfoWithCurrentEpg.h"
#include "platform/core/Clock.h"
#include "platform/core/Dates.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/Dispatch.h"
#include "platform/core/FileLocations.h"
#include "platform/core/Json.h"
#include "platform/core/Log.h"
#include "platform/core/Preferences.h"
#include "platform/core/RunLoop.h"
#include "platform/media/AudioSink.h"
#include "platform/media/FfmpegBackend.h"
#include "platform/media/Reaper.h"
#include "platform/media/VideoSurface.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/TestDriver.h"
#include "player/ZVVideoPlayer.h"
#include "player/ZVVideoPlayerDelegate.h"
#include "playerui/ZVPlayerNavigationBar.h"
#include "playerui/ZVPlayerPlayBar.h"
#include "playerui/ZViPhonePlayerViewController.h"
#include "shell/ZVThemeManager.h"
#include "testing/PortalTestEnvironment.h"
#include "testing/streams/StreamOrigin.h"
#include "testing/streams/TestMedia.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using core::Json;

constexpr const char* kChannel = "bench720";
constexpr size_t kWindow = 4;
constexpr double kTouchEvery = 4.0;
constexpr double kDrawEvery = 1.0 / 25;

struct Amounts {
    int firstFramePairs = 15;
    int cpuPairs = 5;
    double playSeconds = 30;
    static const Amounts& get() {
        static Amounts a = [] {
            Amounts q;
            if (const char* v = std::getenv("ZV_BENCH_QUICK"); v && *v && std::strcmp(v, "0") != 0) {
                q.firstFramePairs = 3;
                q.cpuPairs = 1;
                q.playSeconds = 6;
            }
            return q;
        }();
        return a;
    }
};

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string selfPath() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

// ---- the live channel, made once per run and served by this process --------------------------------

class Stream {
public:
    static Stream& shared() {
        static Stream s;
        return s;
    }
    bool ok() const { return origin_ != nullptr; }
    std::string url() const { return origin_->url(std::string("/live/") + kChannel + "/playlist.m3u8"); }
    // Back to the window's first segments: every sample starts from the same place.
    void restart() { origin_->advance(kChannel, -1000000); }

    // Moves the window on by one segment every second, as a live origin does,
    // while a child plays.
    class Ticker {
    public:
        explicit Ticker(Stream& s)
            : thread_([this, &s] {
                  std::unique_lock lock(m_);
                  auto next = Clock::now();
                  while (true) {
                      next += std::chrono::seconds(1);
                      if (cv_.wait_until(lock, next, [this] { return stop_; })) return;
                      s.origin_->advance(kChannel, 1);
                  }
              }) {}
        ~Ticker() {
            {
                std::lock_guard lock(m_);
                stop_ = true;
            }
            cv_.notify_all();
            thread_.join();
        }

    private:
        std::mutex m_;
        std::condition_variable cv_;
        bool stop_ = false;
        std::thread thread_;
    };

    ~Stream() {
        origin_.reset();
        if (temporary_) {
            std::error_code ec;
            std::filesystem::remove_all(dir_, ec);
        }
    }

private:
    Stream() {
        const char* keep = std::getenv("ZV_BENCH_STREAM_DIR");
        temporary_ = !keep;
        // The engine benchmark's folder: its 720p clip is made once for both programs.
        dir_ = keep ? std::string(keep) + "/player" : core::files::makeTempDir("zv-playerui-bench");
        std::filesystem::create_directories(dir_);
        std::string clip = dir_ + "/p720.mp4";
        if (!zvtest::makeBenchClip(clip, 1280, 720, 60)) return;
        // One keyframe a second, so that every segment is one second long.
        std::string live = dir_ + "/live720";
        if (!core::files::exists(live + "/index.m3u8")) {
            std::filesystem::create_directories(live);
            std::string cmd = "ffmpeg -nostdin -y -loglevel error -i '" + clip +
                              "' -c:v libx264 -preset veryfast -g 25 -keyint_min 25 -sc_threshold 0 -pix_fmt yuv420p "
                              "-force_key_frames 'expr:gte(t,n_forced)' -c:a copy -f hls -hls_time 1 -hls_list_size 0 "
                              "-hls_playlist_type vod -hls_segment_filename '" +
                              live + "/seg%d.ts' '" + live + "/index.m3u8'";
            if (std::system(cmd.c_str()) != 0) return;
        }
        size_t count = 0;
        while (core::files::exists(live + "/seg" + std::to_string(count) + ".ts")) ++count;
        if (count < kWindow + 8) return;
        origin_ = std::make_unique<zvtest::StreamOrigin>(dir_);
        origin_->addLiveChannel(kChannel, "live720", count, kWindow, 1.0);
    }

    std::string dir_;
    bool temporary_ = true;
    std::unique_ptr<zvtest::StreamOrigin> origin_;
};

// ---- the client in this process: portal, window, the bench button -----------------------------------

enum class Side { Screen, Engine };

class NoAnswers : public ZVVideoPlayerDelegate {};

// Today's programmes in half-hour slots.
Json todaysGuide() {
    Json list = Json::array();
    double begin = ZVTimeUtil::getBeginOfToday();
    for (int i = 0; i < 48; ++i) {
        double start = begin + i * 1800.0;
        list.push_back({{"programID", "E" + std::to_string(i)},
                        {"programName", "节目 " + std::to_string(i)},
                        {"startTime", ZVTimeUtil::formatFullDateFromDate(start)},
                        {"endTime", ZVTimeUtil::formatFullDateFromDate(start + 1800)}});
    }
    return list;
}

class Client {
public:
    explicit Client(std::string url) : url_(std::move(url)) {
        core::log::silence();
        env_ = std::make_unique<zvtest::PortalTestEnvironment>();
        // Both sides run on the real clock, as the application does.
        core::RunLoop::main().reset(std::make_shared<core::SystemClock>());
        core::dates::setDeviceTimeZone("Asia/Shanghai");
        core::DeviceFacts facts = core::device();
        facts.idiom = "phone";
        facts.screenWidth = 320;
        facts.screenHeight = 568;
        core::setDevice(facts);
        ui::Application::reset();
        ZVThemeManager::installUiThemeProvider();
        ui::Application::shared().setOrientation(ui::Orientation::LandscapeRight);

        auto& portal = env_->portal();
        portal.answer("getConfig", zvtest::Answer::ok({{"4", portal.address() + "auth"}, {"42", 60}}));
        portal.serveHttp("/auth", zvtest::FakePortal::keyValueText({{"errorCode", "authResultOk"},
                                                                    {"strPlayAppending", "?t=A"},
                                                                    {"strPreviewAppending", "?pv=1"},
                                                                    {"previewDuration", "30"}}));
        portal.answer("getEPGInfoList", zvtest::Answer::ok({{"epgs", todaysGuide()}}));
        core::Preferences::shared().setDictionary("supported_resolution", Json{{"sd", 1}, {"hd", 3}});

        media::FfmpegBackend::Options o;
        o.audioSinkFactory = [] { return std::unique_ptr<media::AudioSink>(new media::SilentAudioSink()); };
        media::Backend::setCurrent(std::make_shared<media::FfmpegBackend>(o));

        window_ = ui::create<ui::Window>();
        window_->makeKeyAndVisible();
        root_ = ui::create<ui::ViewController>();
        window_->setRootViewController(root_);
        button_ = ui::create<ui::Button>(ui::Rect(20, 20, 160, 44));
        button_->setTitle("播放");
        button_->addTarget(
            this, [this](ui::Control&) { action_(); }, ui::TouchUpInside);
        root_->view()->addSubview(button_);
        ui::Application::shared().layoutAll();
    }
    ~Client() {
        close();
        window_.reset();
        root_.reset();
        button_.reset();
        ui::Application::reset();
        media::Backend::setCurrent(nullptr);
        env_.reset();
    }

    // Taps the bench button, which opens `side`; false when the tap missed.
    bool tapOpen(Side side) {
        action_ = [this, side] {
            tapped_ = Clock::now();
            if (side == Side::Screen) {
                screen_ = ui::create<ZViPhonePlayerViewController>();
                screen_->setiPhonePlayerWithLiveInfoWithCurEpg(channel(), 0, root_);
                root_->presentViewController(screen_, false);
            } else {
                engine_ = ZVVideoPlayer::initPlayerWithLiveInfoWithCurEpg(channel(), 0);
                engine_->setDelegateZVVideoPlayer(delegate_);
                engine_->viewForPlay->setFrame(window_->bounds());
                window_->addSubview(engine_->viewForPlay);
                engine_->prepareZVPlayerToPlay();
            }
        };
        return driver_.tap(button_);
    }
    // Seconds from the button's action to the first picture on the player's surface.
    std::optional<double> waitForFirstFrame(double timeout = 60) {
        if (!core::RunLoop::main().runUntil([this] { return surface() != nullptr; }, timeout)) return std::nullopt;
        return std::chrono::duration<double>(Clock::now() - tapped_).count();
    }
    // Closes what is open and waits until none of its threads is left.
    void close() {
        if (screen_) {
            if (screen_->videoPlayer()) screen_->cleanAndDismissPlayer();
            screen_.reset();
        }
        if (engine_) {
            engine_->stopAndDismissPlayer();
            if (engine_->viewForPlay) engine_->viewForPlay->removeFromSuperview();
            engine_.reset();
        }
        auto& loop = core::RunLoop::main();
        loop.runUntilIdle();
        media::Reaper::shared().drain();
        core::dispatch::waitForGlobalWork(60);
        loop.runUntilIdle();
    }

    // The surface of the open player once it holds a picture.
    std::shared_ptr<media::VideoSurface> surface() const {
        std::shared_ptr<ui::View> top;
        if (screen_ && screen_->videoPlayer()) top = screen_->videoPlayer()->viewForPlay;
        if (engine_) top = engine_->viewForPlay;
        if (!top) return nullptr;
        std::shared_ptr<media::VideoSurface> found;
        std::function<void(const ui::View&)> walk = [&](const ui::View& v) {
            if (found) return;
            if (auto* s = dynamic_cast<const media::VideoSurfaceView*>(&v); s && s->surface() && !v.isHidden())
                if (s->surface()->hasFrame()) found = s->surface();
            for (auto& c : v.subviews()) walk(*c);
        };
        walk(*top);
        return found;
    }

    ZViPhonePlayerViewController* screen() const { return screen_.get(); }
    ui::TestDriver& driver() { return driver_; }

private:
    ZVLiveInfoWithCurrentEpgPtr channel() const {
        auto c = std::make_shared<ZVLiveInfoWithCurrentEpg>();
        c->liveInfo->channelID = "C1";
        c->liveInfo->channelName = "频道一";
        c->liveInfo->channelUrl = Json{{"sd", url_}, {"hd", url_}};
        return c;
    }

    std::string url_;
    std::unique_ptr<zvtest::PortalTestEnvironment> env_;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::ViewController> root_;
    std::shared_ptr<ui::Button> button_;
    ui::TestDriver driver_;
    std::function<void()> action_;
    Clock::time_point tapped_;
    std::shared_ptr<ZViPhonePlayerViewController> screen_;
    std::shared_ptr<ZVVideoPlayer> engine_;
    std::shared_ptr<NoAnswers> delegate_ = std::make_shared<NoAnswers>();
};

// A spot of the play bar's own surface, away from its controls, in window points.
std::optional<ui::Point> playBarSurface(ZVPlayerPlayBar& bar) {
    ui::Application::shared().layoutAll();
    for (double y = 1; y < bar.bounds().size.height; y += 2)
        for (double x = 1; x < bar.bounds().size.width - 60; x += 2)
            if (bar.hitTest({x, y}, nullptr).get() == &bar) return bar.convertPointToView({x, y}, nullptr);
    return std::nullopt;
}

// ---- the child: one side playing for a stretch of real time ------------------------------------------

// Exit codes: 0 played; 3 no picture; 4 the screen's state was not as asked; 5 the picture stopped.
int playChild(Side side, bool draw, const std::string& url, double seconds, const std::string& out) {
    Client client(url);
    if (!client.tapOpen(side)) return 3;
    if (!client.waitForFirstFrame()) return 3;
    auto& loop = core::RunLoop::main();
    core::TimerPtr touches, frames;
    if (side == Side::Screen) {
        auto* screen = client.screen();
        auto spot = playBarSurface(*screen->playBar());
        if (!spot) return 4;
        auto touch = [&client, spot] {
            client.driver().touchDown({*spot});
            client.driver().touchUp();
        };
        // The bars came up with the screen and hide 5 s after the last touch.
        touch();
        touches = loop.schedule(kTouchEvery, true, [touch](core::Timer&) { touch(); });
    }
    std::shared_ptr<ui::Image> canvas;
    size_t drawn = 0;
    if (draw) {
        frames = loop.schedule(kDrawEvery, true, [&](core::Timer&) {
            canvas = ui::Renderer::renderScreen(2, std::move(canvas));
            ++drawn;
        });
    }
    uint64_t before = client.surface() ? client.surface()->serial() : 0;
    loop.runFor(seconds);
    auto surface = client.surface();
    uint64_t pictures = surface ? surface->serial() - before : 0;
    int rc = 0;
    if (side == Side::Screen) {
        auto* screen = client.screen();
        bool barsUp = screen->navBar()->alpha() == 1.0 && screen->playBar()->alpha() == 1.0;
        if (!barsUp || !screen->hasTimerProgress() || screen->playBar()->epgRows().empty()) rc = 4;
    }
    if (pictures == 0) rc = 5;
    if (touches) touches->invalidate();
    if (frames) frames->invalidate();
    if (!out.empty()) std::ofstream(out) << pictures << " " << drawn << "\n";
    client.close();
    return rc;
}

// ---- the parent: pairs of samples ------------------------------------------------------------------

struct Child {
    double cpu = 0;
    double pictures = 0;
    double drawn = 0;
    int rc = -1;
};

Child runChild(Side side, bool draw) {
    auto& stream = Stream::shared();
    std::string out = core::files::makeTempDir("zv-playerui-child") + "/figures";
    std::vector<std::string> args = {selfPath(),
                                     "--play-child",
                                     side == Side::Screen ? "screen" : "engine",
                                     draw ? "draw" : "plain",
                                     stream.url(),
                                     std::to_string(Amounts::get().playSeconds),
                                     out};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    Child c;
    stream.restart();
    {
        Stream::Ticker ticker(stream);
        pid_t pid = 0;
        int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        if (rc != 0) return c;
        int status = 0;
        struct rusage ru {};
        if (wait4(pid, &status, 0, &ru) != pid) return c;
        c.cpu = ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
        c.rc = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::ifstream(out) >> c.pictures >> c.drawn;
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(out).parent_path(), ec);
    return c;
}

struct Pairs {
    std::vector<double> screen, engine;
    std::map<std::string, std::vector<double>> screenExtra, engineExtra;
    std::string error;
    bool done = false;
};

Pairs& pairsOf(const std::string& row) {
    static std::map<std::string, Pairs> rows;
    return rows[row];
}

void runFirstFramePairs(Pairs& p) {
    auto& stream = Stream::shared();
    Client client(stream.url());
    auto sample = [&](Side side) -> std::optional<double> {
        stream.restart();
        if (!client.tapOpen(side)) return std::nullopt;
        auto t = client.waitForFirstFrame();
        client.close();
        return t;
    };
    // One of each before the figures count: caches, the font system and the codecs come up once.
    sample(Side::Screen);
    sample(Side::Engine);
    for (int i = 0; i < Amounts::get().firstFramePairs; ++i) {
        auto s = sample(Side::Screen);
        auto e = sample(Side::Engine);
        if (!s || !e) {
            p.error = std::string("no first picture on the ") + (!s ? "screen" : "engine");
            return;
        }
        p.screen.push_back(*s);
        p.engine.push_back(*e);
    }
}

void runCpuPairs(Pairs& p, bool draw) {
    for (int i = 0; i < Amounts::get().cpuPairs; ++i) {
        Child s = runChild(Side::Screen, draw);
        Child e = runChild(Side::Engine, draw);
        if (s.rc != 0 || e.rc != 0) {
            p.error = "a child failed: screen " + std::to_string(s.rc) + ", engine " + std::to_string(e.rc);
            return;
        }
        p.screen.push_back(s.cpu);
        p.engine.push_back(e.cpu);
        double secs = Amounts::get().playSeconds;
        p.screenExtra["pictures_per_s"].push_back(s.pictures / secs);
        p.engineExtra["pictures_per_s"].push_back(e.pictures / secs);
        if (draw) {
            p.screenExtra["drawn_per_s"].push_back(s.drawn / secs);
            p.engineExtra["drawn_per_s"].push_back(e.drawn / secs);
        }
    }
}

void report(benchmark::State& state, const std::string& row, Side side, const std::function<void(Pairs&)>& run) {
    Pairs& p = pairsOf(row);
    if (!Stream::shared().ok()) return state.SkipWithError("the live channel could not be made");
    if (!p.done) {
        p.done = true;
        run(p);
    }
    if (!p.error.empty()) return state.SkipWithError(p.error.c_str());
    const auto& mine = side == Side::Screen ? p.screen : p.engine;
    size_t i = 0;
    for (auto _ : state) state.SetIterationTime(mine[i++ % mine.size()]);
    std::vector<double> ratios;
    for (size_t k = 0; k < p.screen.size(); ++k) ratios.push_back(p.screen[k] / p.engine[k]);
    state.counters["median_s"] = median(mine);
    state.counters["min_s"] = *std::min_element(mine.begin(), mine.end());
    state.counters["ratio_median"] = median(ratios);
    state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["ratio_of_medians"] = median(p.screen) / median(p.engine);
    for (const auto& [name, values] : side == Side::Screen ? p.screenExtra : p.engineExtra)
        state.counters[name] = median(values);
}

void registerAll() {
    const auto& a = Amounts::get();
    struct Row {
        const char* name;
        int pairs;
        std::function<void(Pairs&)> run;
    };
    const Row rows[] = {
        {"TapToFirstFrame", a.firstFramePairs, runFirstFramePairs},
        {"PlayCpu", a.cpuPairs, [](Pairs& p) { runCpuPairs(p, false); }},
        {"PlayCpuDrawn", a.cpuPairs, [](Pairs& p) { runCpuPairs(p, true); }},
    };
    for (const auto& r : rows) {
        for (Side side : {Side::Screen, Side::Engine}) {
            std::string name = std::string("BM_") + r.name + (side == Side::Screen ? "_Screen" : "_Engine");
            std::string row = r.name;
            auto run = r.run;
            benchmark::RegisterBenchmark(name.c_str(),
                                         [row, side, run](benchmark::State& s) { report(s, row, side, run); })
                ->Iterations(r.pairs)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // --play-child screen|engine draw|plain URL SECONDS OUT
    if (argc == 7 && std::strcmp(argv[1], "--play-child") == 0) {
        Side side = std::strcmp(argv[2], "screen") == 0 ? Side::Screen : Side::Engine;
        return playChild(side, std::strcmp(argv[3], "draw") == 0, argv[4], std::atof(argv[5]), argv[6]);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
