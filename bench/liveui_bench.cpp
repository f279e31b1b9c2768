// The live tab's cost beside a plain loop over the same models: the row
// texts, the first frame, and scrolling the whole list a table height at a
// time with reused cells. Replies have the demo portal's shapes over six
// categories and are turned into models once, outside the timing.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/ZVImageUtil.h"
#include "live/ZVLiveUtil.h"
#include "liveui/ZVLiveInfoCell.h"
#include "liveui/ZVLiveWithTopSwitchViewController.h"
#include "platform/core/FileLocations.h"
#include "platform/core/Json.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Theme.h"
#include "platform/ui/Window.h"
#include "shell/ZVThemeManager.h"
#include "shell/ZVUINavigationController.h"

namespace {

// Six logos, one per category, as the rows refill them from the cache.
std::string logoUrl(int i) { return "http://127.0.0.1:9/logo/" + std::to_string(i % 6) + ".png"; }

// One set of n channels, "ch0" to "ch" plus n-1, with a programme for each one keyed by its
// channel id. Everything is derived from the index, so two sets of the same size hold equal data
// and the benchmarks compare like with like.
struct Models {
    std::vector<ZVLiveInfoWithCurrentEpgPtr> items;
    std::unordered_map<std::string, ZVCurrentEpgPtr> current;
    explicit Models(int n) {
        for (int i = 0; i < n; ++i) {
            std::string id = "ch" + std::to_string(i);
            // Each channel has type 1 plus one that goes round from 1 to 6: channel 7 gets 1 and 1
            // + 7 % 6 = 2, while channel 0 gets 1 twice. The logo goes round with the same period,
            // so channel 7 uses logo 1.
            core::Json c = {{"channelID", id},
                            {"channelName", "频道 " + id},
                            {"channelUrl", core::Json::array({{{"1", "http://127.0.0.1:9/live/" + id + ".m3u8"}}})},
                            {"imageUrl", core::Json::array({{{"1", logoUrl(i)}}})},
                            {"channelType", core::Json::array({1, 1 + i % 6})}};
            auto item = std::make_shared<ZVLiveInfoWithCurrentEpg>();
            item->liveInfo = ZVLiveUtil::toLiveInfoCoke(c);
            items.push_back(item);
            core::Json e = {{"channelID", id}, {"currentProgramName", "午间新闻"}, {"nextProgramName", "天气预报"}};
            // Keyed by the same id the channel carries; the benchmarks join the two by that
            // string.
            current[id] = ZVLiveUtil::toCurrentEpg(e);
        }
    }
};

struct Texts {
    std::string name, playing, next;
};

// Builds a row's three texts with no view involved. A null epg is allowed and gives the
// placeholder in both programme lines; a missing channel name becomes an empty string.
Texts plainTexts(const ZVLiveInfo& channel, const ZVCurrentEpg* epg) {
    // An absent name and an empty one are treated alike: both give the placeholder text.
    auto line = [](const char* what, const std::optional<std::string>& name) {
        return ui::localized(what) + ui::localized("：") +
               (name && !name->empty() ? *name : ui::localized("暂无相关节目信息"));
    };
    return {channel.channelName.value_or(""), line("正在播放", epg ? epg->currentProgramName : std::nullopt),
            line("即将播放", epg ? epg->nextProgramName : std::nullopt)};
}

// The initialiser of the static runs on the first call only, so any benchmark may call this
// without making the folder or the logos again.
void setUpUi() {
    static bool done = [] {
        core::log::silence();
        char dir[] = "/tmp/zv-liveui-bench-XXXXXX";
        // mkdtemp writes the final name over the X's, so dir must be a writable array and not a
        // pointer to a literal. The home is set before the cache folder is asked for below.
        if (mkdtemp(dir)) core::files::setHome(dir);
        core::RunLoop::main().resetWithVirtualClock();
        ZVThemeManager::installUiThemeProvider();
        // The logos are in the image cache before any row asks for them.
        std::filesystem::create_directories(ZVImageUtil::cacheFolder());
        // One encoded picture serves all six logos; only the URL, and with it the cache path,
        // differs.
        std::string png = ui::Image::solid(57, 57, ui::Pixel{40, 90, 160, 255})->pngData();
        for (int i = 0; i < 6; ++i) {
            // The stream is a temporary, closed at the end of this statement, so the whole file is
            // on disk before the next line asks for the image.
            std::ofstream(ZVImageUtil::cachePathForUrl(logoUrl(i)), std::ios::binary) << png;
            ZVImageUtil::sharedSingleton()->getImageByUrl(logoUrl(i), false);
        }
        return true;
    }();
    (void)done;
}

// The lower bound for the list: one map lookup and three built strings per row, without cells,
// layout or drawing.
void BM_PlainCellTexts(benchmark::State& state) {
    Models m(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (const auto& item : m.items) {
            auto it = m.current.find(*item->liveInfo->channelID);
            Texts t = plainTexts(*item->liveInfo, it == m.current.end() ? nullptr : it->second.get());
            // Keeps the compiler from dropping strings that nothing else reads.
            benchmark::DoNotOptimize(t);
        }
    }
}
BENCHMARK(BM_PlainCellTexts)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A live tab on the test phone holding the models.
struct Tab {
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ZVLiveWithTopSwitchViewController> tab;
    // The order matters: the application is reset before the window is made, the loading flag is
    // raised before the view is asked for, and the models go in before the tables are refreshed.
    // The models are read during construction only.
    Tab(const Models& m) {
        setUpUi();
        ui::Application::reset();
        window = ui::create<ui::Window>();
        window->makeKeyAndVisible();
        tab = ui::create<ZVLiveWithTopSwitchViewController>();
        tab->isLoadingLives = true;  // no portal here: the models are handed over below
        window->setRootViewController(ui::create<ZVUINavigationController>(tab));
        tab->view();
        tab->arrLiveAll = m.items;
        // In the reply's order, as the programme handler stores them.
        for (const auto& item : m.items)
            if (auto it = m.current.find(*item->liveInfo->channelID); it != m.current.end())
                tab->dicmLiveCurEpg[it->first] = it->second;
        // The fields were filled directly, so the tables have to be brought up to date afterwards;
        // calling these before the fields are filled would show the earlier, empty state.
        tab->refreshLiveListShowAllTableView(0);
        tab->reloadAllLiveTables();
    }
};

// Each pass builds a new Tab, so the time covers the window, the controllers, handing over the
// models, layout and drawing, and also the release of the frame and the Tab at the end of the
// pass.
void BM_LiveTabFirstFrame(benchmark::State& state) {
    Models m(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Tab t(m);
        ui::Application::shared().layoutAll();
        auto frame = ui::Renderer::renderScreen(1);
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(BM_LiveTabFirstFrame)->Arg(1000)->Unit(benchmark::kMillisecond);

// The counterpart to the live tab's frame: texts are built for all n rows, but labels only for
// those that fit on the screen.
void BM_PlainFirstFrame(benchmark::State& state) {
    Models m(static_cast<int>(state.range(0)));
    // No Tab is made here, so the setup is called directly, ahead of the timed loop.
    setUpUi();
    for (auto _ : state) {
        std::vector<Texts> texts;
        for (const auto& item : m.items) {
            auto it = m.current.find(*item->liveInfo->channelID);
            texts.push_back(plainTexts(*item->liveInfo, it == m.current.end() ? nullptr : it->second.get()));
        }
        auto view = ui::create<ui::View>(ui::Rect(0, 0, 320, 568));
        for (size_t i = 0; i < 7 && i < texts.size(); ++i) {
            // Rows are 81 high below an offset of 37. The seventh starts at 37 + 81 * 6 = 523,
            // still inside the height of 568; an eighth would start at 604, which is why the loop
            // stops at 7.
            double y = 37 + 81.0 * i;
            // Pairs of a pointer to a text and its offset in the row, so no string is copied here;
            // texts must not grow while they are in use. Row 0 puts its labels at 47, 72 and 94.
            for (auto [text, dy] : {std::pair{&texts[i].name, 10.0}, std::pair{&texts[i].playing, 35.0},
                                    std::pair{&texts[i].next, 57.0}}) {
                auto l = ui::create<ui::Label>(ui::Rect(96, y + dy, 180, 14));
                l->setText(*text);
                view->addSubview(l);
            }
        }
        auto frame = ui::Renderer::render(*view, 1);
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(BM_PlainFirstFrame)->Arg(1000)->Unit(benchmark::kMillisecond);

// Bytes in allocated blocks by glibc's count; blocks it mapped separately with mmap are in another
// field and not included. mallinfo2 has size_t fields, so large heaps do not wrap as in the int
// fields of mallinfo.
size_t heapInUse() { return mallinfo2().uordblks; }

// One Tab serves all the passes, so later passes start with the cells that earlier ones made. The
// heap figures are overwritten each time and describe the last pass.
void BM_LiveTabScrollAll(benchmark::State& state) {
    Models m(static_cast<int>(state.range(0)));
    Tab t(m);
    auto table = t.tab->vTableView();
    size_t before = 0, after = 0;
    for (auto _ : state) {
        // Back to the top and laid out before the first heap reading, so that both readings are
        // taken with rows in place.
        table->setContentOffset(ui::Point(0, 0));
        table->layoutIfNeeded();
        // Reading the heap's figures walks the allocator's lists: not part of the scroll.
        state.PauseTiming();
        before = heapInUse();
        state.ResumeTiming();
        double h = table->bounds().size.height;
        double end = table->contentSize().height - h;
        // Steps by a full table height, so consecutive positions share no rows. y never goes
        // beyond the last valid offset, and when the content is shorter than the table, end is
        // negative and the loop does not run.
        for (double y = 0; y <= end; y += h) {
            table->setContentOffset(ui::Point(0, y));
            table->layoutIfNeeded();
        }
        state.PauseTiming();
        after = heapInUse();
        state.ResumeTiming();
    }
    // Cells on screen plus those waiting for reuse. If this number grew with the length of the
    // list, rows would be getting new cells instead of reused ones.
    size_t cells = 0;
    for (const auto& c : table->visibleCells()) (void)c, ++cells;
    cells += table->reusePoolSize(ZVLiveWithTopSwitchViewController::kCellIdentifier);
    state.counters["cells"] = static_cast<double>(cells);
    // Converted to double before subtracting: the heap may have shrunk, and a size_t difference
    // would then wrap. From 2048 down to 1024 bytes gives -1 KiB.
    state.counters["heapGrowthKiB"] = (static_cast<double>(after) - static_cast<double>(before)) / 1024.0;
}
BENCHMARK(BM_LiveTabScrollAll)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
