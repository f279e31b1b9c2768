/*
 * Checks how colours and images are found by name, how a missing text falls back to its key, and
 * how drawn pixels survive being tiled. The theme and the localisation table are shared state, so
 * the fixture resets the theme around its tests and the text test empties its table at the end.
 * Image lookups read real files from a temporary folder, as the file names and sizes decide the
 * result.
 */
#include <gmock/gmock.h>

#include "platform/core/FileLocations.h"
#include "platform/core/Localization.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Theme.h"

using namespace ui;

namespace {
// Answers one colour and one image, which leaves other names to show the fallback.
struct Dark : ThemeProvider {
    std::optional<Color> colorNamed(const std::string& n) override {
        if (n == "bgcolor_8") return Color::black();
        return std::nullopt;
    }
    std::shared_ptr<Image> imageNamed(const std::string& n) override {
        return n == "logo" ? Image::solid(1, 1, {1, 2, 3, 255}) : nullptr;
    }
};

class ThemeTest : public ::testing::Test {
protected:
    // Reset before as well as after, so that nothing an earlier test installed can answer here.
    void SetUp() override { theme::reset(); }
    void TearDown() override { theme::reset(); }
};
}  // namespace

TEST_F(ThemeTest, ProviderFirstThenTheDefaultTable) {
    theme::setDefaultColor("bgcolor_8", Color::whiteColor());
    theme::setDefaultColor("color_poptitle_txt", Color::red());
    EXPECT_EQ(theme::color("bgcolor_8"), Color::whiteColor());
    EXPECT_TRUE(theme::color("unknown").isClear());
    theme::setProvider(std::make_shared<Dark>());
    EXPECT_EQ(theme::color("bgcolor_8"), Color::black());
    EXPECT_EQ(theme::color("color_poptitle_txt"), Color::red()) << "the table still answers what the provider does not";
    ASSERT_NE(theme::image("logo"), nullptr);
    // With the provider gone, "logo" is in neither the table nor a folder.
    theme::setProvider(nullptr);
    EXPECT_EQ(theme::image("logo"), nullptr);
}

TEST_F(ThemeTest, ImagesFromFoldersPreferTheSharperFile) {
    auto dir = core::files::makeTempDir("ui-theme");
    ASSERT_TRUE(
        core::files::writeFileAtomic(dir + "/commen_button_back.png", Image::solid(53, 41, {9, 9, 9, 255})->pngData()));
    // 106×82 pixels at scale 2 give the same 53×41 points as the plain file, so the scale tells
    // which one was taken.
    ASSERT_TRUE(core::files::writeFileAtomic(dir + "/commen_button_back@2x.png",
                                             Image::solid(106, 82, {9, 9, 9, 255})->pngData()));
    ASSERT_TRUE(core::files::writeFileAtomic(dir + "/notes.txt", "not an image"));
    theme::addImageFolder(dir);
    for (const char* name : {"commen_button_back.png", "commen_button_back"}) {
        auto img = theme::image(name);
        ASSERT_NE(img, nullptr) << name;
        EXPECT_EQ(img->scale(), 2);
        EXPECT_EQ(img->size(), (Size{53, 41}));
        // The image carries the name that was asked for, not that of the file it came from.
        EXPECT_EQ(img->name(), name);
    }
    EXPECT_EQ(theme::image("notes.txt"), nullptr);
    EXPECT_EQ(theme::image("../ui-theme/commen_button_back.png"), nullptr) << "names never climb out of the folder";
    EXPECT_EQ(theme::image(""), nullptr);
}

TEST_F(ThemeTest, LocalisedTextsFallBackToTheKey) {
    core::setLocalizationTable({{"亮度", "Brightness"}});
    EXPECT_EQ(localized("亮度"), "Brightness");
    EXPECT_EQ(localized("松开手指，取消进退"), "松开手指，取消进退");
    core::setLocalizationTable({});
}

TEST(ImageContextTest, DrawsTilesThatReadBackPixelByPixel) {
    // A 4×2-point tile at scale 2: white for the first 3.5 points, black after.
    ImageContext ctx({4, 2}, false, 2);
    // 3.5 points at scale 2 are 7 pixels: columns 0 to 6 are white and column 7 is black.
    ctx.fillRect(Rect(0, 0, 3.5, 2), Color::whiteColor());
    ctx.fillRect(Rect(3.5, 0, 0.5, 2), Color::black());
    auto tile = ctx.image();
    EXPECT_EQ(tile->pixelWidth(), 8);
    EXPECT_EQ(tile->size(), (Size{4, 2}));
    EXPECT_EQ(tile->pixel(6, 1), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(tile->pixel(7, 1), (Pixel{0, 0, 0, 255}));
    // Used as a pattern the tile repeats across a view.
    auto bar = create<View>(Rect(0, 0, 16, 2));
    bar->setBackgroundColor(Color::patternImage(tile));
    auto shot = Renderer::render(*bar, 2);
    // The tile is 8 pixels wide, so its second copy starts at column 8.
    EXPECT_EQ(shot->pixel(6 + 8, 1), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(shot->pixel(7 + 8, 1), (Pixel{0, 0, 0, 255}));
}
