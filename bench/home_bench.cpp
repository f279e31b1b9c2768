// The home tab's first frame beside a plain loop over the same models: the
// tile texts alone, then those texts with one frame of plain labels and
// pictures at the tab's positions. 10 columns of 20 programmes, 20 channels
// with their current programmes, 20 services, 20 sites, 5 welcome items and
// 2 carousel adverts; models made once, pictures in the image cache's memory.
// The cold first frame compares the skin's drawn pictures with stand-ins.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <map>
#include "foundation/ZVImageUtil.h"
#include "home/ZVSearchUtil.h"
#include "homeui/ZVRecommandViewController.h"
#include "homeui/ZVSearchResultViewController.h"
#include "platform/core/Dispatch.h"
#include "platform/core/FileLocations.h"
#include "platform/core/Json.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Localization.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Settings.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "shell/ZVThemeManager.h"
#include "shell/ZVUINavigationController.h"

namespace {

// The index wraps at 8, so 13 gives pic/5.png and every model shares one of eight addresses.
// setUpUi fills the cache for exactly these eight; a larger modulus needs the same change in its
// loop, or some tiles would ask for a picture that was not stored.
std::string pictureUrl(int i) { return "http://127.0.0.1:9/pic/" + std::to_string(i % 8) + ".png"; }

// Built by each home benchmark before its timed loop, so making the models is not measured. The
// same shared objects are handed to every round.
struct Models {
    std::vector<ZVLiveInfoPtr> channels;
    std::vector<ZVCurrentEpgPtr> current;
    std::vector<ZVRecommendListPtr> columns;
    std::vector<ZVBusinessInfoItemPtr> services;
    std::vector<ZVVodServicePtr> sites;
    std::vector<ZVRecommendVodItemPtr> welcomes;
    std::vector<ZVAdvertisementPtr> adverts;
    Models() {
        for (int i = 0; i < 20; ++i) {
            auto c = std::make_shared<ZVLiveInfo>();
            c->channelID = "ch" + std::to_string(i);
            c->channelName = "频道 " + std::to_string(i);
            c->channelUrl = core::Json{{"1", "http://127.0.0.1:9/live/" + std::to_string(i) + ".m3u8"}};
            c->imageUrl = pictureUrl(i);
            channels.push_back(c);
            auto e = std::make_shared<ZVCurrentEpg>();
            // The programme carries its channel's id, which is what ties the two lists together.
            e->channelID = c->channelID;
            e->currentProgramName = "午间新闻";
            current.push_back(e);
            auto s = std::make_shared<ZVBusinessInfoItem>();
            s->serviceID = "s" + std::to_string(i);
            s->serviceName = "业务 " + std::to_string(i);
            s->serviceURL = "http://127.0.0.1:9/biz/" + std::to_string(i);
            // The sort value falls from 20 to 1 as the index rises, so the services stand in the
            // opposite order to their sort values, while the sites below are already ascending.
            s->serviceSort = 20 - i;
            services.push_back(s);
            auto v = std::make_shared<ZVVodService>();
            v->serviceID = "v" + std::to_string(i);
            v->serviceName = "网站 " + std::to_string(i);
            v->serviceURL = "http://127.0.0.1:9/site/" + std::to_string(i);
            v->serviceSort = i;
            sites.push_back(v);
        }
        for (int k = 0; k < 10; ++k) {
            auto col = std::make_shared<ZVRecommendList>();
            col->columnID = "col" + std::to_string(k);
            col->columnName = "栏目 " + std::to_string(k);
            for (int i = 0; i < 20; ++i) {
                auto p = std::make_shared<ZVRecommendVodItem>();
                // The column id is part of the programme id, as in "col3-7", so the 200 ids stay
                // distinct although the names repeat in each column.
                p->programID = col->columnID + "-" + std::to_string(i);
                p->programName = "节目 " + std::to_string(i);
                p->imageUrl = pictureUrl(i);
                col->arrRecommendList.push_back(p);
            }
            columns.push_back(col);
        }
        for (int i = 0; i < 5; ++i) {
            auto w = std::make_shared<ZVRecommendVodItem>();
            w->programID = "w" + std::to_string(i);
            w->description = "推荐 " + std::to_string(i);
            w->imageUrl = pictureUrl(i);
            welcomes.push_back(w);
        }
        for (int i = 0; i < 2; ++i) {
            auto a = std::make_shared<ZVAdvertisement>();
            a->adTitle = "广告 " + std::to_string(i);
            a->adIndex = i * 3;
            a->adShowUrl = pictureUrl(i);
            adverts.push_back(a);
        }
    }
};

// The static's initialiser runs once per process, so each benchmark can call this before its loop
// and only the first call does the work.
void setUpUi() {
    static bool done = [] {
        core::log::silence();
        char dir[] = "/tmp/zv-home-bench-XXXXXX";
        // mkdtemp fills in the X characters in place, which is why the template is a writable
        // array. If it fails, the home folder is left as it was.
        if (mkdtemp(dir)) core::files::setHome(dir);
        core::RunLoop::main().resetWithVirtualClock();
        ZVThemeManager::installUiThemeProvider();
        std::filesystem::create_directories(ZVImageUtil::cacheFolder());
        std::string png = ui::Image::solid(92, 92, ui::Pixel{40, 90, 160, 255})->pngData();
        // One 92 by 92 picture is stored under all eight addresses. The temporary stream is closed
        // at the end of its own statement, so the file is complete before the next line looks it
        // up.
        for (int i = 0; i < 8; ++i) {
            std::ofstream(ZVImageUtil::cachePathForUrl(pictureUrl(i)), std::ios::binary) << png;
            ZVImageUtil::sharedSingleton()->getImageByUrl(pictureUrl(i), false);
        }
        // The screen's own loads stay queued: its results are handed over below.
        core::dispatch::setHoldGlobalWork(true);
        return true;
    }();
    (void)done;
}

// Every tile's text and the section titles, as a plain loop builds them.
std::vector<std::string> plainTexts(const Models& m) {
    // The order matters, because BM_PlainHomeFrame picks texts by position: titles at 0 to 2,
    // channels at 3 to 22, services at 23 to 42, sites at 43 to 62. The columns, welcomes and
    // adverts follow. That is 3 + 60 + 210 + 7 = 280 strings, so the reserved 300 avoids any
    // regrowth.
    std::vector<std::string> out;
    out.reserve(300);
    for (const char* t : {"直播", "业务", "视频网站"}) out.push_back(core::localized(t));
    for (const auto& c : m.channels) out.push_back(c->channelName.value_or(""));
    for (const auto& s : m.services) out.push_back(s->serviceName.value_or(""));
    for (const auto& v : m.sites) out.push_back(v->serviceName.value_or(""));
    for (const auto& col : m.columns) {
        out.push_back(col->columnName);
        for (const auto& p : col->arrRecommendList) out.push_back(p->programName);
    }
    for (const auto& w : m.welcomes) out.push_back(w->description);
    for (const auto& a : m.adverts) out.push_back(a->adTitle);
    return out;
}

// The floor for the text work alone: no views and no rendering. DoNotOptimize keeps the compiler
// from dropping a result that nobody reads.
void BM_PlainHomeTexts(benchmark::State& state) {
    Models m;
    for (auto _ : state) benchmark::DoNotOptimize(plainTexts(m));
}
BENCHMARK(BM_PlainHomeTexts)->Unit(benchmark::kMicrosecond);

// Texts, views and rendering are all rebuilt inside the timed loop, and the frame is drawn at
// scale 1 like the one in BM_HomeFirstFrame, so the two times can be set side by side.
void BM_PlainHomeFrame(benchmark::State& state) {
    Models m;
    setUpUi();
    for (auto _ : state) {
        auto texts = plainTexts(m);
        auto view = ui::create<ui::View>(ui::Rect(0, 0, 320, 568));
        // Uses the same lookup that setUpUi already made for each address. The view is captured by
        // reference, so this helper belongs to the current round's view.
        auto picture = [&](ui::Rect r, const std::string& url) {
            auto iv = ui::create<ui::ImageView>(r);
            iv->setImage(ZVImageUtil::sharedSingleton()->getImageByUrl(url, false));
            view->addSubview(iv);
        };
        auto label = [&](ui::Rect r, const std::string& text) {
            auto l = ui::create<ui::Label>(r);
            l->setText(text);
            view->addSubview(l);
        };
        // Bar, carousel with its caption, then the channel and service rows with their titles.
        picture(ui::Rect(0, 64, 320, 140), m.welcomes[0]->imageUrl);
        label(ui::Rect(11, 174, 200, 28), m.adverts[0]->adTitle);
        // The carousel ends at 64 + 140 = 204. Each row takes 28 for its title and 130 for its
        // tiles, so the titles sit at 204, 362 and 520. The third row's pictures start at 556,
        // which leaves only their top 12 points inside the 568 high view.
        double y = 204;
        for (int row = 0; row < 3; ++row) {
            label(ui::Rect(11, y, 200, 28), texts[static_cast<size_t>(row)]);
            y += 28;
            // A step of 103 is a 92 wide tile plus a gap of 11, giving x = 11, 114 and 217. The
            // last tile ends at 309, so the right margin is 11 as well.
            for (int i = 0; i < 3; ++i) {
                picture(ui::Rect(11 + 103.0 * i, y + 8, 92, 92), pictureUrl(i));
                // Skips the three titles and then 20 texts per row: row 1, tile 2 gives 3 + 20 + 2
                // = 25, the third service.
                label(ui::Rect(11 + 103.0 * i, y + 100, 92, 20),
                      texts[3 + static_cast<size_t>(row) * 20 + static_cast<size_t>(i)]);
            }
            y += 130;
        }
        auto frame = ui::Renderer::render(*view, 1);
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(BM_PlainHomeFrame)->Unit(benchmark::kMillisecond);

// The home tab in a window with the models handed over, laid out.
std::pair<std::shared_ptr<ui::Window>, std::shared_ptr<ZVRecommandViewController>> showHome(const Models& m) {
    auto window = ui::create<ui::Window>();
    window->makeKeyAndVisible();
    auto home = ui::create<ZVRecommandViewController>();
    window->setRootViewController(ui::create<ZVUINavigationController>(home));
    // The returned view is not needed here; the call comes first so that the results below reach a
    // controller whose view has already been asked for.
    home->view();
    home->didGetChannelCurrentEpg(m.current);
    home->didGetHotProgramList(true, 0, m.channels, m.columns, m.services, m.sites);
    home->resetWelcomeHeader(ZVRecommandViewController::getWelcomeListWithAdItem(m.welcomes, m.adverts));
    // Layout is done before returning, so callers can render at once and its cost counts as part
    // of the first frame.
    ui::Application::shared().layoutAll();
    // The caller keeps both: the window to render and then release, the controller to stop its
    // timer first.
    return {window, home};
}

// Measures the application reset, building the screen, layout and one render at scale 1. Counting
// the tiles and closing the window happen while the clock is paused.
void BM_HomeFirstFrame(benchmark::State& state) {
    Models m;
    setUpUi();
    double tiles = 0;
    for (auto _ : state) {
        ui::Application::reset();
        auto [window, home] = showHome(m);
        auto frame = ui::Renderer::renderScreen(1);
        benchmark::DoNotOptimize(frame);
        state.PauseTiming();
        size_t count = 0;
        // Walks the whole view tree with an explicit stack. The visiting order is of no
        // importance, since only a count is wanted.
        std::vector<std::shared_ptr<ui::View>> stack{window};
        while (!stack.empty()) {
            auto v = stack.back();
            stack.pop_back();
            const std::string name = v->className();
            // Tiles are recognised by class name as text, so a renamed or new tile class lowers
            // the count without any error until it is listed here.
            if (name == "ZVChannelInfoView" || name == "ZVVodInfoView" || name == "ZVBusinessInfoView" ||
                name == "ZVVodServicesInfoView" || name == "ZVWelcomeCell")
                ++count;
            for (const auto& s : v->subviews()) stack.push_back(s);
        }
        // Overwritten in each round, so the counter reports the last round's tiles, not a sum.
        tiles = static_cast<double>(count);
        // The timer is stopped while the controller is still held, before its window goes away.
        home->stopTimer();
        window.reset();
        state.ResumeTiming();
    }
    state.counters["tiles"] = tiles;
}
BENCHMARK(BM_HomeFirstFrame)->Unit(benchmark::kMillisecond);

// A bundle like the build's own whose every described picture is a labelled
// stand-in: what the skin is measured against.
std::string standInBundle() {
    // Built on the first call and reused afterwards, so the copy is made at most once per process.
    static const std::string dir = [] {
        namespace fs = std::filesystem;
        // Asked before BM_HomeColdFirstFrame points the settings at the copy, so the source is the
        // bundle in force until then.
        std::string base = ZVThemeManager::resourcesDir();
        char tmp[] = "/tmp/zv-standin-bundle-XXXXXX";
        std::string out = mkdtemp(tmp) ? tmp : "/tmp";
        // The whole tree is copied because only skin.json is rewritten; everything else must match
        // the source for the comparison to be about the pictures.
        fs::copy(base, out, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        std::string skin = out + "/skins/default/skin.json";
        auto doc = core::json::parse(core::files::readFile(skin).value_or("{}")).value_or(core::Json::object());
        // Collected apart from the document, because the loop still looks up the original entries
        // by name. Replacing them in place would remove the "like" and size values that later
        // entries depend on.
        core::Json stand = core::Json::object();
        for (auto& [name, entry] : doc["images"].items()) {
            // The stand-in keeps the picture's size, following a partner's "like".
            core::Json e = entry;
            // Follows at most eight links, so a circular "like" still ends. If A is like B and B
            // has size [30, 30], A becomes B's entry and gets that size. An unknown name gives an
            // empty object, which ends the chain and leaves the default size.
            for (int i = 0; i < 8 && e.contains("like"); ++i)
                e = doc["images"].value(e["like"].get<std::string>(), core::Json::object());
            // Only the kind and the size are carried over; an entry without a size becomes 44 by
            // 44.
            stand[name] = {{"kind", "standin"}, {"size", e.value("size", core::Json::array({44, 44}))}};
        }
        doc["images"] = stand;
        core::files::writeFileAtomic(skin, doc.dump());
        return out;
    }();
    return dir;
}

// The home tab's first frame at scale 2 with nothing drawn before it: every
// picture it shows is made on its lookup. Arg 0: the skin; 1: stand-ins.
// Counters: the pictures the theme holds afterwards and their bytes.
void BM_HomeColdFirstFrame(benchmark::State& state) {
    Models m;
    setUpUi();
    // An empty path means the normal skin, and it also skips both the settings change here and its
    // undoing at the end.
    std::string bundle = state.range(0) == 1 ? standInBundle() : std::string();
    if (!bundle.empty()) core::settings::set("shell.resourcesDir", bundle);
    double bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Dropping the theme in each round is what keeps the frame cold; otherwise pictures made
        // in one round could serve the next. Both resets are untimed here, whereas
        // BM_HomeFirstFrame includes the application reset.
        ZVThemeManager::resetForTests();
        ui::Application::reset();
        state.ResumeTiming();
        auto [window, home] = showHome(m);
        auto frame = ui::Renderer::renderScreen(2);
        benchmark::DoNotOptimize(frame);
        state.PauseTiming();
        // Read after the render and before the screen is closed, so it covers what this frame
        // caused to be made. The last round's value is the one reported.
        bytes = static_cast<double>(ZVThemeManager::sharedSingleton().imageBytes());
        home->stopTimer();
        window.reset();
        state.ResumeTiming();
    }
    if (!bundle.empty()) core::settings::reset();
    ZVThemeManager::resetForTests();
    state.counters["skin_KiB"] = bytes / 1024;
    state.SetLabel(state.range(0) == 1 ? "stand-ins" : "skin");
}
BENCHMARK(BM_HomeColdFirstFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// ---- search: the client's share of a search over many channel and programme names ----

core::Json searchLiveReply(long long n) {
    // Each programme name contains the keyword 新闻 and no channel name does. BM_PlainFind therefore
    // gets one hit per entry: 10000 hits in 20000 names.
    core::Json list = core::Json::array();
    for (long long i = 0; i < n; ++i) {
        const std::string id = std::to_string(i);
        list.push_back({{"channelID", "c" + id},
                        {"channelName", "频道" + id},
                        {"imageUrl", core::Json::array({{{"1", "http://img/s/" + id + ".png"}},
                                                        {{"2", "http://img/l/" + id + ".png"}}})},
                        {"programName", "新闻节目" + id}});
    }
    return list;
}

// The screen is set up with an empty result list while the clock is paused. The timed part runs
// from converting the reply entries to having the table's visible cells laid out.
void BM_SearchLiveResults(benchmark::State& state) {
    setUpUi();
    const core::Json reply = searchLiveReply(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        ui::Application::reset();
        auto window = ui::create<ui::Window>();
        window->makeKeyAndVisible();
        auto results = ui::create<ZVSearchResultViewController>("新闻", std::vector<ZVLiveInfoWithCurrentEpgPtr>{});
        window->setRootViewController(ui::create<ZVUINavigationController>(results));
        results->view();
        ui::Application::shared().layoutAll();
        state.ResumeTiming();
        std::vector<ZVSearchChannelInfoPtr> channels;
        channels.reserve(reply.size());
        // Entries that convert to null are left out, so the list can be shorter than the reply.
        for (const auto& entry : reply)
            if (auto c = ZVSearchUtil::toSearchChannelInfo(entry)) channels.push_back(std::move(c));
        // The list is moved through the task, which is why the lambda is mutable. The controller
        // is captured by reference; this holds because runUntilIdle runs the queued task before
        // this round releases it.
        core::dispatch::main().async([&results, channels = std::move(channels)]() mutable {
            results->refreshLiveSearchResult(std::move(channels));
        });
        core::RunLoop::main().runUntilIdle();
        // A second layout after the refresh, so that the cells read next reflect the new results.
        ui::Application::shared().layoutAll();
        benchmark::DoNotOptimize(results->tvSearchChannel()->visibleCells());
        state.PauseTiming();
        window.reset();
        results.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SearchLiveResults)->Arg(10000)->Unit(benchmark::kMillisecond);

struct PlainChannel {
    std::string id, name, logo, program;
};

// The comparison for BM_SearchLiveResults: the same reply turned into bare string records, with no
// model classes, run loop or table.
void BM_PlainSearchRecords(benchmark::State& state) {
    const core::Json reply = searchLiveReply(state.range(0));
    const std::map<std::string, int> levels{{"1", 1}, {"2", 2}};
    for (auto _ : state) {
        std::vector<PlainChannel> out;
        out.reserve(reply.size());
        for (const auto& e : reply) {
            PlainChannel c{e["channelID"].get<std::string>(),
                           e["channelName"].get<std::string>(),
                           {},
                           e["programName"].get<std::string>()};
            // Starting below 0 lets even an unknown key, which ranks 0, supply a logo. With keys
            // "1" and "2" the first is taken at level 1 and then replaced at level 2, so the large
            // picture wins. On equal levels the earlier one stays.
            int best = -1;
            for (const auto& logo : e["imageUrl"])
                for (const auto& [key, url] : logo.items()) {
                    auto it = levels.find(key);
                    const int level = it == levels.end() ? 0 : it->second;
                    if (level > best) best = level, c.logo = url.get<std::string>();
                }
            out.push_back(std::move(c));
        }
        // One heading per round, as a results screen would show with the count, so its cost is
        // included too.
        std::string banner = "直播 共搜索到 " + std::to_string(out.size()) + " 个结果";
        benchmark::DoNotOptimize(out);
        benchmark::DoNotOptimize(banner);
    }
}
BENCHMARK(BM_PlainSearchRecords)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_PlainFind(benchmark::State& state) {
    const core::Json reply = searchLiveReply(state.range(0));
    // The names are copied out of the reply beforehand, so the loop times the substring search and
    // no JSON access.
    std::vector<std::string> names;
    for (const auto& e : reply) {
        names.push_back(e["channelName"].get<std::string>());
        names.push_back(e["programName"].get<std::string>());
    }
    const std::string keyword = "新闻";
    for (auto _ : state) {
        size_t hits = 0;
        // The comparison yields 0 or 1, so a name counts once however often the keyword occurs in
        // it.
        for (const auto& n : names) hits += n.find(keyword) != std::string::npos;
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_PlainFind)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
