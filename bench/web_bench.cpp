// A typical page (about 20 KB of HTML, one style sheet, three pictures) laid
// out and drawn by the web view's engine, beside the same text set in the
// view layer's own labels, in one run; and the memory one loaded page holds.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/WebDocument.h"

namespace {

const char* kParagraph =
    "合作视频网站为您精选最新电影和热播电视剧，在手机上随时观看，也可以推送到电视上。"
    "活动期间订购影视套餐即享八折优惠，新用户首月免费，详情请咨询营业厅。";

std::vector<std::string> paragraphs() {
    std::vector<std::string> list;
    for (int i = 0; i < 80; ++i) list.push_back(std::to_string(i + 1) + ". " + kParagraph);
    return list;
}

std::string page() {
    std::string html = "<!DOCTYPE html><html><head><title>演示</title><link rel=stylesheet href=s.css></head><body>";
    int n = 0;
    for (const auto& p : paragraphs()) {
        if (n % 27 == 0) html += "<img src=p" + std::to_string(n / 27) + ".png>";
        html += "<p class=t>" + p + "</p>";
        ++n;
    }
    return html + "</body></html>";
}

ui::web::Resources resources() {
    ui::web::Resources r;
    r.styleSheets["http://b.test/s.css"] =
        "body { margin: 0; font-size: 15px; color: #222 } p.t { margin: 6px 10px } img { display: block; width: 100% }";
    for (int i = 0; i < 3; ++i)
        r.pictures["http://b.test/p" + std::to_string(i) + ".png"] = ui::Image::solid(640, 240, {200, 40, 40, 255});
    return r;
}

// Engine: parse, lay out at 320 points and draw the first screen at 2×.
void BM_WebPage(benchmark::State& state) {
    const std::string html = page();
    const auto res = resources();
    for (auto _ : state) {
        ui::web::Document doc(html, "http://b.test/", res);
        doc.layout(320, 568, false);
        ui::ImageContext ctx(ui::Size(320, 568), true, 2);
        doc.draw(ctx.cairo(), ui::Rect(0, 0, 320, 568));
        benchmark::DoNotOptimize(doc.size());
    }
    state.counters["html_bytes"] = static_cast<double>(html.size());
}
BENCHMARK(BM_WebPage)->Unit(benchmark::kMillisecond);

// Labels: the same paragraphs as wrapped labels stacked in a view, laid out
// and the first screen drawn at 2×.
void BM_LabelsPage(benchmark::State& state) {
    const auto list = paragraphs();
    for (auto _ : state) {
        auto root = ui::create<ui::View>(ui::Rect(0, 0, 320, 568));
        double y = 0;
        for (const auto& text : list) {
            const ui::Font font = ui::Font::systemFont(15);
            const double height = ui::measureText(text, font, ui::Size(300, 0)).height;
            auto label = ui::create<ui::Label>(ui::Rect(10, y, 300, height));
            label->setFont(font);
            label->setNumberOfLines(0);
            label->setText(text);
            y += height + 12;
            root->addSubview(label);
        }
        benchmark::DoNotOptimize(ui::Renderer::render(*root, 2));
    }
}
BENCHMARK(BM_LabelsPage)->Unit(benchmark::kMillisecond);

// Heap one laid-out page holds (its pictures aside, which the page shares).
void BM_WebPageMemory(benchmark::State& state) {
    const std::string html = page();
    const auto res = resources();
    double perPage = 0;
    for (auto _ : state) {
        std::vector<std::unique_ptr<ui::web::Document>> kept;
        malloc_trim(0);
        size_t before = mallinfo2().uordblks;
        for (int i = 0; i < 10; ++i) {
            kept.push_back(std::make_unique<ui::web::Document>(html, "http://b.test/", res));
            kept.back()->layout(320, 568, false);
        }
        size_t after = mallinfo2().uordblks;
        perPage = static_cast<double>(after - before) / 10;
    }
    state.counters["bytes_per_page"] = perPage;
}
BENCHMARK(BM_WebPageMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
