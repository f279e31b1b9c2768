// Pictures drawn at another size: the renderer paints them from a copy scaled
// once per size, which must give the pixels scaling on each draw gives. Made
// smaller, the filter's phase may round otherwise in a few pixels: by a level
// or two of 255, never more.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/ui/ImageView.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/testing/TestSupport.h"

using namespace ui;
using ui::testing::UiTest;

namespace {

// A picture whose every pixel differs from its neighbours, so any change of
// sampling shows.
std::shared_ptr<Image> pattern(int w, int h) {
    auto img = Image::blank(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img->setPixel(x, y,
                          Pixel{static_cast<uint8_t>(x * 7 + y), static_cast<uint8_t>(y * 5 + x * 3),
                                static_cast<uint8_t>((x ^ y) * 9), static_cast<uint8_t>(160 + (x + y) % 96)});
    return img;
}

// The picture scaled into `to` on a white `size` canvas, drawn straight from
// the picture with the filter and edge rule the renderer uses.
std::shared_ptr<Image> scaledDirectly(const Image& img, Size size, Rect to, double alpha) {
    auto out = Image::solid(static_cast<int>(size.width), static_cast<int>(size.height), Pixel{255, 255, 255, 255});
    cairo_surface_t* dst = cairo_image_surface_create_for_data(out->mutableData(), CAIRO_FORMAT_ARGB32,
                                                               out->pixelWidth(), out->pixelHeight(), out->stride());
    cairo_surface_t* src = cairo_image_surface_create_for_data(const_cast<uint8_t*>(img.data()), CAIRO_FORMAT_ARGB32,
                                                               img.pixelWidth(), img.pixelHeight(), img.stride());
    cairo_t* cr = cairo_create(dst);
    cairo_rectangle(cr, to.x(), to.y(), to.width(), to.height());
    cairo_clip(cr);
    cairo_translate(cr, to.x(), to.y());
    cairo_scale(cr, to.width() / img.width(), to.height() / img.height());
    cairo_set_source_surface(cr, src, 0, 0);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint_with_alpha(cr, alpha);
    cairo_destroy(cr);
    cairo_surface_destroy(src);
    cairo_surface_flush(dst);
    cairo_surface_destroy(dst);
    return out;
}

std::shared_ptr<Image> drawnInView(const std::shared_ptr<Image>& img, Size size, Rect to, double alpha) {
    auto canvas = create<View>(Rect(0, 0, size.width, size.height));
    canvas->setBackgroundColor(Color::whiteColor());
    auto view = create<ImageView>(to);
    view->setImage(img);
    view->setAlpha(alpha);
    canvas->addSubview(view);
    return Renderer::render(*canvas, 1);
}

// The largest difference of one channel of one pixel; 256 for other sizes.
int worstDifference(const Image& a, const Image& b) {
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight()) return 256;
    int worst = 0;
    for (size_t i = 0; i < static_cast<size_t>(a.stride()) * a.pixelHeight(); ++i)
        worst = std::max(worst, std::abs(int(a.data()[i]) - int(b.data()[i])));
    return worst;
}

}  // namespace

TEST_F(UiTest, AScaledPictureDrawsTheSamePixelsEachTimeAsScalingItThen) {
    struct Case {
        const char* name;
        Rect to;
        double alpha;
        int tolerance;
    };
    const Case cases[] = {
        {"smaller (a logo in its tile)", Rect(27, 9, 60, 60), 1, 2},
        {"larger (a carousel page)", Rect(0, 70, 160, 70), 1, 0},
        {"half transparent", Rect(5, 5, 44, 30), 0.5, 0},
        {"off the whole-pixel grid", Rect(10.5, 3.25, 61, 47), 1, 0},
    };
    const Size size(160, 140);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto picture = pattern(92, 92);
        auto expected = scaledDirectly(*picture, size, c.to, c.alpha);
        // The first draw makes the copy, the second paints from it.
        EXPECT_LE(worstDifference(*drawnInView(picture, size, c.to, c.alpha), *expected), c.tolerance);
        EXPECT_LE(worstDifference(*drawnInView(picture, size, c.to, c.alpha), *expected), c.tolerance);
    }
}

TEST_F(UiTest, APictureChangedAfterItWasDrawnScaledIsDrawnAsItIsNow) {
    const Size size(100, 100);
    const Rect to(20, 20, 120, 120);
    auto picture = pattern(92, 92);
    drawnInView(picture, size, to, 1);
    // A copy of the picture shares its scaled copy until one of them changes;
    // a stale copy would be off by far more than the filter's rounding.
    auto before = std::make_shared<Image>(*picture);
    picture->setPixel(40, 40, Pixel{0, 0, 0, 255});
    EXPECT_LE(worstDifference(*drawnInView(picture, size, to, 1), *scaledDirectly(*picture, size, to, 1)), 2);
    std::memset(picture->mutableData(), 0x40, static_cast<size_t>(picture->stride()) * 10);
    EXPECT_LE(worstDifference(*drawnInView(picture, size, to, 1), *scaledDirectly(*picture, size, to, 1)), 2);
    EXPECT_LE(worstDifference(*drawnInView(before, size, to, 1), *scaledDirectly(*pattern(92, 92), size, to, 1)), 2);
}
