// The desktop window against the renderer alone: frames a second while a
// list of 1000 channels scrolls continuously at 640 x 1136 pixels (SDL's
// dummy driver, software renderer), also alternating frame by frame with the
// renderer so that both meet the same load, the time from an injected mouse move to
// the presented frame, what one 720p video picture costs the window, and the
// CPU a frame of a 720p clip played in real time costs in the window beside
// the engine decoding it alone.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/DeviceFacts.h"
#include "platform/core/FileLocations.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/desktop/DesktopDisplay.h"
#include "platform/media/AudioSink.h"
#include "platform/media/FfmpegBackend.h"
#include "platform/media/MoviePlayerController.h"
#include "platform/media/Reaper.h"
#include "platform/media/VideoSurface.h"
#include "platform/ui/DesktopVideo.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "testing/streams/TestMedia.h"

namespace {

double cpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}
double processCpuSeconds() { return cpuSeconds(CLOCK_PROCESS_CPUTIME_ID); }
// The calling thread's own: on the main thread the run loop, the window's drawing, the wakes.
double threadCpuSeconds() { return cpuSeconds(CLOCK_THREAD_CPUTIME_ID); }

struct Channels : ui::TableViewDataSource {
    int numberOfRows(ui::TableView&, int) override { return 1000; }
    ui::TableViewCellPtr cellForRow(ui::TableView& t, ui::IndexPath ip) override {
        auto cell = t.dequeueReusableCell("channel");
        if (!cell) cell = ui::create<ui::TableViewCell>(ui::TableViewCell::Style::Subtitle, "channel");
        cell->textLabel()->setText("频道 " + std::to_string(1001 + ip.row));
        cell->detailTextLabel()->setText("正在播放：新闻联播");
        return cell;
    }
};

struct Screen {
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::TableView> table;
    std::shared_ptr<Channels> channels = std::make_shared<Channels>();
    Screen() {
        core::log::silence();
        core::RunLoop::main().reset(std::make_shared<core::SystemClock>());
        ui::Application::reset();
        window = ui::create<ui::Window>();
        window->makeKeyAndVisible();
        window->setBackgroundColor(ui::Color::whiteColor());
        table = ui::create<ui::TableView>(ui::Rect(0, 20, 320, 499));
        table->setDataSource(channels);
        window->addSubview(table);
        table->reloadData();
    }
    void scrollStep(double& y) {
        y += 7;
        if (y > table->maximumOffset().y) y = 0;
        table->setContentOffset({0, y});
    }
};

std::unique_ptr<ui::DesktopDisplay> openDisplay() {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    ui::DesktopDisplayOptions o;
    o.scale = 2;
    o.refreshRate = 1e6;  // every change may draw at once
    return ui::DesktopDisplay::open(o);
}

void BM_RendererAloneScrolling(benchmark::State& state) {
    Screen screen;
    auto facts = core::device();
    facts.screenWidth = 320;
    facts.screenHeight = 568;
    core::setDevice(facts);
    double y = 0;
    for (auto _ : state) {
        screen.scrollStep(y);
        auto img = ui::Renderer::renderScreen(2);
        benchmark::DoNotOptimize(img->data());
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RendererAloneScrolling)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WindowScrolling(benchmark::State& state) {
    Screen screen;
    auto display = openDisplay();
    if (!display) {
        state.SkipWithError("no window");
        return;
    }
    double y = 0;
    for (auto _ : state) {
        screen.scrollStep(y);
        display->drawNow();
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WindowScrolling)->Unit(benchmark::kMillisecond)->UseRealTime();

// The two above alternating frame by frame in one run, so both meet the same
// load: one scroll step, then the renderer alone draws it to memory; another
// step, then the window draws it. The ratio is the window's frame rate over
// the renderer's, each timed on the thread's CPU clock.
void BM_ScrollingWindowBesideRenderer(benchmark::State& state) {
    Screen screen;
    auto display = openDisplay();
    if (!display) {
        state.SkipWithError("no window");
        return;
    }
    double y = 0, rendererSeconds = 0, windowSeconds = 0;
    display->drawNow();
    for (auto _ : state) {
        screen.scrollStep(y);
        double t0 = threadCpuSeconds();
        auto img = ui::Renderer::renderScreen(2);
        benchmark::DoNotOptimize(img->data());
        img.reset();
        double t1 = threadCpuSeconds();
        screen.scrollStep(y);
        double t2 = threadCpuSeconds();
        display->drawNow();
        double t3 = threadCpuSeconds();
        rendererSeconds += t1 - t0;
        windowSeconds += t3 - t2;
    }
    auto frames = static_cast<double>(state.iterations());
    state.counters["renderer_ms"] = rendererSeconds * 1000 / frames;
    state.counters["window_ms"] = windowSeconds * 1000 / frames;
    state.counters["ratio"] = windowSeconds > 0 ? rendererSeconds / windowSeconds : 0;
}
BENCHMARK(BM_ScrollingWindowBesideRenderer)->Unit(benchmark::kMillisecond);

// A drag already under way: each iteration moves the pointer and runs until
// the frame showing the move is presented.
void BM_MouseMoveToPresentedFrame(benchmark::State& state) {
    Screen screen;
    auto display = openDisplay();
    if (!display) {
        state.SkipWithError("no window");
        return;
    }
    auto event = [&](uint32_t type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.windowID = display->windowId();
            e.motion.x = x;
            e.motion.y = y;
            e.motion.state = SDL_BUTTON_LMASK;
        } else {
            e.button.windowID = display->windowId();
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = x;
            e.button.y = y;
        }
        SDL_PushEvent(&e);
        display->processEvents();
    };
    event(SDL_MOUSEBUTTONDOWN, 320, 900);
    int y = 900;
    for (auto _ : state) {
        y = y > 300 ? y - 10 : 900;
        event(SDL_MOUSEMOTION, 320, y);
        display->drawNow();
    }
    event(SDL_MOUSEBUTTONUP, 320, y);
}
BENCHMARK(BM_MouseMoveToPresentedFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

class Picture : public ui::View, public ui::VideoFrameSource {
public:
    using View::View;
    static constexpr int kW = 1280, kH = 720;
    std::vector<uint8_t> y = std::vector<uint8_t>(kW * kH, 90), uv = std::vector<uint8_t>(kW * kH / 4, 128);
    uint64_t serial = 0;
    bool currentVideoFrame(ui::VideoFrameRef& out) override {
        out.width = kW;
        out.height = kH;
        out.planes[0] = y.data();
        out.planes[1] = out.planes[2] = uv.data();
        out.pitches[0] = kW;
        out.pitches[1] = out.pitches[2] = kW / 2;
        out.serial = serial;
        return true;
    }
};

// A new 720p picture every iteration under an unchanged play bar.
void BM_VideoPictureInWindow(benchmark::State& state) {
    Screen screen;
    screen.table->removeFromSuperview();
    auto display = openDisplay();
    if (!display) {
        state.SkipWithError("no window");
        return;
    }
    auto video = ui::create<Picture>(ui::Rect(0, 100, 320, 180));
    screen.window->addSubview(video);
    auto bar = ui::create<ui::View>(ui::Rect(0, 240, 320, 40));
    bar->setBackgroundColor(ui::Color::rgba(0, 0, 0, 0.5));
    screen.window->addSubview(bar);
    for (auto _ : state) {
        ++video->serial;
        ui::VideoFrameSource::notePictureChange();
        display->drawNow();
    }
}
BENCHMARK(BM_VideoPictureInWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 720p H.264 + AAC clip, made once per run.
struct Clip {
    std::string dir, path;
    bool ok = false;
    static Clip& shared() {
        static Clip c = [] {
            Clip c;
            if (!zvtest::haveFfmpeg()) return c;
            c.dir = core::files::makeTempDir("zv-display-bench");
            c.path = c.dir + "/clip720.mp4";
            c.ok = zvtest::makeBenchClip(c.path, 1280, 720, kSeconds);
            return c;
        }();
        return c;
    }
    ~Clip() {
        if (!dir.empty()) std::system(("rm -rf '" + dir + "'").c_str());
    }
    static constexpr int kSeconds = 4;
};

struct PlayFigures {
    bool ok = false;
    double cpuPerFrameMs = 0;
    double mainCpuPerFrameMs = 0;
    size_t frames = 0;
    uint64_t drawn = 0;        // frames the window presented
    uint64_t treeRenders = 0;  // of those, frames that rendered the view tree
};

// Plays the clip to its end on the engine in real time, its picture either in
// the window under a play bar or nowhere (the engine decoding alone).
PlayFigures playClip(bool inWindow) {
    Screen screen;
    screen.table->removeFromSuperview();
    media::FfmpegBackend::Options o;
    o.audioSinkFactory = [] { return std::unique_ptr<media::AudioSink>(new media::SilentAudioSink()); };
    media::Backend::setCurrent(std::make_shared<media::FfmpegBackend>(o));
    std::unique_ptr<ui::DesktopDisplay> display;
    if (inWindow) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        ui::DesktopDisplayOptions opt;
        opt.scale = 2;
        opt.refreshRate = 60;
        display = ui::DesktopDisplay::open(opt);
        if (!display) return {};
    }
    auto movie = std::make_shared<media::MoviePlayerController>(Clip::shared().path);
    movie->setMovieSourceType(media::MovieSourceTypeFile);
    auto probe = std::make_shared<media::ProbeVideoSink>();
    movie->setProbe(probe);
    if (inWindow) {
        movie->view()->setFrame(ui::Rect(0, 100, 320, 180));
        screen.window->addSubview(movie->view());
        auto bar = ui::create<ui::View>(ui::Rect(0, 240, 320, 40));
        bar->setBackgroundColor(ui::Color::rgba(0, 0, 0, 0.5));
        screen.window->addSubview(bar);
        display->drawNow();
    }
    int reason = -1;
    int observer = 0;
    core::NotificationCenter::defaultCenter().addObserver(&observer, media::kMPMoviePlayerPlaybackDidFinishNotification,
                                                          [&](const core::Notification&) { reason = 1; });
    double cpu0 = processCpuSeconds(), main0 = threadCpuSeconds();
    uint64_t drawn0 = display ? display->framesPresented() : 0;
    uint64_t trees0 = display ? display->treeRenders() : 0;
    movie->play();
    core::RunLoop::main().runUntil([&] { return reason >= 0; }, Clip::kSeconds * 10);
    PlayFigures f;
    f.frames = probe->count();
    f.drawn = display ? display->framesPresented() - drawn0 : 0;
    f.treeRenders = display ? display->treeRenders() - trees0 : 0;
    f.cpuPerFrameMs = f.frames ? (processCpuSeconds() - cpu0) * 1000 / f.frames : 0;
    f.mainCpuPerFrameMs = f.frames ? (threadCpuSeconds() - main0) * 1000 / f.frames : 0;
    f.ok = reason >= 0 && f.frames > 0;
    core::NotificationCenter::defaultCenter().removeObserver(&observer);
    movie->stop();
    movie.reset();
    media::Reaper::shared().drain();
    display.reset();
    media::Backend::setCurrent(nullptr);
    return f;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Each iteration plays the clip twice, alone and in the window; the
// iteration's time is the window's CPU per frame.
void BM_VideoCpuPerFrameBesideDecodingAlone(benchmark::State& state) {
    if (!Clip::shared().ok) return state.SkipWithError("ffmpeg cannot make the clip");
    std::vector<double> alone, windowed, aloneMain, windowedMain;
    double drawnPerFrame = 0, treesPerFrame = 0;
    for (auto _ : state) {
        PlayFigures a = playClip(false);
        PlayFigures w = playClip(true);
        if (!a.ok || !w.ok) return state.SkipWithError("the clip did not play to its end");
        alone.push_back(a.cpuPerFrameMs);
        windowed.push_back(w.cpuPerFrameMs);
        aloneMain.push_back(a.mainCpuPerFrameMs);
        windowedMain.push_back(w.mainCpuPerFrameMs);
        drawnPerFrame = static_cast<double>(w.drawn) / w.frames;
        treesPerFrame = static_cast<double>(w.treeRenders) / w.frames;
        state.SetIterationTime(w.cpuPerFrameMs / 1000);
    }
    state.counters["alone_cpu_ms_per_frame"] = median(alone);
    state.counters["window_cpu_ms_per_frame"] = median(windowed);
    state.counters["alone_main_ms_per_frame"] = median(aloneMain);
    state.counters["window_main_ms_per_frame"] = median(windowedMain);
    state.counters["ratio"] = median(alone) > 0 ? median(windowed) / median(alone) : 0;
    state.counters["drawn_per_frame"] = drawnPerFrame;
    state.counters["tree_renders_per_frame"] = treesPerFrame;
}
BENCHMARK(BM_VideoCpuPerFrameBesideDecodingAlone)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
