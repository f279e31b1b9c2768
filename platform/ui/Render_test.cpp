/*
 * Checks image decoding and the pixels that views leave on a rendered screen. The first half
 * builds small PNG, JPEG and GIF files in memory, some with headers patched to claim other sizes,
 * and decodes them. The second half puts views in a window or renders one alone, then reads single
 * pixels at places where a wrong clip, corner, shadow or blend would show. At scale 1 a point is a
 * pixel, so positions can be worked out from the frames.
 */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gmock/gmock.h>

#include <cstring>
#include <functional>

#include "platform/core/FileLocations.h"
#include "platform/core/Json.h"
#include "platform/core/Settings.h"
#include "platform/core/testing/MemoryTestSupport.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/testing/TestSupport.h"

using namespace ui;
using ui::testing::UiTest;

namespace {
// Counts pixels that are more than half opaque with every channel under 100, so it finds dark text
// on a light ground. The right and bottom edges are left out: a rectangle at x 20 with width 130
// covers columns 20 to 149.
int darkPixels(const Image& img, Rect r) {
    int n = 0;
    for (int y = static_cast<int>(r.minY()); y < static_cast<int>(r.maxY()); ++y)
        for (int x = static_cast<int>(r.minX()); x < static_cast<int>(r.maxX()); ++x) {
            Pixel p = img.pixel(x, y);
            if (p.a > 128 && p.r < 100 && p.g < 100 && p.b < 100) ++n;
        }
    return n;
}
}  // namespace

TEST(ImageTest, PngRoundTripAndBadBytes) {
    auto img = Image::blank(3, 2);
    img->setPixel(0, 0, {255, 0, 0, 255});
    img->setPixel(2, 1, {0, 0, 255, 128});
    auto back = Image::fromData(img->pngData());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->pixelWidth(), 3);
    EXPECT_EQ(back->pixel(0, 0), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(back->pixel(2, 1).a, 128);
    // Alpha must survive exactly, but a colour under partial alpha may shift a little in rounding.
    EXPECT_NEAR(back->pixel(2, 1).b, 255, 2);
    EXPECT_EQ(back->pixel(5, 5), Pixel{}) << "outside reads as transparent";
    // The length 17 is the 8-byte signature, the 8 characters after it and the literal's closing
    // zero: a valid start with no valid chunk behind it.
    for (std::string bad : {std::string(), std::string("not an image"), std::string("\x89PNG\r\n\x1a\n garbage", 17),
                            std::string("GIF89a"), std::string("<svg/>")})
        EXPECT_EQ(Image::fromData(bad), nullptr) << bad.size();
    // The signature and the header chunk take 33 bytes together, so 30 cut the file inside the
    // header's checksum.
    std::string truncated = img->pngData().substr(0, 30);
    EXPECT_EQ(Image::fromData(truncated), nullptr);
}

TEST(ImageTest, JpegDecodesAndScaleComesFromTheFileName) {
    GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 16, 8);
    gdk_pixbuf_fill(pb, 0x00ff00ff);
    gchar* buf = nullptr;
    gsize len = 0;
    ASSERT_TRUE(gdk_pixbuf_save_to_buffer(pb, &buf, &len, "jpeg", nullptr, nullptr));
    std::string jpeg(buf, len);
    g_free(buf);
    g_object_unref(pb);
    auto img = Image::fromData(jpeg);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->pixelWidth(), 16);
    // JPEG is lossy, so the green is only required to be close to full.
    EXPECT_GT(img->pixel(4, 4).g, 240);
    auto dir = core::files::makeTempDir("ui-image");
    ASSERT_TRUE(core::files::writeFileAtomic(dir + "/logo@2x.jpg", jpeg));
    auto two = Image::fromFile(dir + "/logo@2x.jpg");
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->scale(), 2);
    // The file holds 16 by 8 pixels, and at scale 2 that makes 8 by 4 points.
    EXPECT_EQ(two->size(), (Size{8, 4}));
    EXPECT_EQ(Image::fromFile(dir + "/missing.png"), nullptr);
}

TEST(ImageTest, GifGivesItsFirstFrame) {
    // A 1×1 picture whose two-colour palette starts with red.
    const unsigned char gif[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xff, 0, 0, 0,  0,
                                 0,   ',', 0,   0,   0,   0,   1, 0, 1, 0, 0,    2, 2, 'D',  1, 0, ';'};
    // The length is passed because the data holds zero bytes, where a plain C string would end.
    auto img = Image::fromData(std::string(reinterpret_cast<const char*>(gif), sizeof gif));
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->size(), (Size{1, 1}));
    EXPECT_EQ(img->pixel(0, 0), (Pixel{255, 0, 0, 255}));
}

namespace {
// The bitwise form of the CRC-32 that PNG chunks carry. Subtracting the low bit from zero gives a
// mask of all ones or all zeros, so the polynomial is mixed in only when the bit shifted out was
// set.
uint32_t crc32(std::string_view bytes) {
    uint32_t c = 0xffffffffu;
    for (unsigned char b : bytes) {
        c ^= b;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// Writes the highest byte first, as PNG numbers are stored: 20000 becomes 00 00 4e 20. The string
// must already reach four bytes past the offset, as nothing grows it.
void putBig32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

// A real PNG whose header is changed to declare another size (its checksum mended).
std::string pngDeclaring(uint32_t width, uint32_t height) {
    std::string png = Image::blank(2, 2)->pngData();
    // Signature (8), length (4), "IHDR" (4), then width and height.
    putBig32(png, 16, width);
    putBig32(png, 20, height);
    // The checksum covers the chunk's type and data, 4 + 13 bytes from offset 12, and is stored
    // right behind them at 29. It has to be computed after both sizes are written, or the file
    // would be refused for a bad checksum and not for its size.
    putBig32(png, 29, crc32(std::string_view(png).substr(12, 17)));
    return png;
}

std::string jpegDeclaring(uint16_t width, uint16_t height) {
    GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 16, 8);
    gdk_pixbuf_fill(pb, 0x808080ff);
    gchar* buf = nullptr;
    gsize len = 0;
    gdk_pixbuf_save_to_buffer(pb, &buf, &len, "jpeg", nullptr, nullptr);
    std::string jpeg(buf, len);
    g_free(buf);
    g_object_unref(pb);
    // The start-of-frame segment: marker, length, precision, height, width.
    size_t sof = jpeg.find("\xff\xc0");
    // The empty result stands for failure; the test that uses it asserts that its bytes aren't
    // empty, so a missing marker can't pass as a refusal.
    if (sof == std::string::npos) return {};
    // The marker and the length take two bytes each and the precision one, which puts the height
    // at 5 and the width at 7, both high byte first.
    jpeg[sof + 5] = static_cast<char>(height >> 8);
    jpeg[sof + 6] = static_cast<char>(height & 0xff);
    jpeg[sof + 7] = static_cast<char>(width >> 8);
    jpeg[sof + 8] = static_cast<char>(width & 0xff);
    return jpeg;
}

// Builds a whole GIF by hand, with separate sizes for the screen and its single frame, since
// either may declare too much. GIF numbers are stored low byte first. The picture data stays the
// same few bytes whatever size is declared.
std::string gifDeclaring(uint16_t screenW, uint16_t screenH, uint16_t frameW, uint16_t frameH, uint16_t left = 0,
                         uint16_t top = 0) {
    auto lo = [](uint16_t v) { return static_cast<char>(v & 0xff); };
    auto hi = [](uint16_t v) { return static_cast<char>(v >> 8); };
    std::string gif = "GIF89a";
    gif += {lo(screenW), hi(screenW), lo(screenH), hi(screenH), '\x80', 0, 0};
    // The explicit length keeps the zero bytes that would otherwise end the literal.
    gif += std::string("\xff\0\0\0\0\0", 6);  // two colours
    gif += {',', lo(left), hi(left), lo(top), hi(top), lo(frameW), hi(frameW), lo(frameH), hi(frameH), 0};
    gif += std::string("\x02\x02\x44\x01\0;", 6);
    return gif;
}
}  // namespace

// Posters come from the network: a file that declares a huge picture costs
// kilobytes to refuse, whatever its format and wherever it says so.
TEST(ImageTest, DeclaredSizesOverTheCapAreRefusedBeforeDecoding) {
    // The sizes differ in where the excess lies. In the far-out case the frame alone has only
    // 800,000 pixels, but it ends at row 60,100, and a canvas 8000 wide reaching that far would
    // need about 481 million.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"GIF screen and frame 20000 square", gifDeclaring(20000, 20000, 20000, 20000)},
        {"GIF 1x1 screen holding a 20000 square frame", gifDeclaring(1, 1, 20000, 20000)},
        {"GIF wide and low", gifDeclaring(65535, 65535, 1, 1)},
        {"GIF small frame placed far out", gifDeclaring(2, 2, 8000, 100, 0, 60000)},
        {"GIF frame after a byte that starts no block",
         [] {
             std::string g = gifDeclaring(2, 2, 20000, 20000);
             // Offset 19 is where the frame begins: 6 bytes of signature, 7 of screen header and 6
             // of palette come before it.
             g.insert(19, 1, 'z');  // the loader passes over it
             return g;
         }()},
        {"PNG 20000 square", pngDeclaring(20000, 20000)},
        {"PNG one row over the cap", pngDeclaring(8192, 8193)},
        {"PNG width past int", pngDeclaring(0x7fffffff, 1)},
        {"JPEG 20000 square", jpegDeclaring(20000, 20000)},
        {"JPEG 65535 square", jpegDeclaring(65535, 65535)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.bytes.empty());
        // Made anew for each case just before decoding, so the growth belongs to that one file.
        core::testsupport::PeakMemory peak;
        EXPECT_EQ(Image::fromData(c.bytes), nullptr);
        if (core::testsupport::kResidentSizeIsMeaningful) {
            // Decoding 20000 square at four bytes a pixel would take 1.6 GB, so 16 MB separates a
            // refusal from a decode with much room to spare.
            EXPECT_LT(peak.growth(), 16LL * 1024 * 1024);
        }
    }
    // Sizes within the cap still decode, however oddly shaped.
    auto wide = Image::fromData(pngDeclaring(2, 2));
    ASSERT_NE(wide, nullptr);
    // Longer than 8192 on one side but only 20,000 pixels in all: the cap is on the area, not on a
    // side.
    auto strip = Image::fromData(Image::blank(10000, 2)->pngData());
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->pixelWidth(), 10000);
    auto gif = Image::fromData(gifDeclaring(1, 1, 1, 1));
    ASSERT_NE(gif, nullptr);
    EXPECT_EQ(gif->pixel(0, 0), (Pixel{255, 0, 0, 255}));
}

// Within the cap, but a frame of a few bytes cannot hold 64 million pixels:
// the loader would allocate them all the same.
TEST(ImageTest, GifFramesDeclaringMorePixelsThanTheirBytesHoldAreRefused) {
    // 8000 square is 64,000,000 pixels, under the 67,108,864 of an 8192 square, so the cap alone
    // would let it through. The 64 square has the same few bytes for 4,096 pixels and must still
    // decode: a small shortfall is accepted.
    struct Case {
        const char* what;
        std::string bytes;
        bool decodes;
    } cases[] = {
        {"8000 square from a few bytes", gifDeclaring(8000, 8000, 8000, 8000), false},
        {"a small screen, a large frame", gifDeclaring(2, 2, 4000, 4000), false},
        {"the frame cut short", gifDeclaring(8000, 8000, 8000, 8000).substr(0, 36), false},
        {"a 64 square from a few bytes", gifDeclaring(64, 64, 64, 64), true},
        {"one pixel", gifDeclaring(1, 1, 1, 1), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Image::fromData(c.bytes) != nullptr, c.decodes);
    }
}

TEST(ImageTest, PicturesForCellsAndPostersHaveTheSmallerCap) {
    // These two bracket the smaller cap: 2100 square is 4,410,000 pixels and must be refused,
    // while 4096 by 1024 is 4,194,304 and must pass.
    const std::string large = Image::blank(2100, 2100)->pngData();
    const std::string fits = Image::blank(4096, 1024)->pngData();
    EXPECT_EQ(Image::fromData(large, 1, Image::Use::View), nullptr);
    EXPECT_NE(Image::fromData(large, 1, Image::Use::Full), nullptr);
    EXPECT_NE(Image::fromData(large), nullptr) << "shown whole unless said otherwise";
    EXPECT_NE(Image::fromData(fits, 1, Image::Use::View), nullptr);
    // The same file that passed above is now over the limit, which shows that the setting is read
    // at decoding time.
    core::settings::set("images.maxViewPixels", 1000 * 1000);
    EXPECT_EQ(Image::fromData(fits, 1, Image::Use::View), nullptr);
    // The setting isn't tied to this test, so the lowered cap is taken out again. The checks
    // before it are EXPECTs, which let the run get here even when they fail.
    core::settings::set("images.maxViewPixels", core::Json());
}

TEST(ImageTest, RotationTintAndStretching) {
    auto img = Image::blank(4, 2);
    img->setPixel(0, 0, {255, 255, 255, 255});
    auto r = img->rotated(90);
    EXPECT_EQ(r->pixelWidth(), 2);
    EXPECT_EQ(r->pixelHeight(), 4);
    // A quarter turn clockwise sends (x, y) to (height - 1 - y, x), so (0, 0) in a picture 2 high
    // lands on (1, 0).
    EXPECT_EQ(r->pixel(1, 0).a, 255) << "the top-left corner turns to the top right";
    auto t = img->tinted({255, 0, 0, 255});
    EXPECT_EQ(t->pixel(0, 0), (Pixel{255, 0, 0, 255}));
    // Tinting replaces the colour but keeps the alpha, so a transparent pixel stays transparent.
    EXPECT_EQ(t->pixel(1, 1).a, 0);
    auto s = img->resizable({1, 1, 1, 1});
    EXPECT_TRUE(s->isResizable());
    // The stretchable image is a separate one; the source is left as it was.
    EXPECT_FALSE(img->isResizable());
}

TEST_F(UiTest, RenderedScreenShowsBackgroundsTextCornersAndAlpha) {
    window->setBackgroundColor(Color::whiteColor());
    auto panel = create<View>(Rect(20, 20, 100, 60));
    panel->setBackgroundColor(Color::rgb255(0, 128, 255));
    panel->setCornerRadius(20);
    window->addSubview(panel);
    auto faded = create<View>(Rect(200, 20, 50, 50));
    faded->setBackgroundColor(Color::red());
    faded->setAlpha(0.5);
    window->addSubview(faded);
    auto label = create<Label>(Rect(20, 200, 280, 40));
    label->setText("中央电视台");
    label->setFont(Font::systemFont(24));
    window->addSubview(label);
    auto img = Renderer::renderScreen(1);
    EXPECT_EQ(img->pixel(70, 50), (Pixel{0, 128, 255, 255}));
    // The corner's arc has its centre at (40, 40) and a radius of 20; this pixel is about 26 away,
    // so it lies outside.
    EXPECT_EQ(img->pixel(21, 21), (Pixel{255, 255, 255, 255})) << "the rounded corner shows what is behind";
    Pixel f = img->pixel(225, 45);
    EXPECT_EQ(f.r, 255);
    // Half-transparent red over white leaves red full and brings green to about half of 255.
    EXPECT_NEAR(f.g, 128, 2);
    // Five characters at size 24 take about 120 points from x 20, so they end near 140. The two
    // areas lie on either side of that end.
    EXPECT_GT(darkPixels(*img, Rect(20, 200, 130, 40)), 50) << "the text is drawn";
    EXPECT_EQ(darkPixels(*img, Rect(160, 200, 140, 40)), 0) << "and only where it is";
    // The PNG carries the same pixels, at twice the size.
    auto dir = core::files::makeTempDir("ui-render");
    ASSERT_TRUE(Renderer::writeScreenPng(dir + "/screen.png", 2));
    auto back = Image::fromFile(dir + "/screen.png");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->pixelWidth(), 640);
    // The same spot as (70, 50) above, doubled by the scale.
    EXPECT_EQ(back->pixel(140, 100), (Pixel{0, 128, 255, 255}));
}

TEST_F(UiTest, RenderingClipsScrollsAndDrawsImages) {
    auto clip = create<View>(Rect(0, 0, 50, 50));
    clip->setClipsToBounds(true);
    clip->setBackgroundColor(Color::whiteColor());
    auto big = create<View>(Rect(0, 0, 200, 200));
    big->setBackgroundColor(Color::black());
    clip->addSubview(big);
    clip->setBounds(Rect(-10, -10, 50, 50));  // content shifted 10 points right and down
    auto icon = create<ImageView>(Image::solid(10, 10, {0, 255, 0, 255}));
    icon->setFrame(Rect(30, 30, 10, 10));
    clip->addSubview(icon);
    // Renders the view by itself, without a window, so the picture has the view's own 50 points
    // and starts at its corner.
    auto img = Renderer::render(*clip);
    EXPECT_EQ(img->pixelWidth(), 50);
    // The shifted content begins at 10, so the view's own white shows here. The next pixel falls
    // on the black child, and the icon at 30 moves to 40 and covers 45.
    EXPECT_EQ(img->pixel(5, 5), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(img->pixel(15, 15), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(img->pixel(45, 45), (Pixel{0, 255, 0, 255}));
}

TEST_F(UiTest, BlurViewSoftensWhatIsBehind) {
    window->setBackgroundColor(Color::whiteColor());
    auto stripe = create<View>(Rect(0, 0, 160, 100));
    stripe->setBackgroundColor(Color::black());
    window->addSubview(stripe);
    auto blur = create<BlurView>(Rect(0, 0, 320, 100));
    // Without a tint, any change in the pixels comes from the blur alone.
    blur->tint = Color::clear();
    window->addSubview(blur);
    auto img = Renderer::renderScreen(1);
    Pixel edge = img->pixel(160, 50);
    // The stripe ends at x 160, so black and white mix here. The wide range asks for a blend
    // without fixing the blur's radius, and x 10 is far enough from the edge to stay black.
    EXPECT_GT(edge.r, 40);
    EXPECT_LT(edge.r, 215);
    EXPECT_EQ(img->pixel(10, 50).r, 0);
}

TEST_F(UiTest, OneCornerMaskAndShadow) {
    window->setBackgroundColor(Color::whiteColor());
    auto v = create<View>(Rect(20, 20, 100, 100));
    v->setBackgroundColor(Color::black());
    // The mask's rectangle is in the view's own coordinates, so it starts at 0 although the view
    // sits at 20.
    v->setCornerMask(CornerMask{Rect(0, 0, 100, 100), CornerTopLeft, 30});
    window->addSubview(v);
    auto s = create<View>(Rect(150, 20, 50, 50));
    s->setBackgroundColor(Color::black());
    s->shadowOpacity = 1;
    s->shadowOffset = {10, 10};
    window->addSubview(s);
    auto img = Renderer::renderScreen(1);
    EXPECT_EQ(img->pixel(22, 22).r, 255) << "the masked corner is cut";
    EXPECT_EQ(img->pixel(117, 22).r, 0) << "the others are square";
    EXPECT_EQ(img->pixel(22, 117).r, 0);
    // The view ends at 200 by 70 and its shadow, moved by 10, at 210 by 80, so x 205 is reached by
    // the shadow only.
    EXPECT_EQ(img->pixel(205, 65).r, 0) << "the shadow shows below and right";
    s->setClipsToBounds(true);
    // Clipping to the bounds cuts off the shadow too, as it lies outside them.
    EXPECT_EQ(Renderer::renderScreen(1)->pixel(205, 65).r, 255);
}

TEST_F(UiTest, APictureDrawnOverAgainShowsNothingOfWhatItHeld) {
    auto label = create<Label>(Rect(20, 40, 200, 30));
    label->setText("Channel 1");
    window->addSubview(label);
    // Renders the same state twice, once into a new picture and once into one filled with a strong
    // opaque colour, and compares the bytes. Any pixel the renderer fails to clear or paint keeps
    // that colour and differs. The sizes are compared first so that memcmp can't read past the
    // smaller picture.
    auto drawnOver = [&] {
        auto fresh = Renderer::renderScreen(1);
        auto old = Image::solid(fresh->pixelWidth(), fresh->pixelHeight(), {200, 30, 30, 255});
        auto again = Renderer::renderScreen(1, std::move(old));
        return fresh->pixelWidth() == again->pixelWidth() && fresh->pixelHeight() == again->pixelHeight() &&
               std::memcmp(fresh->data(), again->data(), static_cast<size_t>(fresh->stride()) * fresh->pixelHeight()) ==
                   0;
    };
    // An opaque window over the whole screen paints every pixel; each case after it does not.
    struct Case {
        const char* what;
        std::function<void()> apply;
    } cases[] = {
        {"opaque", [&] { window->setBackgroundColor(Color::whiteColor()); }},
        {"half transparent", [&] { window->setBackgroundColor(Color::rgba(1, 1, 1, 0.5)); }},
        {"clear", [&] { window->setBackgroundColor(Color::clear()); }},
        {"rounded",
         [&] {
             window->setBackgroundColor(Color::whiteColor());
             window->setCornerRadius(12);
         }},
        {"moved",
         [&] {
             window->setCornerRadius(0);
             // Ten points to the right on a 320-point screen leave a strip at the left that the
             // window doesn't paint.
             window->setFrame(Rect(10, 0, 320, 568));
         }},
        {"turned",
         [&] {
             window->setFrame(Rect(0, 0, 320, 568));
             window->setTransform(AffineTransform::rotation(0.1));
         }},
    };
    for (auto& c : cases) {
        c.apply();
        EXPECT_TRUE(drawnOver()) << c.what;
    }
}

// A label of any number of lines whose text needs more lines than its height
// holds ends its last shown line in an ellipsis, drawn as a one-line label
// truncating its tail draws it (a page title once stopped mid-word instead).
TEST(LabelRenderTest, AnyNumberOfLinesInAOneLineHeightEllipsizesLikeOneLine) {
    // Everything but the line count and the scale is fixed, and the line break mode stays at the
    // label's default, truncating the tail. The two counts take different paths in drawText(): one
    // line is laid out without a height limit, any other count within the box's height.
    auto draw = [](int lines, double scale) {
        auto label = create<Label>(Rect(0, 0, 145, 30));
        label->setBackgroundColor(Color::whiteColor());
        label->setTextColor(Color::black());
        label->setFont(Font::systemFont(15));
        label->setNumberOfLines(lines);
        label->setText("网上营业厅 - 账单查询");
        return Renderer::render(*label, scale);
    };
    for (double scale : {1.0, 2.0}) {
        auto any = draw(0, scale), one = draw(1, scale);
        ASSERT_TRUE(any && one);
        // Equal pixels encode to equal bytes, so comparing the files compares the pictures.
        // EXPECT_TRUE keeps the binary data out of a failure message.
        EXPECT_TRUE(any->pngData() == one->pngData()) << "at scale " << scale;
    }
}
