// Web views lay out and draw pages from outside: hostile HTML and CSS must
// never crash, loop or run away with memory. The input is a page, then
// (after a NUL) the text of the style sheet it links.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ui/Renderer.h"
#include "platform/ui/WebDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    size_t split = input.find('\0');
    std::string html(input.substr(0, split));
    std::string css(split == std::string_view::npos ? std::string_view() : input.substr(split + 1));
    ui::web::Limits limits;
    if (ui::web::refuseHtml(html, limits)) return 0;
    ui::web::Resources resources;
    resources.styleSheets["http://f.test/s.css"] = css;
    resources.pictures["http://f.test/p.png"] = ui::Image::solid(8, 6, {10, 200, 30, 255});
    ui::web::Document doc("<link rel=stylesheet href=s.css>" + html, "http://f.test/", resources);
    doc.layout(320, 480, true);
    ui::Size laidOut = doc.size();
    if (!(laidOut.width >= 0 && laidOut.height >= 0)) __builtin_trap();
    ui::ImageContext ctx(ui::Size(320, 240), true, 1);
    doc.draw(ctx.cairo(), ui::Rect(0, 0, 320, 240));
    for (double y : {5.0, 40.0, 120.0}) (void)doc.linkAt(ui::Point(20, y));
    (void)doc.title();
    (void)doc.text();
    return 0;
}
