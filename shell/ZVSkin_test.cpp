// The default skin's pictures: every name the screens ask for is described
// and drawn (not a stand-in) at each scale, state partners differ, patterns
// tile, stretchable pictures keep their corners, and the palette keeps text
// readable where the screens put it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "platform/core/FileLocations.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Log.h"
#include "platform/core/Settings.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "shell/UIColor+ZVThemeManager.h"
#include "shell/ZVSkinPainter.h"
#include "shell/ZVThemeManager.h"
#include "shell/testing/Contrast.h"
#include "testing/FakePortal.h"

namespace {

namespace fs = std::filesystem;

core::Json skinDescription() {
    auto text = core::files::readFile(zvtest::sourcePath("shell/resources/skins/default/skin.json"));
    // An unreadable file and one that does not parse both give null, which images() turns into an
    // empty object, so the failure shows up as an assertion rather than a crash.
    if (!text) return nullptr;
    return core::json::parse(*text).value_or(nullptr);
}

const core::Json& images() {
    // Read and parsed once, on first use, and shared by the tests. The "images" part is copied
    // out, because `doc` is gone when the lambda returns.
    static const core::Json all = [] {
        core::Json doc = skinDescription();
        const core::Json* i = doc.is_object() ? core::json::find(doc, "images") : nullptr;
        return i ? *i : core::Json::object();
    }();
    return all;
}

// The description with its "like" chain folded in.
core::Json resolved(const std::string& name) {
    core::Json e = images().value(name, core::Json::object());
    // Eight rounds bound the walk, so an entry that refers to itself ends too. A base that does
    // not exist becomes an empty object, which ends the chain with the fields gathered so far.
    for (int i = 0; i < 8 && e.contains("like"); ++i) {
        core::Json base = images().value(e["like"].get<std::string>(), core::Json::object());
        // Dropped before the merge so that the base's own "like" survives and leads the next
        // round. The entry's fields are then written over the base's, so the nearest one wins: a
        // colour set here beats one inherited from two steps up.
        e.erase("like");
        for (auto it = e.begin(); it != e.end(); ++it) base[it.key()] = it.value();
        e = base;
    }
    return e;
}

// The string literal that ends just before `end` (at a quote) in `text`.
std::string literalBefore(const std::string& text, size_t endQuote) {
    // The search starts one character before the closing quote so that it finds the opening one.
    // An empty result means no quote was found, or an empty literal; themeLike() turns both away.
    size_t open = text.rfind('"', endQuote - 1);
    return open == std::string::npos ? std::string() : text.substr(open + 1, endQuote - open - 1);
}

std::string literalAfter(const std::string& text, size_t openQuote) {
    size_t close = text.find('"', openQuote + 1);
    return close == std::string::npos ? std::string() : text.substr(openQuote + 1, close - openQuote - 1);
}

// Sorts picture names from other literals: paths, markup, texts with spaces and formats fail. So
// do pieces of built names, such as the ".png" or "_2.png" that follows a number, through the rule
// on the first character. The empty test has to come first, as name[0] is read after it.
bool themeLike(const std::string& name) {
    return !name.empty() && name.find_first_of("/ <>%") == std::string::npos && name[0] != '_' && name[0] != '-' &&
           name[0] != '.';
}

// Every image name the non-test sources of the client's folders ask for: the
// ".png" literals, literals handed straight to a lookup, and names built from
// a number ("prefix" + std::to_string(n) + "suffix", or "%d" in a literal),
// the last as patterns to be matched against the description.
struct SourceNames {
    std::map<std::string, std::string> names;                          // name → first file
    // May hold the same pair more than once, when several places build the same names; the test
    // then checks it again with the same result.
    std::vector<std::pair<std::string, std::string>> patterns;         // prefix, suffix (a number between)
    std::map<std::pair<std::string, std::string>, std::string> where;  // pattern → file
};

// Works on plain text, without parsing C++, in three passes over each file: literals ending in
// .png, literals handed to a lookup call, and names joined around std::to_string. A name found
// twice keeps the first file, while a pattern keeps the last.
SourceNames scanSources() {
    SourceNames out;
    const std::set<std::string> skipped = {"platform", "testing", "bench", "fuzz",
                                           "docs",     "scripts", "cmake", "third_party"};
    fs::path root = zvtest::sourcePath("");
    for (const auto& top : fs::directory_iterator(root)) {
        std::string folder = top.path().filename().string();
        // Hidden folders and any folder whose name starts with "build" are left out, besides the
        // listed ones.
        if (!top.is_directory() || folder[0] == '.' || skipped.count(folder) || folder.rfind("build", 0) == 0) continue;
        for (const auto& entry : fs::recursive_directory_iterator(top.path())) {
            std::string file = entry.path().filename().string();
            bool source = file.size() > 4 && (file.ends_with(".cpp") || file.ends_with(".h"));
            if (!entry.is_regular_file() || !source || file.find("_test") != std::string::npos ||
                file.find("Test") != std::string::npos)
                continue;
            std::ifstream in(entry.path());
            std::stringstream buffer;
            buffer << in.rdbuf();
            std::string text = buffer.str();
            std::string rel = folder + "/" + fs::relative(entry.path(), top.path()).string();
            for (size_t at = text.find(".png\""); at != std::string::npos; at = text.find(".png\"", at + 1)) {
                // The match starts at the dot, so the closing quote is four characters on.
                std::string name = literalBefore(text, at + 4);
                if (name.find("%d") != std::string::npos) {
                    size_t d = name.find("%d");
                    // The two characters of "%d" are cut out: "level%d.png" gives the prefix
                    // "level" and the suffix ".png".
                    auto key = std::make_pair(name.substr(0, d), name.substr(d + 2));
                    out.patterns.push_back(key);
                    out.where[key] = rel;
                } else if (themeLike(name)) {
                    out.names.emplace(name, rel);
                }
            }
            for (const char* call : {"ZVimageNamed(\"", "image(\"", "themeImage(\"", "themed(\""}) {
                for (size_t at = text.find(call); at != std::string::npos; at = text.find(call, at + 1)) {
                    // Each call string ends with the opening quote, so its last character is where
                    // the literal starts.
                    size_t open = at + std::string(call).size() - 1;
                    std::string name = literalAfter(text, open);
                    // Only a whole literal: "prefix" + number is a built name, found below.
                    bool whole = text.compare(open + name.size() + 2, 1, ")") == 0;
                    // These literals may lack the extension, so the name goes through the
                    // manager's own conversion before it is compared with the description's keys.
                    if (whole && themeLike(name)) out.names.emplace(ZVThemeManager::imageFileName(name), rel);
                }
            }
            // Starts with the quote that closes the prefix, so a match position can be passed to
            // literalBefore() as it is. From "key" + std::to_string(n) + ".png" the pass takes the
            // prefix "key" and the suffix ".png".
            const std::string joint = "\" + std::to_string(";
            for (size_t at = text.find(joint); at != std::string::npos; at = text.find(joint, at + 1)) {
                std::string prefix = literalBefore(text, at);
                size_t close = text.find(") + \"", at + joint.size());
                // A closing part on a later line belongs to some other expression, so the two must
                // share a line.
                if (close == std::string::npos || text.find('\n', at) < close) continue;
                // The quote that opens the suffix is the fifth character of the joint, four after
                // the bracket.
                std::string suffix = literalAfter(text, close + 4);
                if (!suffix.ends_with(".png") || !themeLike(prefix)) continue;
                auto key = std::make_pair(prefix, suffix);
                out.patterns.push_back(key);
                out.where[key] = rel;
            }
        }
    }
    return out;
}

bool isNumberBetween(const std::string& name, const std::string& prefix, const std::string& suffix) {
    // The strict size test asks for at least one digit and keeps prefix and suffix from
    // overlapping. With "level" and ".png", "level10.png" passes with "10" between them, while
    // "level.png" and "level_a.png" do not.
    if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix))
        return false;
    std::string middle = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    return std::all_of(middle.begin(), middle.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The names the sources ask for and the description holds, the built ones included.
std::set<std::string> everyName(const SourceNames& found) {
    std::set<std::string> all;
    // Names built from a number come in through the description's keys, since the scan knows them
    // as patterns and not as full names. The set removes names that are both described and asked
    // for.
    for (auto it = images().begin(); it != images().end(); ++it) all.insert(it.key());
    for (const auto& [name, file] : found.names) all.insert(name);
    return all;
}

class DrawnSkin : public ::testing::Test {
protected:
    void SetUp() override {
        // The manager is a singleton and the settings are global, so both are reset before and
        // after each test to keep one test's skin, counts or scale out of the next.
        core::settings::reset();
        ZVThemeManager::resetForTests();
    }
    void TearDown() override {
        core::settings::reset();
        ZVThemeManager::resetForTests();
    }
    // Asks for the singleton at each use, so no test holds a reference across resetForTests().
    ZVThemeManager& themes() { return ZVThemeManager::sharedSingleton(); }
};

// The share of pixels that are neither fully clear nor of the most common alpha.
bool alphaVaries(const ui::Image& image) {
    // Counts the different alpha values and is true from two upwards; colours are not compared. An
    // icon or dot on a clear ground has at least clear and covered pixels, so a single value means
    // that nothing or everything was painted.
    std::map<uint8_t, int> counts;
    for (int y = 0; y < image.pixelHeight(); ++y)
        for (int x = 0; x < image.pixelWidth(); ++x) ++counts[image.pixel(x, y).a];
    return counts.size() > 1;
}

double meanDifference(const ui::Image& a, const ui::Image& b) {
    // Pictures of different sizes cannot be compared pixel by pixel and count as clearly
    // different, far above the limit of 3 used by the tests.
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight()) return 255;
    double sum = 0;
    for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth(); ++x) {
            ui::Pixel p = a.pixel(x, y), q = b.pixel(x, y);
            // Colours are weighted by alpha, so a difference hidden in clear pixels does not
            // count. Opaque white against clear scores 1020, the most a pixel can; if one pixel in
            // a hundred changes that way, the mean is 10.2.
            double pa = p.a / 255.0, qa = q.a / 255.0;
            sum += std::abs(p.r * pa - q.r * qa) + std::abs(p.g * pa - q.g * qa) + std::abs(p.b * pa - q.b * qa) +
                   std::abs(p.a - q.a);
        }
    return sum / (a.pixelWidth() * a.pixelHeight());
}

// The names a screen swaps `name` with: "x_2" ↔ "x_1" or "x", "x2" ↔ "x1" or "x",
// "x_focus"/"x_yes"/"x_selected"/"x_added" ↔ "x", "x1@2x" ↔ "x@2x".
std::vector<std::string> partnersOf(const std::string& name) {
    // Takes the last four characters to be ".png", as in the description's keys.
    std::string stem = name.substr(0, name.size() - 4), out;
    std::vector<std::string> candidates;
    auto add = [&](const std::string& s) { candidates.push_back(s + ".png"); };
    // Both spellings of the other state are tried: "home_2.png" proposes "home_1.png" and
    // "home.png". Proposals the description lacks are dropped at the end, so a name without a
    // partner gives an empty list.
    if (stem.ends_with("_2")) {
        add(stem.substr(0, stem.size() - 2) + "_1");
        add(stem.substr(0, stem.size() - 2));
    } else if (stem.ends_with("2")) {
        add(stem.substr(0, stem.size() - 1) + "1");
        add(stem.substr(0, stem.size() - 1));
    }
    for (std::string tail : {"_focus", "_yes", "_selected", "_added", "_2@2x"})
        if (stem.ends_with(tail)) add(stem.substr(0, stem.size() - tail.size()) + (tail == "_2@2x" ? "_1@2x" : ""));
    if (stem.ends_with("1@2x")) add(stem.substr(0, stem.size() - 5) + "@2x");
    std::vector<std::string> present;
    for (const std::string& c : candidates)
        if (images().contains(c)) present.push_back(c);
    return present;
}

TEST_F(DrawnSkin, EveryNameTheSourcesAskForIsDescribed) {
    ASSERT_FALSE(images().empty()) << "skin.json missing or unreadable";
    SourceNames found = scanSources();
    // A wrong source path would find no names and let the loop below pass without checking
    // anything, so a minimum is asked for first.
    ASSERT_GT(found.names.size(), 200u) << "the source scan found too little; is the source path right?";
    for (const auto& [name, file] : found.names)
        EXPECT_TRUE(images().contains(name)) << name << " (asked for in " << file << ") has no description";
    ASSERT_FALSE(found.patterns.empty());
    // A pattern cannot tell which numbers the code will ask for, so one described picture that
    // fits is enough here.
    for (const auto& key : found.patterns) {
        size_t matches = 0;
        for (auto it = images().begin(); it != images().end(); ++it)
            if (isNumberBetween(it.key(), key.first, key.second)) ++matches;
        EXPECT_GT(matches, 0u) << key.first << "<n>" << key.second << " (built in " << found.where[key]
                               << ") matches no description";
    }
}

TEST_F(DrawnSkin, EveryNameIsAPictureOfItsSizeAtEachScaleNotAStandIn) {
    std::set<std::string> names = everyName(scanSources());
    for (const std::string& name : names) {
        // The folded entry is needed for both size and kind, as either may be inherited through
        // "like".
        core::Json e = resolved(name);
        auto size = ZVSkinPainter::pointSize(e);
        ASSERT_TRUE(size) << name << " has no size";
        for (double scale : {1.0, 2.0, 3.0}) {
            ui::ImagePtr image = themes().imageNamed(name, scale);
            ASSERT_TRUE(image) << name << " @" << scale;
            // Repeats the rounding of the painter's canvas, including the minimum of one pixel.
            // The size in points is then checked against the rounded pixels: 10.3 points at scale
            // 2 give 21 pixels, so the picture reports 10.5.
            EXPECT_EQ(image->pixelWidth(), std::max(1L, std::lround(size->width * scale))) << name << " @" << scale;
            EXPECT_EQ(image->pixelHeight(), std::max(1L, std::lround(size->height * scale))) << name << " @" << scale;
            EXPECT_DOUBLE_EQ(image->width(), image->pixelWidth() / scale) << name;
            if (e.value("kind", "") == "icon" || e.value("kind", "") == "point") {
                EXPECT_TRUE(alphaVaries(*image)) << name << " @" << scale << " is one flat colour";
            }
            // The loops stop at the first pixel that is not fully clear, so a blank picture is the
            // one case that reads every pixel.
            bool visible = false;
            for (int y = 0; y < image->pixelHeight() && !visible; ++y)
                for (int x = 0; x < image->pixelWidth() && !visible; ++x) visible = image->pixel(x, y).a > 0;
            EXPECT_TRUE(visible) << name << " @" << scale << " draws nothing";
        }
    }
    EXPECT_EQ(themes().standInsDrawn(), 0u) << [&] {
        std::string list;
        for (const std::string& n : themes().standInNames()) list += " " + n;
        return "stand-ins:" + list;
    }();
}

TEST_F(DrawnSkin, StatePartnersVisiblyDiffer) {
    size_t pairs = 0;
    for (auto it = images().begin(); it != images().end(); ++it) {
        for (const std::string& partner : partnersOf(it.key())) {
            // Counted so that the test cannot pass by finding no partners, should the naming or
            // partnersOf() change.
            ++pairs;
            auto a = themes().imageNamed(it.key(), 2), b = themes().imageNamed(partner, 2);
            ASSERT_TRUE(a && b) << it.key() << " / " << partner;
            EXPECT_GT(meanDifference(*a, *b), 3.0) << it.key() << " looks like " << partner;
        }
    }
    EXPECT_GT(pairs, 80u);
}

TEST_F(DrawnSkin, TheSameDescriptionGivesTheSameBytes) {
    std::map<std::string, std::string> first;
    for (auto it = images().begin(); it != images().end(); ++it)
        first[it.key()] = themes().imageNamed(it.key(), 2)->pngData();
    // Without the reset, a picture kept from the first round could be compared with itself instead
    // of being drawn again.
    ZVThemeManager::resetForTests();
    for (auto it = images().begin(); it != images().end(); ++it) {
        auto again = themes().imageNamed(it.key(), 2);
        EXPECT_EQ(again->pngData(), first[it.key()]) << it.key();
    }
}

// The pictures laid as pattern colours: every column alike, so the tiled bar
// reads as one; those also laid on taller views keep their rows alike too.
TEST_F(DrawnSkin, PatternsTileWithoutSeams) {
    for (const char* name :
         {"play_bg_bottombar.png", "player_bar_bg.png", "vod_bg_iconfocus.png", "home_subtitle_bg_2.png"}) {
        for (double scale : {1.0, 2.0, 3.0}) {
            auto image = themes().imageNamed(name, scale);
            ASSERT_TRUE(image) << name;
            // Comparing each column with the first, and then the first column with its top pixel,
            // makes the whole picture one colour. ASSERT stops at the first difference rather than
            // reporting thousands of pixels.
            for (int y = 0; y < image->pixelHeight(); ++y)
                for (int x = 1; x < image->pixelWidth(); ++x)
                    ASSERT_EQ(image->pixel(x, y), image->pixel(0, y)) << name << " column " << x << " row " << y;
            for (int y = 1; y < image->pixelHeight(); ++y)
                ASSERT_EQ(image->pixel(0, y), image->pixel(0, 0))
                    << name << " row " << y << " (laid on views of other heights)";
        }
    }
}

// Pictures an image view stretches over a fixed frame have that frame's shape:
// one of another shape comes out squashed (the remote's gesture hint and voice
// pictures once did).
TEST_F(DrawnSkin, PicturesHaveTheShapeOfTheFramesThatStretchThem) {
    struct Frame {
        const char* name;
        double width, height;
        const char* where;
    } frames[] = {
        {"remote_touch_word.png", 248.5, 267.5, "remote gesture page, the hint around the arrows"},
        {"remote_gesture_arrow_normal.png", 189.5, 189.5, "remote gesture page, the arrows"},
        {"remote_voice_word.png", 320, 150, "remote voice page, the picture"},
        {"remote_voice_btn_1.png", 67, 67, "remote voice page, the talk button"},
        {"remote_voice_btn_2.png", 67, 67, "remote voice page, the talk button pressed"},
        {"game_button_direction.png", 176, 176, "remote game page, the direction pad"},
        {"game_button_start_1.png", 94, 46, "remote game page, START and SELECT before turning"},
    };
    for (const Frame& f : frames) {
        auto size = ZVSkinPainter::pointSize(resolved(f.name));
        ASSERT_TRUE(size) << f.name;
        // Compares proportions, not sizes, so a picture may be drawn larger or smaller than its
        // frame. For a 94 by 46 frame, a 100 by 46 picture gives 1.064 and fails the 3 percent
        // limit, while 96 by 46 gives 1.021 and passes.
        const double drawn = size->width / size->height, shown = f.width / f.height;
        EXPECT_NEAR(drawn / shown, 1.0, 0.03)
            << f.name << " is " << size->width << " x " << size->height << ", shown at " << f.width << " x " << f.height
            << " (" << f.where << ")";
    }
}

// Pictures laid under a button's own title or sign, or beside a label that
// names the button, draw no word or sign of their own: it would land on the
// title ("拍照" over a camera) or contradict the label (SELECT on a START key).
TEST_F(DrawnSkin, BackgroundsUnderTitlesDrawNoWordOrSign) {
    for (const char* name : {"ml_button_trash.png", "commen_button_play_wordless.png", "remote_touch_btn.png",
                             "game_button_start_1.png", "game_button_start_2.png", "btn_cancel.png"}) {
        // Looks at the folded entry, so that a glyph or text inherited through "like" is caught as
        // well as one written in the entry itself.
        core::Json e = resolved(name);
        ASSERT_TRUE(e.is_object()) << name;
        EXPECT_FALSE(e.contains("glyph")) << name;
        EXPECT_FALSE(e.contains("text")) << name;
    }
}

TEST_F(DrawnSkin, StretchedPicturesKeepTheirCorners) {
    size_t stretchable = 0;
    for (auto it = images().begin(); it != images().end(); ++it) {
        core::Json e = resolved(it.key());
        if (!e.contains("caps")) continue;
        ++stretchable;
        auto image = themes().imageNamed(it.key(), 2);
        ASSERT_TRUE(image->isResizable()) << it.key();
        ui::EdgeInsets caps = image->capInsets();
        // Across, at least some width must remain between the caps, since that is what gets
        // stretched. Down, the caps may take up the full height, which suits a picture stretched
        // sideways alone.
        EXPECT_LT(caps.left + caps.right, image->width()) << it.key() << ": the caps leave nothing to stretch";
        EXPECT_LE(caps.top + caps.bottom, image->height()) << it.key();
        // Drawn three times as large, the corner cells stay as they were.
        auto view = ui::create<ui::ImageView>(ui::Rect(0, 0, image->width() * 3, image->height() * 3));
        view->setImage(image);
        // Rendered at the same scale as the picture was drawn, so pixel (x, y) of one can be
        // compared with pixel (x, y) of the other.
        auto big = ui::Renderer::render(*view, 2);
        // Caps are in points and the pixels are at scale 2, so a cap of 8 points covers 16 pixels.
        // The cell checked is the top left one, which has the same position in both pictures.
        int cw = static_cast<int>(caps.left * 2), ch = static_cast<int>(caps.top * 2);
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x) {
                ui::Pixel want = image->pixel(x, y), got = big->pixel(x, y);
                // Compares alpha alone, which carries the shape of the corner; the margin of 2
                // allows for rounding in the renderer.
                EXPECT_LE(std::abs(want.a - got.a), 2) << it.key() << " corner at " << x << "," << y;
            }
    }
    EXPECT_GT(stretchable, 10u);
}

// Every picture of the skin on one sheet, for a person to look at: written
// to ZV_PNG_DIR when set (skin-sheet.png), else drawn and dropped.
TEST_F(DrawnSkin, OneSheetShowsEveryPicture) {
    const double cell = 80, cols = 8;
    size_t count = images().size();
    // `cols` is a double so that this division keeps its fraction: 9 pictures give 1.125 and so 2
    // rows, where whole numbers would lose the last row.
    double rows = std::ceil(count / cols);
    auto sheet = ui::create<ui::View>(ui::Rect(0, 0, cell * cols, cell * rows));
    sheet->setBackgroundColor(themes().colorNamed("bgcolor_1").value_or(ui::Color::black()));
    size_t i = 0;
    for (auto it = images().begin(); it != images().end(); ++it, ++i) {
        double x = (i % static_cast<size_t>(cols)) * cell, y = (i / static_cast<size_t>(cols)) * cell;
        auto image = themes().imageNamed(it.key(), 2);
        ASSERT_TRUE(image) << it.key();
        // Shrinks to fit but does not enlarge. A cell leaves 72 by 58 points for the picture, with
        // the label below it: 160 by 40 is scaled by 0.45 to 72 by 18, and then centred in that
        // area.
        double scale = std::min({1.0, (cell - 8) / image->width(), (cell - 22) / image->height()});
        double w = image->width() * scale, h = image->height() * scale;
        auto view = ui::create<ui::ImageView>(ui::Rect(x + (cell - w) / 2, y + 4 + (cell - 22 - h) / 2, w, h));
        view->setImage(image);
        sheet->addSubview(view);
        auto label = ui::create<ui::Label>(ui::Rect(x + 2, y + cell - 16, cell - 4, 14));
        label->setText(it.key().substr(0, it.key().size() - 4));
        label->setFont(ui::Font::systemFont(8));
        label->setTextColor(ui::Color::white(0.75));
        label->setTextAlignment(ui::TextAlignment::Center);
        sheet->addSubview(label);
    }
    auto picture = ui::Renderer::render(*sheet, 2);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixelWidth(), static_cast<int>(cell * cols * 2));
    // An empty variable counts as unset, so nothing is written to the root folder by accident.
    if (const char* dir = std::getenv("ZV_PNG_DIR"); dir && *dir) {
        EXPECT_TRUE(core::files::writeFileAtomic(std::string(dir) + "/skin-sheet.png", picture->pngData()));
    }
    EXPECT_EQ(themes().standInsDrawn(), 0u);
}

using zvshelltest::contrast;
using zvshelltest::meanOf;
using zvshelltest::over;
using zvshelltest::Rgb;

TEST_F(DrawnSkin, TextMeetsContrastWhereTheScreensPutIt) {
    struct Pair {
        const char* text;        // theme colour of the text
        const char* background;  // theme colour, or a picture (".png") laid on `base`
        const char* base;        // what shows through a translucent background
        const char* where;
    } pairs[] = {
        {"color_poptitle_txt", "bgcolor_8", "bgcolor_8", "dialog titles 登录, 修改密码, 收到视频分享邀请时"},
        {"color_popinput_txt", "bgcolor_8", "bgcolor_8", "dialog and login texts"},
        {"color_bg_txt_1", "bgcolor_8", "bgcolor_8", "login: 自动登录"},
        {"textcolor_10", "commen_bottombanner_bg.png", "bgcolor_1", "VOD tab section headers 广电视频 / 视频网站"},
        {"textcolor_13", "bgcolor_7", "bgcolor_7", "column list sort titles"},
        {"textcolor_7", "bgcolor_7", "bgcolor_7", "column list selected sort title"},
        {"textcolor_8", "bgcolor_7", "bgcolor_7", "column list selected category"},
        {"textcolor_7", "commen_Classification_bg.png", "bgcolor_7", "column list selected sort title on its pill"},
        {"textcolor_7", "commen_button_play_wordless.png", "bgcolor_1", "付款 and the guide's play button"},
        {"color_bg_txt_1", "pc_userpicbg.png", "color_bg_1", "account centre user name"},
        {"color_bg_txt_1", "bgcolor_1", "bgcolor_1", "account centre rows"},
        {"color_bg_txt_1", "bgcolor_3", "bgcolor_3", "account centre selected row"},
        {"textcolor_1", "home_subtitle_bg_1.png", "bgcolor_1", "home column titles"},
        {"color_title_txt_1", "commen_head_titlebg.png", "bgcolor_1", "title bar"},
        {"color_title_txt_2", "commen_head_titlebg.png", "bgcolor_1", "title bar, selected"},
        {"color_txt_6", "play_bg_bottombar.png", "#000000", "player times over the picture"},
        {"color_txt_2", "play_bg_bottombar.png", "#000000", "player title"},
        {"remote_textcolor_3", "remote_bgcolor_1", "remote_bgcolor_1", "remote captions"},
        {"remote_textcolor_4", "remote_bgcolor_1", "remote_bgcolor_1", "remote selected caption"},
        {"textcolor_4", "bgcolor_1", "bgcolor_1", "order list secondary texts"},
        {"textcolor_2", "bgcolor_10", "bgcolor_10", "purchase sheet titles"},
        {"textcolor_12", "bgcolor_10", "bgcolor_10", "purchase sheet cancel"},
        {"textcolor_10", "bgcolor_10", "bgcolor_10", "purchase sheet back and balance captions"},
        {"textcolor_6", "bgcolor_1", "bgcolor_1", "hint texts"},
    };
    auto colour = [&](const std::string& name) -> ui::Color {
        // A literal such as "#000000" is read as hex, other names go to the theme. An unknown name
        // is reported and replaced by black, so the remaining pairs are still checked.
        if (name[0] == '#') return *ui::Color::fromHex(name);
        auto c = themes().colorNamed(name);
        EXPECT_TRUE(c) << "no colour " << name;
        return c.value_or(ui::Color::black());
    };
    for (const Pair& p : pairs) {
        // Contrast is worked out between opaque colours, so the layers are flattened from the
        // bottom: the base over black, the background over the base, then the text over that
        // result.
        Rgb base = over(colour(p.base), {0, 0, 0});
        std::string bg = p.background;
        Rgb back = base;
        if (bg.ends_with(".png")) {
            auto image = themes().imageNamed(bg, 1);
            ASSERT_TRUE(image) << bg;
            // A picture counts by its mean colour over the base, so this judges the text against
            // the background as a whole and not pixel by pixel.
            back = meanOf(*image, base);
        } else {
            back = over(colour(bg), base);
        }
        Rgb text = over(colour(p.text), back);
        EXPECT_GE(contrast(text, back), 4.5) << p.text << " on " << p.background << " (" << p.where << ")";
    }
}

// The safety net: a listed name nobody has drawn (or whose description cannot
// be drawn) shows a labelled box, is logged once and counted.
class StandInSkin : public DrawnSkin {
protected:
    void SetUp() override {
        // Replaces the base fixture's SetUp() instead of calling it. The files are written first,
        // then the settings point at them, then the manager is reset, so that its next lookup
        // works from this folder.
        dir_ = core::files::makeTempDir("zv-standins");
        core::files::makeDirs(dir_ + "/skins/plain");
        core::files::writeFileAtomic(dir_ + "/ZVThemeList.plist",
                                     "<plist><array><dict><key>name</key><string>plain</string><key>folder</key>"
                                     "<string>skins/plain</string></dict></array></plist>");
        core::files::writeFileAtomic(dir_ + "/skins/plain/colors.plist",
                                     "<plist><dict><key>ink</key><string>FFFFFF</string></dict></plist>");
        core::Json doc = {{"version", 1},
                          {"palette", {{"accent", "#FDC43D"}}},
                          {"images",
                           {{"later.png", {{"kind", "standin"}, {"size", {20, 10}}}},
                            {"typo.png", {{"kind", "icon"}, {"size", {20, 20}}, {"glyph", "no_such_glyph"}}},
                            {"nocolour.png", {{"kind", "line"}, {"size", {4, 1}}, {"color", "nowhere"}}},
                            {"good.png", {{"kind", "icon"}, {"size", {20, 20}}, {"glyph", "home"}, {"color", "ink"}}},
                            {"partner.png", {{"like", "good"}, {"color", "accent"}}},
                            {"loop.png", {{"like", "loop"}}}}}};
        core::files::writeFileAtomic(dir_ + "/skins/plain/skin.json", doc.dump());
        core::settings::set("shell.resourcesDir", dir_);
        ZVThemeManager::resetForTests();
        core::log::setSink(
            std::function<void(std::string_view)>([this](std::string_view line) { log_.emplace_back(line); }));
    }
    void TearDown() override {
        // The sink captures this fixture, so it is removed first, before the fixture is destroyed
        // and before the clean-up below can log into it.
        core::log::resetSink();
        DrawnSkin::TearDown();
        core::files::removeFile(dir_);
    }
    std::string dir_;
    std::vector<std::string> log_;
};

TEST_F(StandInSkin, UndrawnNamesAreLabelledBoxesLoggedOnceAndCounted) {
    struct Case {
        const char* name;
        bool standIn;
        int pixelWidth;  // at scale 2; 0: nothing
    } cases[] = {
        {"later", true, 40},    {"typo", true, 40},   {"nocolour", true, 8}, {"good", false, 40},
        {"partner", false, 40}, {"absent", false, 0}, {"loop", false, 0},
    };
    for (const Case& c : cases) {
        // The counter runs on through the table, so each case is judged by how far it moves. Names
        // that are absent or loop give no picture and leave it alone; widths are twice the
        // described points, so "nocolour" at 4 points gives 8.
        size_t before = themes().standInsDrawn();
        auto image = themes().imageNamed(c.name, 2);
        if (c.pixelWidth == 0) {
            EXPECT_FALSE(image) << c.name;
        } else {
            ASSERT_TRUE(image) << c.name;
            EXPECT_EQ(image->pixelWidth(), c.pixelWidth) << c.name;
        }
        EXPECT_EQ(themes().standInsDrawn(), before + (c.standIn ? 1 : 0)) << c.name;
    }
    // Another scale draws again and counts again, but the log names each once.
    themes().imageNamed("later", 3);
    // Three from the table and one for "later" at scale 3. The list of names below still holds
    // three, in the order in which they were first drawn.
    EXPECT_EQ(themes().standInsDrawn(), 4u);
    EXPECT_EQ(themes().standInNames(), (std::vector<std::string>{"later.png", "typo.png", "nocolour.png"}));
    size_t laterLines = std::count_if(log_.begin(), log_.end(),
                                      [](const std::string& l) { return l.find("later.png") != std::string::npos; });
    EXPECT_EQ(laterLines, 1u);
    // The log has to carry the painter's reason, so that a mistyped glyph can be found by its
    // name.
    EXPECT_TRUE(std::any_of(log_.begin(), log_.end(),
                            [](const std::string& l) { return l.find("no_such_glyph") != std::string::npos; }));
    // The partner took the icon's glyph and changed its colour.
    EXPECT_GT(meanDifference(*themes().imageNamed("good", 2), *themes().imageNamed("partner", 2)), 3.0);
}

TEST_F(StandInSkin, LookupsWithoutAScaleUseTheDevicesScale) {
    struct Case {
        double setting;  // 0: unset
        const char* name;
        int pixelWidth;
    } cases[] = {
        {0, "good", 40}, {1, "good", 20}, {3, "good", 60}, {9, "good", 40}, {1, "good@3x.png", 60},
    };
    for (const Case& c : cases) {
        // Clears the scale left by the previous case, and with it the resources folder, which
        // therefore has to be set again.
        core::settings::reset();
        core::settings::set("shell.resourcesDir", dir_);
        // Unset gives 40 pixels for 20 points, a scale of 2, and so does 9, a value the lookup
        // does not accept as a scale. In the last case "@3x" in the name outweighs the setting of
        // 1 and gives 60.
        if (c.setting > 0) core::settings::set("display.scale", c.setting);
        ZVThemeManager::resetForTests();
        // Written before the first lookup after the reset, so that the lookup finds these two
        // entries rather than the ones from SetUp(). Both have the same size, so a different width
        // can come only from the scale.
        core::files::writeFileAtomic(
            dir_ + "/skins/plain/skin.json",
            core::Json{{"images",
                        {{"good.png", {{"kind", "point"}, {"size", {20, 20}}, {"color", "ink"}}},
                         {"good@3x.png", {{"kind", "point"}, {"size", {20, 20}}, {"color", "ink"}}}}}}
                .dump());
        auto image = themes().imageNamed(c.name);
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(image->pixelWidth(), c.pixelWidth) << c.name << " with display.scale " << c.setting;
    }
}

}  // namespace
