// The asset grid's first frame of a large album beside the thumbnails alone.
// An album of N photos (one 640 × 480 JPEG hard-linked N times) in the photo
// library's folder; the grid opens from its album row, scrolled to its last
// row as on every appearance, and is drawn once. The peer decodes the same
// visible thumbnails in a plain loop. A child process per N reports the peak
// resident memory of one opening, so the growth with the album shows.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "medialib/ZVImagePickerAssetViewController.h"
#include "medialib/ZVImagePickerView.h"
#include "mediapush/ZVMediaFiles.h"
#include "platform/core/FileLocations.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Settings.h"
#include "platform/core/testing/CommandTestSupport.h"
#include "platform/sdk/PhotoLibrary.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Theme.h"
#include "platform/ui/Window.h"
#include "shell/ZVThemeManager.h"
#include "shell/ZVUINavigationController.h"

namespace {

// The folders this process made, removed when it ends.
std::vector<std::string>& madeFolders() {
    static std::vector<std::string> folders;
    return folders;
}
void removeMadeFolders() {
    for (const auto& f : madeFolders()) core::files::removeFile(f);
    madeFolders().clear();
}

// One library folder per album size, made once per process.
const std::string& libraryFor(int n) {
    static std::map<int, std::string> made;
    auto it = made.find(n);
    if (it != made.end()) return it->second;
    char dir[] = "/tmp/zv-bench-medialib-XXXXXX";
    if (!mkdtemp(dir)) std::abort();
    std::string top = dir;
    madeFolders().push_back(top);
    // The source lies outside the library, so the album is the library's only group.
    std::string root = core::files::join(top, "library");
    std::string album = core::files::join(root, "Album");
    core::files::makeDirs(album);
    std::string first = core::files::join(top, "source.jpg");
    auto picture = ui::Image::blank(640, 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            picture->setPixel(x, y, {static_cast<uint8_t>(x / 3), static_cast<uint8_t>(y / 2), 120, 255});
    ZVMediaFiles::writeJpegAtomically(*picture, 0.9, first);
    for (int i = 0; i < n; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "p%05d.jpg", i);
        if (::link(first.c_str(), core::files::join(album, name).c_str()) != 0) break;
    }
    return made[n] = root;
}

void setUp(int n) {
    static std::string home = [] {
        char dir[] = "/tmp/zv-bench-medialib-home-XXXXXX";
        if (!mkdtemp(dir)) std::abort();
        madeFolders().push_back(dir);
        return std::string(dir);
    }();
    core::log::silence();
    core::files::setHome(home);
    core::RunLoop::main().resetWithVirtualClock();
    ZVThemeManager::installUiThemeProvider();
    auto& library = sdk::PhotoLibrary::shared();
    library.resetForTests();
    library.setRoot(libraryFor(n));
    library.setAuthorizationStatus(sdk::PhotoAuthorization::Authorized);
}

// The album list on the test phone with the album read, ready for the tap.
struct Screen {
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ZVUINavigationController> nav;
    std::shared_ptr<ZVImagePickerView> albums;
    explicit Screen(int n) {
        setUp(n);
        ui::Application::reset();
        window = ui::create<ui::Window>();
        window->makeKeyAndVisible();
        nav = ui::create<ZVUINavigationController>(ui::create<ui::ViewController>());
        window->setRootViewController(nav);
        albums = ui::create<ZVImagePickerView>(ui::Rect{0, 0, 320, 419});
        albums->setNavControllerPresent(nav);
        nav->topViewController()->view()->addSubview(albums);
        albums->refreshGroupTableView();
        core::RunLoop::main().runUntilIdle();
        albums->tableView()->layoutIfNeeded();
    }
    ~Screen() {
        if (albums) albums->setNavControllerPresent(nullptr);
    }
    // The tap, the push on the virtual clock, and the first drawing.
    std::shared_ptr<ZVImagePickerAssetViewController> open() {
        albums->tableView()->userSelectRow({0, 0});
        core::RunLoop::main().runFor(ui::kTransitionDuration + 0.05);
        ui::Application::shared().layoutAll();
        auto frame = ui::Renderer::renderScreen(1);
        benchmark::DoNotOptimize(frame);
        return std::dynamic_pointer_cast<ZVImagePickerAssetViewController>(nav->topViewController());
    }
};

struct Visible {
    std::vector<sdk::PhotoAsset> assets;
    size_t decoded = 0;
    size_t bytesHeld = 0;
};

// The thumbnails the grid holds after its first frame.
Visible visibleOf(const ZVImagePickerAssetViewController& grid) {
    Visible v;
    for (const auto& cell : grid.tvAssets()->visibleCells()) {
        auto row = std::dynamic_pointer_cast<ZVImagePickerAssetCell>(cell);
        if (!row) continue;
        for (unsigned i = 0; i < row->numberOfAssets(); ++i) {
            auto slot = row->assetViewAt(i);
            if (!slot || slot->isHidden() || !slot->thumbnail()) continue;
            v.assets.push_back(slot->asset());
            ++v.decoded;
            v.bytesHeld += static_cast<size_t>(slot->thumbnail()->stride()) * slot->thumbnail()->pixelHeight();
        }
    }
    return v;
}

long statusKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + key.size(), nullptr, 10);
    return -1;
}

std::string selfPath() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// The child: one grid of N photos opened and drawn; prints its peak resident memory.
int rssChild(int n) {
    libraryFor(n);
    {
        Screen screen(n);
        auto grid = screen.open();
        std::printf("%ld %zu\n", statusKiB("VmHWM"), grid ? grid->arrAssets().size() : 0);
    }
    std::fflush(stdout);
    removeMadeFolders();
    std::_Exit(0);
}

long childPeakKiB(int n) {
    std::string cmd = "'";
    cmd.append(selfPath()).append("' --rss-child ").append(std::to_string(n));
    long kib = -1;
    size_t listed = 0;
    if (std::sscanf(zvtest::commandOutput(cmd).c_str(), "%ld %zu", &kib, &listed) != 2 ||
        listed != static_cast<size_t>(n))
        kib = -1;
    return kib;
}

void BM_GridFirstFrame(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Visible held;
    for (auto _ : state) {
        state.PauseTiming();
        auto screen = std::make_unique<Screen>(n);
        state.ResumeTiming();
        auto grid = screen->open();
        state.PauseTiming();
        if (!grid || grid->arrAssets().size() != static_cast<size_t>(n)) {
            state.SkipWithError("the grid did not open on the album");
            break;
        }
        held = visibleOf(*grid);
        grid.reset();
        screen.reset();
        state.ResumeTiming();
    }
    state.counters["decodedThumbnails"] = double(held.decoded);
    state.counters["imageKiBHeld"] = double(held.bytesHeld) / 1024.0;
    state.counters["peakRssKiB"] = double(childPeakKiB(n));
}

void BM_ThumbnailsAlone(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Visible visible;
    {
        Screen screen(n);
        if (auto grid = screen.open()) visible = visibleOf(*grid);
    }
    if (visible.assets.empty()) return state.SkipWithError("no visible thumbnails");
    for (auto _ : state)
        for (const auto& asset : visible.assets) benchmark::DoNotOptimize(sdk::PhotoLibrary::thumbnail(asset));
    state.counters["thumbnails"] = double(visible.assets.size());
}

}  // namespace

BENCHMARK(BM_GridFirstFrame)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ThumbnailsAlone)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--rss-child") == 0) return rssChild(std::atoi(argv[2]));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    removeMadeFolders();
    return 0;
}
