// A column's programme list beside a plain loop over the same models: the
// tile texts and "new" decisions, the first frame, and scrolling the whole
// list a table height at a time with reused row cells. The replies are
// "getProgramInfoList" pages turned into models once, outside the timing;
// the posters are in the image cache's memory and the configuration is held.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ZVImageUtil.h"
#include "foundation/ZVTimeUtil.h"
#include "platform/core/Clock.h"
#include "platform/core/Dates.h"
#include "platform/core/FileLocations.h"
#include "platform/core/Json.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "shell/ZVPreferenceUtil.h"
#include "shell/ZVThemeManager.h"
#include "shell/ZVUINavigationController.h"
#include "vod/ZVVodInfoCell.h"
#include "vod/ZVVodUtil.h"
#include "vodui/ZVVodViewController.h"

namespace {

// Times how a column's programme list works out its tiles, draws its first frame and scrolls, with
// hand-written loops for the tile texts and the first frame as the yardstick. The benchmarks take
// their programmes from models() and rely on setUpUi() for the clock, the held configuration and
// the posters. List puts the real controller in a window and hands it the models, so no page has
// to be fetched; plainTile() does the plain side's work per programme. The scroll benchmark has no
// plain partner and reports cell and heap counters instead.
constexpr double kNow = 1767787200.0;  // 2026-01-07 20:00 in Shanghai

// Only eight different addresses, so programme 8 shares poster 0. The loop in setUpUi() preloads
// exactly these eight; a larger modulus here needs a longer loop there.
std::string posterUrl(int i) { return "http://127.0.0.1:9/poster/" + std::to_string(i % 8) + ".png"; }

std::vector<ZVVodInfoPtr> models(int n) {
    std::vector<ZVVodInfoPtr> out;
    for (int i = 0; i < n; ++i) {
        // Update times on both sides of the 7-day bound.
        const double updated = kNow - (i % 14) * 86400.0 + 3600;
        // The record goes through the same conversion as a portal reply, so the date is kept as
        // text and has to be parsed again for each "new" decision.
        core::Json r = {{"programID", "p" + std::to_string(i)},
                        {"programName", "节目 " + std::to_string(i)},
                        {"imageUrl", core::Json::array({{{"1", posterUrl(i)}}})},
                        {"updateTime", ZVTimeUtil::formatFullDateFromDate(updated)}};
        out.push_back(ZVVodUtil::toVodInfo(r));
    }
    return out;
}

void setUpUi() {
    // A static's initialiser runs once per process, so every benchmark can call this and only the
    // first call does the work.
    static bool done = [] {
        core::log::silence();
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char dir[] = "/tmp/zv-vodui-bench-XXXXXX";
        if (mkdtemp(dir)) core::files::setHome(dir);
        auto clock = core::RunLoop::main().resetWithVirtualClock(kNow);
        (void)clock;
        core::dates::setDeviceTimeZone("Asia/Shanghai");
        ZVThemeManager::installUiThemeProvider();
        // The bound is stored as the text "7"; heldDays() turns it into a number.
        ZVPreferenceUtil::setGlobalDictKey(zvpref::kConfig, {{"205", "7"}});
        std::filesystem::create_directories(ZVImageUtil::cacheFolder());
        std::string png = ui::Image::solid(88, 130, ui::Pixel{160, 90, 40, 255})->pngData();
        for (int i = 0; i < 8; ++i) {
            // The temporary stream closes at the end of this statement, so the whole file is on
            // disk before the next line asks for the image.
            std::ofstream(ZVImageUtil::cachePathForUrl(posterUrl(i)), std::ios::binary) << png;
            ZVImageUtil::sharedSingleton()->getImageByUrl(posterUrl(i), false);
        }
        return true;
    }();
    (void)done;
}

struct TileTexts {
    std::string name, caption;
    bool isNew;
};

// What a tile shows, computed plainly: both labels and the "new" decision.
TileTexts plainTile(const ZVVodInfo& p, long long days, double now) {
    const auto updated = ZVTimeUtil::fullDateForTimeString(p.updateTime.value_or(""));
    // A missing or unreadable date counts as new, and the bound itself does not. With 7 days held
    // and the clock at kNow, a programme with i % 14 == 7 lies one hour inside the bound and is
    // new; at 8 it is 23 hours outside and is not.
    const bool isNew = !updated || *updated > now - static_cast<double>(days) * 86400.0;
    const std::string name = p.programName.value_or("");
    return {name, name, isNew};
}

long long heldDays() {
    auto config = ZVPreferenceUtil::getGlobalDictKey(zvpref::kConfig).value_or(core::Json::object());
    return core::json::integerValue(core::json::find(config, "205"));
}

void BM_PlainTileTexts(benchmark::State& state) {
    setUpUi();
    auto m = models(static_cast<int>(state.range(0)));
    // Read once, before the timing, so the plain loop pays for no configuration look-up.
    const long long days = heldDays();
    for (auto _ : state) {
        for (const auto& p : m) {
            TileTexts t = plainTile(*p, days, core::nowWall());
            benchmark::DoNotOptimize(t);
        }
    }
}
BENCHMARK(BM_PlainTileTexts)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The real list on the test phone, handed the programmes through its page handler's main-queue step.
struct List {
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ZVVodViewController> list;
    explicit List(const std::vector<ZVVodInfoPtr>& m) {
        setUpUi();
        ui::Application::reset();
        window = ui::create<ui::Window>();
        window->makeKeyAndVisible();
        list = ZVVodViewController::initWithColumnId("c1");
        // Has to be set before the push and view(), either of which may load the view; it is
        // cleared again once the models are in place.
        list->isLoadingVods = true;  // no portal here: the page is handed over below
        auto nav = ui::create<ZVUINavigationController>(ui::create<ui::ViewController>());
        window->setRootViewController(nav);
        nav->pushViewController(list, false);
        list->view();
        list->arrVodInfoShow = m;
        // The offset matches the number of models, as if that many had already been fetched.
        list->vodOffset = static_cast<long long>(m.size());
        list->refreshArrayVodForCell(list->arrVodInfoShow);
        list->isLoadingVods = false;
        list->handleNetworkErrorAfterGetData(0, true);
    }
};

void BM_VodListFirstFrame(benchmark::State& state) {
    auto m = models(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Built inside the loop, so the time covers the window, the controller and the hand-over
        // as well as layout and drawing.
        List l(m);
        ui::Application::shared().layoutAll();
        auto frame = ui::Renderer::renderScreen(1);
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(BM_VodListFirstFrame)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_PlainFirstFrame(benchmark::State& state) {
    auto m = models(static_cast<int>(state.range(0)));
    setUpUi();
    const long long days = heldDays();
    for (auto _ : state) {
        std::vector<TileTexts> texts;
        // Texts are worked out for all the programmes, though only nine tiles are drawn below.
        for (const auto& p : m) texts.push_back(plainTile(*p, days, core::nowWall()));
        auto view = ui::create<ui::View>(ui::Rect(0, 0, 320, 568));
        for (size_t i = 0; i < 9 && i < texts.size(); ++i) {
            // Three columns 103 apart and rows 186 apart. Tile 4 gets x = 114, y = 223, its poster
            // at (116, 235) and its label at (114, 369). The third row's labels start at 555, so
            // the 568-high view cuts them off.
            const double x = 11 + 103.0 * static_cast<double>(i % 3), y = 37 + 186.0 * static_cast<double>(i / 3);
            auto poster = ui::create<ui::ImageView>(ui::Rect(x + 2, y + 12, 88, 130));
            poster->setImage(ZVImageUtil::sharedSingleton()->getImageByUrl(m[i]->imageUrl.value_or(""), false));
            view->addSubview(poster);
            auto l = ui::create<ui::Label>(ui::Rect(x, y + 146, 92, 40));
            l->setText(texts[i].caption);
            view->addSubview(l);
        }
        auto frame = ui::Renderer::render(*view, 1);
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(BM_PlainFirstFrame)->Arg(1000)->Unit(benchmark::kMillisecond);

// Counts bytes in allocated blocks, not freed memory the allocator keeps. The fields of mallinfo2
// are size_t, so large heaps do not wrap.
size_t heapInUse() { return mallinfo2().uordblks; }

void BM_VodListScrollAll(benchmark::State& state) {
    auto m = models(static_cast<int>(state.range(0)));
    List l(m);
    auto table = l.list->vTableView();
    size_t before = 0, after = 0;
    for (auto _ : state) {
        table->setContentOffset(ui::Point(0, 0));
        // Laying out the top first means the opening cells already exist when the heap is read, so
        // the growth comes from scrolling alone.
        table->layoutIfNeeded();
        before = heapInUse();
        const double h = table->bounds().size.height;
        const double end = table->contentSize().height - h;
        // Each step moves one table height, so the rows shown are replaced by the next ones. The
        // table needs a height above zero, or y would never advance.
        for (double y = 0; y <= end; y += h) {
            table->setContentOffset(ui::Point(0, y));
            table->layoutIfNeeded();
        }
        after = heapInUse();
    }
    size_t cells = 0;
    for (const auto& c : table->visibleCells()) (void)c, ++cells;
    // Cells on screen plus those waiting for reuse. With reuse working, this stays about the same
    // for 1000 and 10000 programmes.
    cells += table->reusePoolSize(ZVVodViewController::kCellIdentifier);
    state.counters["cells"] = static_cast<double>(cells);
    // Both readings come from the last iteration. They are converted before subtracting because a
    // shrinking heap would wrap an unsigned difference.
    state.counters["heapGrowthKiB"] = (static_cast<double>(after) - static_cast<double>(before)) / 1024.0;
}
BENCHMARK(BM_VodListScrollAll)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
