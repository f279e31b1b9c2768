/*
 * Checks how skins turn names into colours and pictures, how colour text is parsed, and how
 * property lists survive a round trip. The first tests run on the bundled skin; the fixture writes
 * a small two-skin bundle to a temporary folder and points the settings at it. Theme lookups go
 * through one shared manager, so a test that needs other settings has to change them before it
 * calls resetForTests, and must put both back afterwards or the next test would see its skins.
 */
#include "shell/ZVThemeManager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/core/FileLocations.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Settings.h"
#include "platform/ui/Theme.h"
#include "shell/UIColor+ZVThemeManager.h"
#include "shell/UIImage+ZVThemeManager.h"
#include "shell/ZVPlist.h"
#include "testing/FakePortal.h"

namespace {

// Channels are fractions, and a value such as 0.6 has no exact binary form, so a tiny difference
// is accepted where == could fail.
bool sameColor(const ui::Color& a, const ui::Color& b) {
    return std::abs(a.r - b.r) < 1e-9 && std::abs(a.g - b.g) < 1e-9 && std::abs(a.b - b.b) < 1e-9 &&
           std::abs(a.a - b.a) < 1e-9;
}

// The bundled default skin against the list of every name the screens use.
TEST(DefaultSkin, EveryThemeNameTheScreensUseResolves) {
    // Settings are cleared before the reset, which then reads the build's own bundle and not a
    // folder left set by an earlier test.
    core::settings::reset();
    ZVThemeManager::resetForTests();
    std::ifstream in(zvtest::sourcePath("shell/testdata/theme_names.txt"));
    ASSERT_TRUE(in) << "theme name list missing";
    std::string line;
    size_t colours = 0, images = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        // A line is a kind and a name split by white space: "colour c1" gives "colour" and "c1". A
        // name therefore cannot contain a space.
        std::istringstream fields(line);
        std::string kind, name;
        fields >> kind >> name;
        if (kind == "colour") {
            ++colours;
            // colorNamed is asked directly because the UIColor helper turns an unknown name into
            // white, which would hide a gap. EXPECT lets the loop go on, so one run reports all
            // missing names.
            EXPECT_TRUE(ZVThemeManager::sharedSingleton().colorNamed(name)) << "colour " << name;
        } else if (kind == "image") {
            ++images;
            ui::ImagePtr image = UIImage_ZVThemeManager::ZVimageNamed(name);
            EXPECT_TRUE(image && image->width() > 0 && image->height() > 0) << "image " << name;
        } else {
            // A mistyped kind fails here; skipping it would silently leave its name unchecked.
            ADD_FAILURE() << "unreadable line: " << line;
        }
    }
    // Without these floors a list that was emptied or cut short would pass, as the loop would have
    // little or nothing to check.
    EXPECT_GT(colours, 50u);
    EXPECT_GT(images, 250u);
}

TEST(DefaultSkin, DrawnPictureHasItsSizeAndVisiblePixels) {
    core::settings::reset();
    ZVThemeManager::resetForTests();
    ui::ImagePtr logo = UIImage_ZVThemeManager::ZVimageNamed("commen_logo.png");
    ASSERT_TRUE(logo);
    // Width and height are in points: at scale 2 the picture has 202 × 64 pixels, so row 32 in the
    // pixel check below is its middle row.
    EXPECT_EQ(logo->width(), 101);
    EXPECT_EQ(logo->height(), 32);
    EXPECT_EQ(logo->scale(), 2);  // the device's scale when nothing says otherwise
    EXPECT_EQ(logo->name(), "commen_logo.png");
    EXPECT_GT(logo->pixel(16, 32).a, 0);
    // The same object comes back, so screens do not redraw it each time.
    EXPECT_EQ(UIImage_ZVThemeManager::ZVimageNamed("commen_logo"), logo);

    ui::ImagePtr sharp = ZVThemeManager::placeholderImage("x", 20, 10, 2);
    EXPECT_EQ(sharp->pixelWidth(), 40);
    EXPECT_EQ(sharp->width(), 20);
}

TEST(ThemeNames, ImageFileNameAppendsPngUnlessAKnownEnding) {
    std::pair<const char*, const char*> cases[] = {
        {"a", "a.png"},         {"a.png", "a.png"},     {"a.PNG", "a.PNG"},       {"a.jpg", "a.jpg"},
        {"a.JPG", "a.JPG.png"}, {"a.gif", "a.gif.png"}, {"a@2x.png", "a@2x.png"}, {"a.png.bak", "a.png.bak.png"},
    };
    for (auto [name, file] : cases) EXPECT_EQ(ZVThemeManager::imageFileName(name), file) << name;
}

TEST(ThemeColours, HexStrings) {
    // Outer spaces and one prefix ("#", "0x" or "0X") are dropped, then exactly six hex digits
    // must remain. "##123456" loses one "#" and still has seven characters, so it is red.
    struct Case {
        const char* text;
        ui::Color expected;
    } cases[] = {
        {"FF0000", ui::Color::rgb255(255, 0, 0)},
        {"#00ff00", ui::Color::rgb255(0, 255, 0)},
        {"0X0000FF", ui::Color::rgb255(0, 0, 255)},
        {"0x123456", ui::Color::rgb255(0x12, 0x34, 0x56)},
        {" abcdef ", ui::Color::rgb255(0xAB, 0xCD, 0xEF)},
        // Malformed: red.
        {"12345", ui::Color::red()},
        {"1234567", ui::Color::red()},
        {"GGGGGG", ui::Color::red()},
        {"", ui::Color::red()},
        {"#", ui::Color::red()},
        {"0x", ui::Color::red()},
        {"##123456", ui::Color::red()},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(sameColor(UIColor_ZVThemeManager::colorWithHexString(c.text), c.expected)) << c.text;
}

TEST(ThemeColours, SkinValuesCarryAnOptionalAlpha) {
    // The text after "#" is the alpha, held to 0…1: 2 becomes 1 and -1 becomes 0, and with nothing
    // after the "#" the colour stays opaque. The two halves are judged apart, so "zz#0.5" is the
    // red of a malformed colour at half alpha.
    struct Case {
        const char* value;
        ui::Color expected;
    } cases[] = {
        {"000000#0.6", ui::Color::rgb255(0, 0, 0, 0.6)},   {"FFFFFF#", ui::Color::rgb255(255, 255, 255)},
        {"FFFFFF#2", ui::Color::rgb255(255, 255, 255, 1)}, {"FFFFFF#-1", ui::Color::rgb255(255, 255, 255, 0)},
        {"102030", ui::Color::rgb255(0x10, 0x20, 0x30)},   {"zz#0.5", ui::Color::red().withAlpha(0.5)},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(sameColor(UIColor_ZVThemeManager::colorWithSkinValue(c.value), c.expected)) << c.value;
}

// Two small skins in a bundle of the test's own.
class SkinFixture : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = core::files::makeTempDir("zv-skins");
        // The third entry points outside the bundle, so it must be left out of the skins.
        core::Json list = core::Json::array({{{"name", "plain"}, {"folder", "skins/plain"}},
                                             {{"name", "night"}, {"folder", "skins/night"}},
                                             {{"name", "escape"}, {"folder", "../outside"}}});
        // If this fails, gtest skips the test body but still runs TearDown, with token_ at 0.
        ASSERT_TRUE(ZVPlist::writeFile(dir_ + "/ZVThemeList.plist", list));
        core::files::makeDirs(dir_ + "/skins/plain");
        core::files::makeDirs(dir_ + "/skins/night");
        ZVPlist::writeFile(dir_ + "/skins/plain/colors.plist", {{"c1", "112233"}, {"c2", "445566#0.5"}});
        // "x.png" is described as 99 wide although a real file 4 wide is written below, so the
        // width of the result tells which one was used.
        core::files::writeFileAtomic(dir_ + "/skins/plain/skin.json",
                                     R"({"images": {"drawn.png": {"kind": "standin", "size": [20, 10]},
                                                   "x.png": {"kind": "standin", "size": [99, 99]}}})");
        ZVPlist::writeFile(dir_ + "/skins/night/colors.plist", {{"c1", "000000"}});
        core::files::writeFileAtomic(dir_ + "/skins/night/skin.json",
                                     R"({"images": {"nightonly.png": {"kind": "standin", "size": [5, 5]}}})");
        // The two files differ in width, 4 and 6 pixels, so a test can tell which skin answered.
        core::files::writeFileAtomic(dir_ + "/skins/plain/x.png", ui::Image::solid(4, 4, {255, 0, 0, 255})->pngData());
        core::files::writeFileAtomic(dir_ + "/skins/night/x.png", ui::Image::solid(6, 6, {0, 0, 255, 255})->pngData());
        // Bait: it would be found only if ".png" were wrongly added to "photo.jpg".
        core::files::writeFileAtomic(dir_ + "/skins/plain/photo.jpg.png",
                                     ui::Image::solid(3, 3, {0, 255, 0, 255})->pngData());
        // Both settings come before the reset that reads the list. Scale 1 makes a drawn picture
        // of 20 points 20 pixels wide; at the usual 2 it would be 40.
        core::settings::set("shell.resourcesDir", dir_);
        core::settings::set("display.scale", 1);
        ZVThemeManager::resetForTests();
        token_ = core::NotificationCenter::defaultCenter().addObserver(
            this, kNotiThemeChange, [this](const core::Notification&) { ++changes_; });
    }
    // The observer captures this fixture, so it goes first. The settings are reset before the
    // manager, which then reloads the bundled skins, and the folder is deleted once nothing is set
    // to read from it.
    void TearDown() override {
        core::NotificationCenter::defaultCenter().removeObserver(token_);
        ui::theme::reset();
        core::settings::reset();
        ZVThemeManager::resetForTests();
        core::files::removeFile(dir_);
    }
    ZVThemeManager& themes() { return ZVThemeManager::sharedSingleton(); }

    std::string dir_;
    core::NotificationCenter::Token token_ = 0;
    // Theme change posts received since SetUp.
    int changes_ = 0;
};

TEST_F(SkinFixture, ListedSkinsInsideTheBundleOnlyAndTheFirstIsCurrent) {
    auto skins = themes().skins();
    ASSERT_EQ(skins.size(), 2u);
    EXPECT_EQ(skins[0].name, "plain");
    EXPECT_EQ(skins[1].name, "night");
    EXPECT_EQ(themes().currentSkinName(), "plain");
    // A skin dropped from the list is as unknown as one never listed, and a refused change posts
    // nothing.
    EXPECT_FALSE(themes().changeSkin("escape"));
    EXPECT_FALSE(themes().changeSkin("missing"));
    EXPECT_EQ(changes_, 0);
}

TEST_F(SkinFixture, ChangingSkinPostsOnceAndSwitchesColoursAndImages) {
    EXPECT_TRUE(sameColor(UIColor_ZVThemeManager::colorwithZVDefine("c1"), ui::Color::rgb255(0x11, 0x22, 0x33)));
    EXPECT_TRUE(sameColor(UIColor_ZVThemeManager::colorwithZVDefine("c2"), ui::Color::rgb255(0x44, 0x55, 0x66, 0.5)));
    EXPECT_EQ(UIImage_ZVThemeManager::ZVimageNamed("x")->pixelWidth(), 4);

    // Stays -1 if no post arrives. The post runs on the calling thread, so the value is set by the
    // time changeSkin returns; the probe is removed right after, as it refers to this local.
    int seenAtPost = -1;
    auto probe = core::NotificationCenter::defaultCenter().addObserver(
        nullptr, kNotiThemeChange,
        [&](const core::Notification&) { seenAtPost = UIImage_ZVThemeManager::ZVimageNamed("x")->pixelWidth(); });
    ASSERT_TRUE(themes().changeSkin("night"));
    core::NotificationCenter::defaultCenter().removeObserver(probe);
    EXPECT_EQ(changes_, 1);
    EXPECT_EQ(seenAtPost, 6);  // observers already read the new skin

    EXPECT_EQ(themes().currentSkinName(), "night");
    // True means that the skin is known, not that anything changed.
    EXPECT_TRUE(themes().changeSkin("night"));
    EXPECT_EQ(changes_, 1);  // picking the skin in use changes nothing
    EXPECT_TRUE(sameColor(UIColor_ZVThemeManager::colorwithZVDefine("c1"), ui::Color::rgb255(0, 0, 0)));
    // Colours do not fall back: a skin without the name gives white.
    EXPECT_TRUE(sameColor(UIColor_ZVThemeManager::colorwithZVDefine("c2"), ui::Color::whiteColor()));
    EXPECT_TRUE(sameColor(UIColor_ZVThemeManager::colorwithZVDefine("nope"), ui::Color::whiteColor()));
}

TEST_F(SkinFixture, ImagesFallBackToTheDefaultSkin) {
    // The widths below hold only with "night" current, so a failed switch ends the test.
    ASSERT_TRUE(themes().changeSkin("night"));
    struct Case {
        const char* name;
        int pixelWidth;  // 0: nothing
    } cases[] = {
        {"x", 6},  // the night skin's own file
        {"x.png", 6},
        {"drawn", 20},     // drawn by the default skin
        {"photo.jpg", 0},  // ".jpg" is kept, so "photo.jpg.png" is not looked up
        {"photo.JPG", 0},
        {"nightonly", 0},  // a non-default skin's list draws nothing
        {"missing", 0},
        {"", 0},
        {"../plain/x.png", 0},  // a name never leaves its skin
        {"../../ZVThemeList.plist", 0},
    };
    for (const Case& c : cases) {
        ui::ImagePtr image = UIImage_ZVThemeManager::ZVimageNamed(c.name);
        // Width 0 in the table stands for a null image, not for an empty picture.
        if (c.pixelWidth == 0) EXPECT_FALSE(image) << c.name;
        else EXPECT_TRUE(image && image->pixelWidth() == c.pixelWidth) << c.name;
    }
    ASSERT_TRUE(themes().changeSkin("plain"));
    EXPECT_EQ(UIImage_ZVThemeManager::ZVimageNamed("x")->pixelWidth(), 4);  // a real file beats a stand-in
}

TEST_F(SkinFixture, InstalledAsTheViewLayersTheme) {
    ZVThemeManager::installUiThemeProvider();
    EXPECT_TRUE(sameColor(ui::theme::color("c1"), ui::Color::rgb255(0x11, 0x22, 0x33)));
    // Stops the test on a null image, which the next line would dereference.
    ASSERT_TRUE(ui::theme::image("drawn.png"));
    EXPECT_EQ(ui::theme::image("drawn.png")->pixelWidth(), 20);
    // The provider is not installed again: it looks up the current skin at each call, so "c1"
    // turns from 112233 to black.
    themes().changeSkin("night");
    EXPECT_TRUE(sameColor(ui::theme::color("c1"), ui::Color::rgb255(0, 0, 0)));
}

TEST(Plist, ReadsWhatItWritesInOrder) {
    // "z" comes before "a" so that sorted keys would show, "<&>" has to be escaped in XML, and the
    // other values cover non-ASCII text, whole, fractional and negative numbers, booleans and
    // nesting.
    core::Json value = {{"z", "最后"}, {"a", core::Json::array({1, 2.5, true, false, "<&>"})}, {"m", {{"k", -7}}}};
    auto back = ZVPlist::parse(ZVPlist::serialize(value));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, value);
    EXPECT_EQ(back->begin().key(), "z");
}

TEST(Plist, MalformedDocumentsGiveNothing) {
    const char* cases[] = {
        "",
        "not xml",
        "<plist><dict><key>a</key></dict></plist>",        // key without value
        "<plist><dict><string>a</string></dict></plist>",  // value without key
        "<plist><array><unknown/></array></plist>",
        "<root><string>a</string></root>",
        "<plist></plist>",
        // A real past the range of a double could not be written back.
        "<plist><dict><key>r</key><real>888888888888888e999</real></dict></plist>",
        "<plist><array><real>-1e400</real></array></plist>",
    };
    // The result is an empty optional, never a partly read value. The two reals at the end are
    // well formed but too large: a double ends near 1.8e308.
    for (const char* c : cases) EXPECT_FALSE(ZVPlist::parse(c)) << c;
}

}  // namespace
