// What the home tab's running notice strip costs the desktop window, beside
// the same screen standing still, in one run: the main thread's CPU for each
// second of the run loop's (virtual) clock, the frames presented and the rows
// of pixels drawn. SDL's dummy driver and software renderer at 640 x 1136
// pixels; the display refreshes 60 times a virtual second.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <time.h>

#include <memory>
#include <string>

#include "homeui/ZVscroNoticeView.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/desktop/DesktopDisplay.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "shell/ZVThemeManager.h"

namespace {

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

struct Channels : ui::TableViewDataSource {
    int numberOfRows(ui::TableView&, int) override { return 200; }
    ui::TableViewCellPtr cellForRow(ui::TableView& t, ui::IndexPath ip) override {
        auto cell = t.dequeueReusableCell("channel");
        if (!cell) cell = ui::create<ui::TableViewCell>(ui::TableViewCell::Style::Subtitle, "channel");
        cell->textLabel()->setText("频道 " + std::to_string(1001 + ip.row));
        cell->detailTextLabel()->setText("正在播放：新闻联播");
        return cell;
    }
};

// A title bar, the notice strip under it, a list and a tab bar: the home tab's shape.
struct HomeScreen {
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::TableView> table;
    std::shared_ptr<Channels> channels = std::make_shared<Channels>();
    std::shared_ptr<ZVscroNoticeView> strip;

    HomeScreen() {
        core::log::silence();
        core::RunLoop::main().resetWithVirtualClock();
        ui::Application::reset();
        ZVThemeManager::resetForTests();
        ZVThemeManager::installUiThemeProvider();
        window = ui::create<ui::Window>();
        window->makeKeyAndVisible();
        window->setBackgroundColor(ui::Color::whiteColor());
        auto bar = ui::create<ui::View>(ui::Rect(0, 0, 320, 64));
        bar->setBackgroundColor(ui::Color::rgba(0.1, 0.3, 0.6));
        window->addSubview(bar);
        table = ui::create<ui::TableView>(ui::Rect(0, 94, 320, 425));
        table->setDataSource(channels);
        window->addSubview(table);
        table->reloadData();
        auto tabs = ui::create<ui::View>(ui::Rect(0, 519, 320, 49));
        tabs->setBackgroundColor(ui::Color::white(0.95));
        window->addSubview(tabs);
    }
    void startStrip() {
        strip = ui::create<ZVscroNoticeView>(ui::Rect(0, 64, 320, 30));
        window->addSubview(strip);
        auto notice = std::make_shared<ZVNoticeInfomation>();
        notice->noticeContent = "欢迎使用演示门户：今晚二十点起综合频道直播跨年晚会";
        notice->showNum = 1000;
        strip->setArrNotice({notice});
        strip->setAntimate();
    }
    void stopStrip() {
        if (strip) strip->disAppear();
        strip.reset();
    }
};

std::unique_ptr<ui::DesktopDisplay> openDisplay() {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    ui::DesktopDisplayOptions o;
    o.scale = 2;
    o.refreshRate = 60;
    return ui::DesktopDisplay::open(o);
}

// Each iteration: a second of the screen with the strip running, then a
// second of it standing still (the strip gone, as when its notices are over).
void BM_NoticeStripBesideStaticScreen(benchmark::State& state) {
    HomeScreen screen;
    auto display = openDisplay();
    if (!display) {
        state.SkipWithError("no window");
        return;
    }
    auto& loop = core::RunLoop::main();
    loop.runFor(1);
    double stripSeconds = 0, staticSeconds = 0;
    uint64_t stripFrames = 0, staticFrames = 0;
    double stripRows = 0;
    for (auto _ : state) {
        screen.startStrip();
        loop.runFor(0.5);  // under way, as a person sees it after the start
        uint64_t f0 = display->framesPresented();
        double t0 = threadCpuSeconds();
        loop.runFor(1);
        double t1 = threadCpuSeconds();
        uint64_t f1 = display->framesPresented();
        stripRows = display->lastDamage().height();
        screen.stopStrip();
        loop.runFor(0.5);
        uint64_t f2 = display->framesPresented();
        double t2 = threadCpuSeconds();
        loop.runFor(1);
        double t3 = threadCpuSeconds();
        stripSeconds += t1 - t0;
        staticSeconds += t3 - t2;
        stripFrames += f1 - f0;
        staticFrames += display->framesPresented() - f2;
    }
    auto n = static_cast<double>(state.iterations());
    state.counters["strip_cpu_ms_per_s"] = stripSeconds * 1000 / n;
    state.counters["static_cpu_ms_per_s"] = staticSeconds * 1000 / n;
    state.counters["strip_frames_per_s"] = static_cast<double>(stripFrames) / n;
    state.counters["static_frames_per_s"] = static_cast<double>(staticFrames) / n;
    state.counters["strip_rows_last_frame"] = stripRows;
}
BENCHMARK(BM_NoticeStripBesideStaticScreen)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
