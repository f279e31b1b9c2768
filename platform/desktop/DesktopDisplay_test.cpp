#include "platform/desktop/DesktopDisplay.h"

#include <SDL.h>
#include <stdlib.h>

#include <gmock/gmock.h>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "platform/core/FileLocations.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DesktopVideo.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/testing/TestSupport.h"

using namespace ui;
using ::testing::ElementsAre;
using ui::testing::CallLog;
using ui::testing::UiTest;

namespace {

class DisplayTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // No display needed: SDL draws into memory.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        // The software renderer: the same pixels on every machine, no GL driver.
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        DesktopDisplayOptions o;
        o.scale = 1;
        o.refreshRate = 60;
        std::string dir = ::testing::TempDir() + "zv-display-XXXXXX";
        ASSERT_TRUE(mkdtemp(dir.data())) << dir;
        shots = dir;
        o.screenshotDir = shots;
        std::string error;
        display = DesktopDisplay::open(o, &error);
        if (!display) {
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
            display = DesktopDisplay::open(o, &error);
        }
        ASSERT_TRUE(display) << error;
        window->setBackgroundColor(Color::whiteColor());
        settle();
    }
    void TearDown() override {
        display.reset();
        if (!shots.empty()) std::filesystem::remove_all(shots);
        UiTest::TearDown();
    }

    void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    void mouse(uint32_t type, Point p, bool held) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.windowID = display->windowId();
            e.motion.x = static_cast<int>(p.x);
            e.motion.y = static_cast<int>(p.y);
            e.motion.state = held ? SDL_BUTTON_LMASK : 0;
        } else {
            e.button.windowID = display->windowId();
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = static_cast<int>(p.x);
            e.button.y = static_cast<int>(p.y);
        }
        push(e);
        settle();
    }
    void press(Point p) { mouse(SDL_MOUSEBUTTONDOWN, p, true); }
    void moveTo(Point p, bool held = true) { mouse(SDL_MOUSEMOTION, p, held); }
    void release(Point p) { mouse(SDL_MOUSEBUTTONUP, p, false); }
    void key(SDL_Keycode k) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = display->windowId();
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = k;
        push(e);
        settle();
    }
    void text(const std::string& s) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = display->windowId();
        std::snprintf(e.text.text, sizeof e.text.text, "%s", s.c_str());
        push(e);
        settle();
    }
    void wheel(int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = display->windowId();
        e.wheel.y = y;
        e.wheel.preciseY = static_cast<float>(y);
        e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        push(e);
        settle();
    }
    void settle() { core::RunLoop::main().runUntilIdle(); }
    // One display refresh of (virtual) time, so a pending frame is drawn.
    void nextFrame() { driver.advance(1.0 / 60); }

    std::unique_ptr<DesktopDisplay> display;
    std::string shots;
};

TEST_F(DisplayTest, ClickOnButtonFiresItsActionOnce) {
    auto button = create<Button>(Rect(100, 200, 120, 44));
    int hits = 0;
    button->addTarget(
        this, [&](Control&) { ++hits; }, TouchUpInside);
    window->addSubview(button);
    press({150, 220});
    moveTo({152, 221});
    release({152, 221});
    EXPECT_EQ(hits, 1);
    // A press that leaves the window is cancelled: no action.
    press({150, 220});
    SDL_Event leave{};
    leave.type = SDL_WINDOWEVENT;
    leave.window.windowID = display->windowId();
    leave.window.event = SDL_WINDOWEVENT_LEAVE;
    push(leave);
    settle();
    release({150, 220});
    EXPECT_EQ(hits, 1);
}

struct Rows : TableViewDataSource {
    int numberOfRows(TableView&, int) override { return 200; }
    TableViewCellPtr cellForRow(TableView& t, IndexPath ip) override {
        auto cell = t.dequeueReusableCell("row");
        if (!cell) cell = create<TableViewCell>(TableViewCell::Style::Default, "row");
        cell->textLabel()->setText("频道 " + std::to_string(ip.row));
        return cell;
    }
};

class DisplayTableTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        table = create<TableView>(Rect(0, 0, 320, 500));
        rows = std::make_shared<Rows>();
        table->setDataSource(rows);
        window->addSubview(table);
        table->reloadData();
        settle();
    }
    std::shared_ptr<TableView> table;
    std::shared_ptr<Rows> rows;
};

TEST_F(DisplayTableTest, DragScrollsByTheDraggedDistanceAndAFastReleaseFlings) {
    press({160, 400});
    for (int i = 1; i <= 10; ++i) {
        driver.advance(0.05);
        moveTo({160, 400 - 15.0 * i});
    }
    driver.advance(0.2);  // resting before lifting: no fling
    release({160, 250});
    driver.advance(1);
    EXPECT_NEAR(table->contentOffset().y, 150, 0.5);

    // A throw: the button comes up while the pointer still moves fast.
    press({160, 400});
    for (int i = 1; i <= 5; ++i) {
        driver.advance(0.02);
        moveTo({160, 400 - 30.0 * i});
    }
    release({160, 250});
    double atRelease = table->contentOffset().y;
    EXPECT_NEAR(atRelease, 300, 0.5);
    driver.advance(2);
    EXPECT_GT(table->contentOffset().y, atRelease + 50);
}

TEST_F(DisplayTableTest, WheelScrollsTheViewUnderThePointerWithinItsContent) {
    moveTo({160, 300}, false);
    wheel(-3);  // towards the user: the content moves up
    EXPECT_DOUBLE_EQ(table->contentOffset().y, 120);
    wheel(1);
    EXPECT_DOUBLE_EQ(table->contentOffset().y, 80);
    wheel(10);  // no further than the top
    EXPECT_DOUBLE_EQ(table->contentOffset().y, table->minimumOffset().y);
}

struct FieldLog : TextFieldDelegate {
    CallLog log;
    bool shouldChangeCharacters(TextField&, TextRange, const std::string& s) override {
        log("change " + s);
        return true;
    }
    bool textFieldShouldReturn(TextField&) override {
        log("return");
        return true;
    }
};

TEST_F(DisplayTest, KeyboardTypesIntoTheFirstResponderAndTabMovesOn) {
    auto first = create<TextField>(Rect(20, 100, 280, 30));
    auto second = create<TextField>(Rect(20, 150, 280, 30));
    auto del = std::make_shared<FieldLog>();
    first->delegate = del;
    window->addSubview(first);
    window->addSubview(second);
    int shows = 0;
    auto token = core::NotificationCenter::defaultCenter().addObserver(this, kKeyboardWillShowNotification,
                                                                       [&](const core::Notification&) { ++shows; });
    press({100, 115});
    release({100, 115});
    ASSERT_TRUE(first->isFirstResponder());
    EXPECT_EQ(shows, 1);  // screens that lift their fields still hear the keyboard
    text("直播");         // an input method commits a whole word
    text("a");
    text("b");
    text("c");
    key(SDLK_BACKSPACE);
    key(SDLK_RETURN);
    EXPECT_EQ(first->text(), "直播ab");
    EXPECT_THAT(del->log.calls, ElementsAre("change 直播", "change a", "change b", "change c", "change ", "return"));
    key(SDLK_TAB);
    EXPECT_TRUE(second->isFirstResponder());
    text("x");
    EXPECT_EQ(second->text(), "x");
    key(SDLK_TAB);  // round to the first again
    EXPECT_TRUE(first->isFirstResponder());
    core::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(DisplayTest, EscapeGoesBackOnTheShownNavigationController) {
    auto a = create<ViewController>();
    auto b = create<ViewController>();
    auto nav = create<NavigationController>(a);
    window->setRootViewController(nav);
    nav->pushViewController(b, false);
    settle();
    key(SDLK_ESCAPE);
    driver.advance(kTransitionDuration);
    EXPECT_EQ(nav->topViewController(), a);
    key(SDLK_ESCAPE);  // nothing to go back from
    driver.advance(kTransitionDuration);
    EXPECT_EQ(nav->topViewController(), a);
}

struct Turning : ViewController {
    CallLog* log = nullptr;
    unsigned mask = MaskAllButUpsideDown;
    unsigned supportedInterfaceOrientations() const override { return mask; }
    void willRotateToInterfaceOrientation(Orientation o, double) override {
        (*log)(isLandscape(o) ? "will landscape" : "will portrait");
    }
};

TEST_F(DisplayTest, RotationKeyRunsTheScreensRotationAndTurnsTheWindow) {
    CallLog log;
    auto vc = create<Turning>();
    vc->log = &log;
    window->setRootViewController(vc);
    settle();
    nextFrame();
    key(SDLK_F2);
    nextFrame();
    EXPECT_EQ(Application::shared().statusBarOrientation(), Orientation::LandscapeLeft);
    EXPECT_EQ(display->pixelSize(), (Size{568, 320}));
    // Upside down is refused by the screen, so the next key goes on to the other landscape.
    key(SDLK_F2);
    EXPECT_EQ(Application::shared().statusBarOrientation(), Orientation::LandscapeRight);
    key(SDLK_F2);
    nextFrame();
    EXPECT_EQ(Application::shared().statusBarOrientation(), Orientation::Portrait);
    EXPECT_EQ(display->pixelSize(), (Size{320, 568}));
    EXPECT_THAT(log.calls, ElementsAre("will landscape", "will landscape", "will portrait"));
}

void buildScreen(Window& w) {
    auto bar = create<View>(Rect(0, 0, 320, 64));
    bar->setBackgroundColor(Color::rgba(0.1, 0.3, 0.8));
    w.addSubview(bar);
    auto title = create<Label>(Rect(20, 20, 280, 30));
    title->setText("直播 频道");
    title->setTextColor(Color::whiteColor());
    w.addSubview(title);
    auto card = create<View>(Rect(30, 120, 260, 160));
    card->setBackgroundColor(Color::rgba(1, 0.5, 0, 0.6));
    card->setCornerRadius(12);
    w.addSubview(card);
}

TEST_F(DisplayTest, WindowShowsTheRenderersPixelsExactly) {
    buildScreen(*window);
    auto shown = display->capture();
    auto drawn = Renderer::renderScreen(1);
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->pixelWidth(), drawn->pixelWidth());
    ASSERT_EQ(shown->pixelHeight(), drawn->pixelHeight());
    int differing = 0;
    for (int y = 0; y < drawn->pixelHeight(); ++y)
        for (int x = 0; x < drawn->pixelWidth(); ++x)
            if (!(shown->pixel(x, y) == drawn->pixel(x, y))) ++differing;
    EXPECT_EQ(differing, 0);
    // The screenshot key writes the same picture.
    key(SDLK_F12);
    driver.advance(0.1);  // written once the window has settled
    ASSERT_FALSE(display->lastScreenshot().empty());
    auto png = core::files::readFile(display->lastScreenshot());
    ASSERT_TRUE(png);
    auto read = Image::fromData(*png);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->pixel(160, 30), drawn->pixel(160, 30));
    EXPECT_EQ(read->pixel(100, 200), drawn->pixel(100, 200));
}

TEST_F(DisplayTest, DrawsOnlyOnChangeAndUploadsOnlyTheChangedRectangle) {
    buildScreen(*window);
    auto spot = create<View>(Rect(40, 300, 50, 20));
    spot->setBackgroundColor(Color::black());
    window->addSubview(spot);
    nextFrame();
    nextFrame();
    uint64_t before = display->framesPresented();
    EXPECT_GE(before, 1u);
    driver.advance(5);  // nothing changes: no frame at all
    EXPECT_EQ(display->framesPresented(), before);

    spot->setBackgroundColor(Color::rgba(0, 1, 0));
    spot->setBackgroundColor(Color::rgba(1, 0, 0));  // two changes, one frame
    nextFrame();
    EXPECT_EQ(display->framesPresented(), before + 1);
    EXPECT_EQ(display->lastDamage(), Rect(40, 300, 50, 20));

    // A change that draws the same pixels is no frame either.
    spot->setBackgroundColor(Color::rgba(1, 0, 0));
    nextFrame();
    EXPECT_EQ(display->framesPresented(), before + 1);
}

// Stands in for the player engine's surface view: each picture is one flat
// grey whose level carries the picture's number.
class CountingVideo : public View, public VideoFrameSource {
public:
    using View::View;
    CountingVideo(Rect frame, int width, int height)
        : View(frame),
          kW(width),
          kH(height),
          y_(static_cast<size_t>(width) * height, 16),
          uv_(static_cast<size_t>(width) * height / 4, 128) {}
    void showPicture(int n) {
        std::fill(y_.begin(), y_.end(), static_cast<uint8_t>(40 + 20 * n));
        ++serial_;
        notePictureChange();
    }
    // Dark on the left half, light on the right.
    void showHalves() {
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) y_[static_cast<size_t>(y) * kW + x] = x < kW / 2 ? 30 : 220;
        ++serial_;
        notePictureChange();
    }
    bool currentVideoFrame(VideoFrameRef& out) override {
        if (serial_ == 0) return false;
        out.width = kW;
        out.height = kH;
        out.planes[0] = y_.data();
        out.planes[1] = out.planes[2] = uv_.data();
        out.pitches[0] = kW;
        out.pitches[1] = out.pitches[2] = kW / 2;
        out.serial = serial_;
        return true;
    }

private:
    int kW = 64, kH = 36;
    std::vector<uint8_t> y_ = std::vector<uint8_t>(static_cast<size_t>(kW) * kH, 16);
    std::vector<uint8_t> uv_ = std::vector<uint8_t>(static_cast<size_t>(kW) * kH / 4, 128);
    uint64_t serial_ = 0;
};

TEST_F(DisplayTest, VideoPicturesShowInOrderUnderThePlayBar) {
    auto video = create<CountingVideo>(Rect(0, 100, 320, 180));
    video->setBackgroundColor(Color::black());
    window->addSubview(video);
    auto playBar = create<View>(Rect(0, 240, 320, 40));
    playBar->setBackgroundColor(Color::rgba(1, 0, 0));
    window->addSubview(playBar);
    std::vector<int> levels;
    for (int n = 1; n <= 5; ++n) {
        video->showPicture(n);
        nextFrame();
        auto shown = display->capture();
        ASSERT_TRUE(shown);
        levels.push_back(shown->pixel(160, 150).g);
        EXPECT_EQ(shown->pixel(160, 260), (Pixel{255, 0, 0, 255})) << "picture " << n;
    }
    for (size_t i = 1; i < levels.size(); ++i) EXPECT_GT(levels[i], levels[i - 1] + 10) << i;
    // Headless (no display) the renderer draws the view as any other.
    display.reset();
    auto drawn = Renderer::renderScreen(1);
    EXPECT_EQ(drawn->pixel(160, 150), (Pixel{0, 0, 0, 255}));
}

// What the window itself shows at a point: the software renderer draws into
// the window's surface, which keeps what a frame did not redraw.
Pixel onWindow(DesktopDisplay& display, int x, int y) {
    SDL_Window* w = SDL_GetWindowFromID(display.windowId());
    SDL_Surface* s = w ? SDL_GetWindowSurface(w) : nullptr;
    if (!s) return {};
    SDL_LockSurface(s);
    const auto* row = static_cast<const uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch;
    uint32_t value = 0;
    std::memcpy(&value, row + x * s->format->BytesPerPixel, std::min<int>(4, s->format->BytesPerPixel));
    SDL_UnlockSurface(s);
    Pixel p{0, 0, 0, 255};
    SDL_GetRGB(value, s->format, &p.r, &p.g, &p.b);
    return p;
}

TEST_F(DisplayTest, ANewPictureAloneRedrawsOnlyTheVideoUnderAnUnchangedTree) {
    auto video = create<CountingVideo>(Rect(0, 100, 320, 180));
    window->addSubview(video);
    auto playBar = create<View>(Rect(0, 240, 320, 40));
    playBar->setBackgroundColor(Color::rgba(1, 0, 0));
    window->addSubview(playBar);
    auto corner = create<View>(Rect(0, 0, 40, 40));
    corner->setBackgroundColor(Color::rgba(0, 0, 1));
    window->addSubview(corner);
    video->showPicture(1);
    nextFrame();
    uint64_t trees = display->treeRenders(), frames = display->framesPresented();
    int level = onWindow(*display, 160, 150).g;
    for (int n = 2; n <= 4; ++n) {
        video->showPicture(n);
        nextFrame();
        EXPECT_EQ(display->framesPresented(), frames + n - 1) << n;
        EXPECT_EQ(display->treeRenders(), trees) << "picture " << n << " rendered the tree";
        int now = onWindow(*display, 160, 150).g;
        EXPECT_GT(now, level + 10) << n;
        level = now;
        // The bar over the video is blended again; what lies outside the video stays.
        EXPECT_EQ(onWindow(*display, 160, 260), (Pixel{255, 0, 0, 255})) << n;
        EXPECT_EQ(onWindow(*display, 20, 20), (Pixel{0, 0, 255, 255})) << n;
    }
    // The window and a full composition agree.
    auto shown = display->capture();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->pixel(160, 150).g, level);
    // A change of the tree renders it again.
    playBar->setFrame(Rect(0, 200, 320, 40));
    nextFrame();
    EXPECT_EQ(display->treeRenders(), trees + 2);  // the capture's and this one
    EXPECT_EQ(onWindow(*display, 160, 210), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(onWindow(*display, 160, 270).g, level);
}

// Pixels of the window's own surface that differ from `expected` by more than
// `tolerance` in a colour channel, inside `area`.
int windowDiffers(DesktopDisplay& display, const Image& expected, Rect area, int tolerance = 0) {
    int differing = 0;
    for (int y = static_cast<int>(area.y()); y < static_cast<int>(area.y() + area.height()); ++y)
        for (int x = static_cast<int>(area.x()); x < static_cast<int>(area.x() + area.width()); ++x) {
            Pixel w = onWindow(display, x, y), e = expected.pixel(x, y);
            if (std::abs(w.r - e.r) > tolerance || std::abs(w.g - e.g) > tolerance || std::abs(w.b - e.b) > tolerance)
                ++differing;
        }
    return differing;
}

TEST_F(DisplayTest, TheWindowsOwnPixelsFollowEveryFrameOfTheTree) {
    buildScreen(*window);
    auto spot = create<View>(Rect(40, 300, 50, 20));
    spot->setBackgroundColor(Color::black());
    window->addSubview(spot);
    nextFrame();
    const Rect all(0, 0, 320, 568);
    EXPECT_EQ(windowDiffers(*display, *Renderer::renderScreen(1), all), 0);
    // Frames that change a part: only that part is written, the rest stays right.
    for (Rect where : {Rect(60, 320, 50, 20), Rect(200, 500, 80, 30), Rect(0, 0, 30, 30), Rect(317, 561, 3, 7)}) {
        spot->setFrame(where);
        nextFrame();
        EXPECT_EQ(windowDiffers(*display, *Renderer::renderScreen(1), all), 0) << where.x();
    }
    // A capture composes from the textures: they catch up with the frames drawn
    // past them, and the window keeps following afterwards.
    auto shown = display->capture();
    ASSERT_TRUE(shown);
    EXPECT_EQ(windowDiffers(*display, *shown, all), 0);
    spot->setBackgroundColor(Color::rgba(0, 1, 0));
    nextFrame();
    auto drawn = Renderer::renderScreen(1);
    EXPECT_EQ(windowDiffers(*display, *drawn, all), 0);
    shown = display->capture();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->pixel(20, 20), drawn->pixel(20, 20));
    EXPECT_EQ(windowDiffers(*display, *shown, all), 0);
}

TEST_F(DisplayTableTest, TheWindowsOwnPixelsFollowAScrollingList) {
    // Steps of a few pixels, of whole rows, back to the top and far down: rows
    // whose runs of background end where the last frame's did and where they do not.
    for (double y : {7.0, 14.0, 10.5, 54.0, 0.0, 300.0, 301.0}) {
        table->setContentOffset({0, y});
        nextFrame();
        EXPECT_EQ(windowDiffers(*display, *Renderer::renderScreen(1), Rect(0, 0, 320, 568)), 0) << y;
    }
}

TEST_F(DisplayTest, ANewPictureUnderAHalfTransparentBarMatchesAFullComposition) {
    auto video = create<CountingVideo>(Rect(0, 100, 320, 180));
    window->addSubview(video);
    auto bar = create<View>(Rect(0, 230, 320, 40));
    bar->setBackgroundColor(Color::rgba(0, 0, 0, 0.5));
    window->addSubview(bar);
    auto label = create<Label>(Rect(10, 235, 200, 30));
    label->setText("00:12 / 45:00");
    label->setTextColor(Color::whiteColor());
    window->addSubview(label);
    video->showHalves();
    nextFrame();
    uint64_t trees = display->treeRenders();
    for (int n = 1; n <= 2; ++n) {
        video->showPicture(n);
        nextFrame();
        ASSERT_EQ(display->treeRenders(), trees) << "a picture alone";
        int below = onWindow(*display, 160, 150).g;
        // Half black over the picture: about half its level.
        EXPECT_NEAR(onWindow(*display, 300, 250).g, below / 2, 2) << n;
        // The same composition drawn whole (the capture's) blends straight alpha
        // in SDL, which rounds a little differently: within 2 levels.
        auto shown = display->capture();
        ASSERT_TRUE(shown);
        EXPECT_EQ(windowDiffers(*display, *shown, Rect(0, 90, 320, 200), 2), 0) << n;
        nextFrame();  // the capture's own frame
        trees = display->treeRenders();
    }
}

TEST_F(DisplayTest, PicturesShownAtHalfTheirSizeKeepTheirGeometry) {
    // Twice the view's size in pixels, the common case of a 720p picture in a phone window.
    auto video = create<CountingVideo>(Rect(0, 100, 320, 180), 640, 360);
    window->addSubview(video);
    video->showHalves();
    nextFrame();
    auto shown = display->capture();
    ASSERT_TRUE(shown);
    for (auto [x, dark] : {std::pair{10, true}, std::pair{150, true}, std::pair{170, false}, std::pair{310, false}}) {
        int g = onWindow(*display, x, 190).g;
        EXPECT_EQ(shown->pixel(x, 190).g, g) << x;
        if (dark) EXPECT_LT(g, 40) << x;
        else EXPECT_GT(g, 220) << x;
    }
}

}  // namespace

namespace {

struct TouchRecorder : View {
    using View::View;
    std::vector<std::vector<Point>> began, moved;
    void touchesBegan(const TouchSet& t, const Event&) override { began.push_back(points(t)); }
    void touchesMoved(const TouchSet& t, const Event&) override { moved.push_back(points(t)); }
    void touchesEnded(const TouchSet&, const Event&) override {}
    static std::vector<Point> points(const TouchSet& t) {
        std::vector<Point> out;
        for (auto& touch : t) out.push_back(touch->locationInWindow);
        return out;
    }
};

TEST_F(DisplayTest, ControlHeldMakesASecondFingerMirroredAboutTheCentre) {
    auto surface = create<TouchRecorder>(Rect(0, 0, 320, 568));
    surface->setMultipleTouchEnabled(true);
    window->addSubview(surface);
    SDL_SetModState(KMOD_LCTRL);
    press({100, 200});
    moveTo({90, 190});
    SDL_SetModState(KMOD_NONE);
    release({90, 190});
    ASSERT_EQ(surface->began.size(), 1u);
    EXPECT_THAT(surface->began[0], ElementsAre(Point{100, 200}, Point{220, 368}));
    ASSERT_FALSE(surface->moved.empty());
    EXPECT_THAT(surface->moved[0], ElementsAre(Point{90, 190}, Point{230, 378}));
    // Without the modifier, one finger.
    press({50, 60});
    release({50, 60});
    ASSERT_EQ(surface->began.size(), 2u);
    EXPECT_THAT(surface->began[1], ElementsAre(Point{50, 60}));
}

}  // namespace

namespace {

TEST_F(DisplayTest, ALargerWindowScalesThePictureAndThePointerWithIt) {
    auto button = create<Button>(Rect(100, 200, 120, 44));
    int hits = 0;
    button->addTarget(
        this, [&](Control&) { ++hits; }, TouchUpInside);
    window->addSubview(button);
    nextFrame();
    // Twice as wide and a little more than twice as high: bars above and below.
    SDL_Window* sdlWindow = SDL_GetWindowFromID(display->windowId());
    ASSERT_TRUE(sdlWindow);
    SDL_SetWindowSize(sdlWindow, 640, 1236);
    settle();
    nextFrame();
    // The button's centre (160, 222) lies at (320, 50 + 444) in the window.
    press({320, 494});
    release({320, 494});
    EXPECT_EQ(hits, 1);
    // The picture keeps the device's size in pixels.
    auto shown = display->capture();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->pixelWidth(), 320);
    EXPECT_EQ(shown->pixelHeight(), 568);
}

}  // namespace

TEST_F(DisplayTest, AMovingViewIsRedrawnEveryRefreshUntilItArrives) {
    buildScreen(*window);
    auto spot = create<View>(Rect(0, 300, 20, 20));
    spot->setBackgroundColor(Color::black());
    window->addSubview(spot);
    nextFrame();
    nextFrame();
    const Rect all(0, 0, 320, 568);
    RenderOptions moving;
    moving.animationsInFlight = true;
    uint64_t frames = display->framesPresented();
    View::animate(0.5, 0, AnimationCurveLinear, [&] { spot->setFrame(Rect(200, 300, 20, 20)); });
    for (int i = 0; i < 30; ++i) {
        nextFrame();
        EXPECT_EQ(display->framesPresented(), ++frames) << "refresh " << i;
        EXPECT_EQ(windowDiffers(*display, *Renderer::renderScreen(1, nullptr, moving), all), 0) << "refresh " << i;
        Rect damage = display->lastDamage();
        EXPECT_GE(damage.minY(), 300) << "only the rows the view crosses";
        EXPECT_LE(damage.maxY(), 320);
    }
    // Arrived: the end value shows, and the display idles again.
    nextFrame();
    nextFrame();
    EXPECT_EQ(windowDiffers(*display, *Renderer::renderScreen(1), all), 0);
    EXPECT_FALSE(Animator::inFlight(clock->monotonic()));
    uint64_t renders = display->treeRenders();
    frames = display->framesPresented();
    driver.advance(2);
    EXPECT_EQ(display->treeRenders(), renders);
    EXPECT_EQ(display->framesPresented(), frames);
}

// Every pixel of the window as it stands.
std::vector<uint32_t> windowPixels(DesktopDisplay& display) {
    SDL_Surface* s = SDL_GetWindowSurface(SDL_GetWindowFromID(display.windowId()));
    std::vector<uint32_t> out;
    if (!s || s->format->BytesPerPixel != 4) return out;
    SDL_LockSurface(s);
    for (int y = 0; y < s->h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) +
                                                            static_cast<size_t>(y) * s->pitch);
        out.insert(out.end(), row, row + s->w);
    }
    SDL_UnlockSurface(s);
    return out;
}

// How many of two pictures' pixels differ by more than `tolerance` in a component.
int pixelsApart(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int tolerance) {
    if (a.size() != b.size()) return static_cast<int>(std::max(a.size(), b.size()));
    int apart = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int shift : {0, 8, 16})
            if (std::abs(static_cast<int>((a[i] >> shift) & 0xff) - static_cast<int>((b[i] >> shift) & 0xff)) >
                tolerance) {
                ++apart;
                break;
            }
    return apart;
}
constexpr int kSubpixel = 64;

// A line of text creeping along a strip (the home tab's running notice): a
// frame comes only when the text has moved a pixel, it draws only the rows
// the strip crosses, and each frame shows what the renderer draws of the
// whole screen at that moment; a change elsewhere meanwhile is drawn at once.
// In a window of the picture's size the frames go straight into its pixels;
// in one twice as large they are scaled into it, and a whole composition at
// the same moment agrees with what the rows left there.
TEST_F(DisplayTest, ASlowMotionDrawsOnlyWhenAPixelMovesAndOnlyTheRowsItCrosses) {
    buildScreen(*window);
    auto strip = create<View>(Rect(0, 300, 320, 30));
    strip->setBackgroundColor(Color::rgba(0.9, 0.9, 0.7));
    window->addSubview(strip);
    auto text = create<Label>(Rect(300, 5, 240, 20));
    text->setText("公告：今晚二十点起直播跨年晚会");
    strip->addSubview(text);
    auto spot = create<View>(Rect(40, 450, 50, 20));
    spot->setBackgroundColor(Color::black());
    window->addSubview(spot);
    const Rect all(0, 0, 320, 568);
    RenderOptions moving;
    moving.animationsInFlight = true;
    for (bool scaled : {false, true}) {
        SCOPED_TRACE(scaled ? "scaled into a window twice as large" : "straight into the window");
        if (scaled) {
            SDL_SetWindowSize(SDL_GetWindowFromID(display->windowId()), 640, 1136);
            settle();
        }
        text->setFrame(Rect(300, 5, 240, 20));
        nextFrame();
        nextFrame();
        // 30 points in 3 s at one pixel a point: a pixel every tenth of a second.
        View::animate(3, 0, AnimationCurveLinear, [&] { text->setFrame(Rect(270, 5, 240, 20)); });
        nextFrame();
        uint64_t frames = display->framesPresented();
        int presented = 0;
        bool afterCapture = false;  // the window was composed whole for a capture
        for (int i = 0; i < 60; ++i) {
            nextFrame();
            if (display->framesPresented() == frames) continue;
            frames = display->framesPresented();
            if (std::exchange(afterCapture, false)) continue;
            ++presented;
            Rect damage = display->lastDamage();
            EXPECT_GE(damage.minY(), 299) << "refresh " << i;
            EXPECT_LE(damage.maxY(), 331) << "refresh " << i;
            // The frame may be a refresh behind the moment it is looked at (a
            // sixth of a pixel of motion): the text's edges may differ by some
            // levels; text left where it was would differ by far more.
            if (!scaled) {
                EXPECT_EQ(windowDiffers(*display, *Renderer::renderScreen(1, nullptr, moving), all, kSubpixel), 0)
                    << "refresh " << i;
            } else if (presented % 3 == 1) {
                auto drawnInPart = windowPixels(*display);
                ASSERT_TRUE(display->capture());
                EXPECT_EQ(pixelsApart(windowPixels(*display), drawnInPart, kSubpixel), 0) << "refresh " << i;
                frames = display->framesPresented();
                afterCapture = true;
            }
        }
        if (!scaled) {
            EXPECT_GE(presented, 9);
            EXPECT_LE(presented, 11);
        } else {
            EXPECT_GE(presented, 3);
        }
        spot->setBackgroundColor(Color::rgba(0, scaled ? 0.3 : 0.6, 0));
        nextFrame();
        EXPECT_EQ(display->framesPresented(), frames + 1);
        if (!scaled) {
            EXPECT_EQ(windowDiffers(*display, *Renderer::renderScreen(1, nullptr, moving), all), 0);
        }
        // Over: the end values show whole.
        driver.advance(2.5);
        EXPECT_FALSE(Animator::inFlight(clock->monotonic()));
        if (!scaled) {
            EXPECT_EQ(windowDiffers(*display, *Renderer::renderScreen(1), all), 0);
        }
    }
}

// Drawing a frame talks to the window system, whose library may then hold
// the input that came meanwhile in its own queue, where nothing wakes the
// loop. A view that adds events to the queue while it is drawn, without the
// wake-up a new event brings, stands in for that.
class FrameTimeInput : public View {
public:
    using View::View;
    mutable std::vector<SDL_Event> pending;
    void draw(void*, const Rect&) const override {
        for (auto& e : pending) SDL_PeepEvents(&e, 1, SDL_ADDEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
        pending.clear();
    }
};

TEST_F(DisplayTest, InputArrivingWhileAFrameIsDrawnIsReadAfterIt) {
    auto button = create<Button>(Rect(100, 200, 120, 44));
    int hits = 0;
    button->addTarget(
        this, [&](Control&) { ++hits; }, TouchUpInside);
    auto field = create<TextField>(Rect(20, 100, 280, 30));
    field->setSecureTextEntry(true);
    auto feeder = create<FrameTimeInput>(Rect(0, 0, 320, 568));
    feeder->setUserInteractionEnabled(false);
    feeder->setBackgroundColor(Color::clear());
    window->addSubview(button);
    window->addSubview(field);
    window->addSubview(feeder);
    settle();
    nextFrame();

    // A tap whose release comes while a frame is drawn (an animation runs, say).
    press({150, 220});
    SDL_Event up{};
    up.type = SDL_MOUSEBUTTONUP;
    up.button.windowID = display->windowId();
    up.button.button = SDL_BUTTON_LEFT;
    up.button.state = SDL_RELEASED;
    up.button.x = 150;
    up.button.y = 220;
    feeder->pending.push_back(up);
    feeder->setNeedsDisplay();
    nextFrame();
    settle();
    EXPECT_EQ(hits, 1) << "the release was read without another event";

    // Typing into a password field, each key arriving while the last one's frame is drawn.
    ASSERT_TRUE(field->becomeFirstResponder());
    settle();
    nextFrame();
    for (const char* c : {"d", "e", "m", "o", "1"}) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = display->windowId();
        std::snprintf(e.text.text, sizeof e.text.text, "%s", c);
        feeder->pending.push_back(e);
        feeder->setNeedsDisplay();
        nextFrame();
        settle();
    }
    EXPECT_EQ(field->text(), "demo1");
    // By the next refresh the last dot is drawn, with no mouse moving: nothing is left to draw.
    nextFrame();
    EXPECT_FALSE(display->drawNow());
}

TEST_F(DisplayTest, TheWindowHasNoKeyboardOnTheScreen) {
    auto field = create<TextField>(Rect(20, 400, 280, 30));
    window->addSubview(field);
    std::vector<double> heights;
    auto token = core::NotificationCenter::defaultCenter().addObserver(
        this, kKeyboardWillShowNotification, [&](const core::Notification& n) {
            if (auto* end = core::infoGet<Rect>(n.userInfo, kKeyboardFrameEndKey)) heights.push_back(end->height());
        });
    press({100, 415});
    release({100, 415});
    ASSERT_TRUE(field->isFirstResponder());
    EXPECT_EQ(heights, std::vector<double>{0});
    EXPECT_FALSE(Keyboard::shared().isOnScreen());
    core::NotificationCenter::defaultCenter().removeObserver(token);
    // Without the window, the phone's keyboard again.
    display.reset();
    EXPECT_TRUE(Keyboard::shared().isOnScreen());
    EXPECT_EQ(Keyboard::shared().frame().height(), Keyboard::kHeight);
}

// Escape closes what is shown on top first: a presented page by its own
// close button, then a side panel, then a navigation stack goes back.
TEST_F(DisplayTest, EscapeClosesWhatIsOnTopFirst) {
    auto tabRoot = create<ViewController>();
    auto pushed = create<ViewController>();
    auto front = create<NavigationController>(tabRoot);
    front->pushViewController(pushed, false);
    auto reveal = create<RevealController>(front, create<ViewController>());
    window->setRootViewController(reveal);
    reveal->pushPanelFromLeft(create<ViewController>(), false);
    settle();
    auto page = create<ViewController>();
    int closes = 0;
    auto close = create<Button>(Rect(0, 0, 53, 41));
    close->addTarget(
        this,
        [&](Control&) {
            ++closes;
            reveal->dismissViewControllerAnimated(false);
        },
        TouchUpInside);
    page->navigationItem().setLeftBarButtonItem(std::make_shared<BarButtonItem>(close));
    reveal->presentViewController(create<NavigationController>(page), false);
    settle();

    key(SDLK_ESCAPE);
    driver.advance(kTransitionDuration);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(reveal->presentedViewController(), nullptr);
    EXPECT_NE(reveal->leftPushedPanel(), nullptr);
    key(SDLK_ESCAPE);
    driver.advance(kTransitionDuration);
    EXPECT_EQ(reveal->leftPushedPanel(), nullptr);
    EXPECT_EQ(front->topViewController(), pushed) << "the panel closed, the screen behind stayed";
    key(SDLK_ESCAPE);
    driver.advance(kTransitionDuration);
    EXPECT_EQ(front->topViewController(), tabRoot);
}

// F2 on a screen that shows one way only says so for a moment and turns nothing.
TEST_F(DisplayTest, RotationKeyOnAOneWayScreenGivesAShortNotice) {
    struct Case {
        unsigned mask;
        const char* notice;
    };
    for (const Case& c : {Case{MaskPortrait, "此画面仅支持竖屏"}, Case{MaskLandscapeRight, "此画面仅支持横屏"}}) {
        SCOPED_TRACE(c.notice);
        CallLog log;
        auto vc = create<Turning>();
        vc->log = &log;
        vc->mask = MaskAll;
        window->setRootViewController(vc);
        Application::shared().setOrientation(c.mask == MaskPortrait ? Orientation::Portrait
                                                                    : Orientation::LandscapeRight);
        vc->mask = c.mask;
        settle();
        Orientation before = Application::shared().statusBarOrientation();
        key(SDLK_F2);
        EXPECT_EQ(Application::shared().statusBarOrientation(), before);
        auto shown = driver.findText(c.notice);
        ASSERT_TRUE(shown);
        EXPECT_FALSE(shown->isUserInteractionEnabled()) << "the notice takes no tap";
        driver.advance(2);
        EXPECT_EQ(driver.findText(c.notice), nullptr);
    }
}

// A window larger than the display's usable area shows smaller in the same
// shape, inside that area, at start and whenever it turns.
TEST_F(DisplayTest, TheWindowFitsTheDisplayInItsOwnShapeWhenItTurns) {
    display.reset();
    DesktopDisplayOptions o;
    o.scale = 2;  // 640 x 1136 pixels upright, 1136 x 640 turned
    o.refreshRate = 60;
    o.screenshotDir = shots;
    std::string error;
    display = DesktopDisplay::open(o, &error);
    ASSERT_TRUE(display) << error;
    auto vc = create<Turning>();
    CallLog log;
    vc->log = &log;
    window->setRootViewController(vc);
    settle();
    nextFrame();
    SDL_Window* w = SDL_GetWindowFromID(display->windowId());
    ASSERT_TRUE(w);
    SDL_Rect usable{};
    ASSERT_EQ(SDL_GetDisplayUsableBounds(SDL_GetWindowDisplayIndex(w), &usable), 0) << SDL_GetError();
    for (int turn = 0; turn < 2; ++turn) {
        SCOPED_TRACE(turn == 0 ? "upright" : "turned");
        Size pixels = display->pixelSize();
        int ww = 0, wh = 0, x = 0, y = 0;
        SDL_GetWindowSize(w, &ww, &wh);
        SDL_GetWindowPosition(w, &x, &y);
        EXPECT_LE(ww, usable.w);
        EXPECT_LE(wh, usable.h);
        EXPECT_GE(x, usable.x);
        EXPECT_GE(y, usable.y);
        EXPECT_LE(x + ww, usable.x + usable.w);
        EXPECT_LE(y + wh, usable.y + usable.h);
        EXPECT_NEAR(static_cast<double>(ww) / wh, pixels.width / pixels.height, 0.01) << ww << "x" << wh;
        key(SDLK_F2);
        nextFrame();
    }
    EXPECT_EQ(display->pixelSize(), (Size{1136, 640}));
}

// The screenshot key waits for the window to settle, so that the picture is
// what the window goes on showing; a screen that never settles is taken later.
TEST_F(DisplayTest, TheScreenshotKeyWaitsUntilTheWindowHasSettled) {
    auto box = create<View>(Rect(0, 100, 50, 50));
    box->setBackgroundColor(Color::black());
    window->addSubview(box);
    settle();
    nextFrame();
    View::animate(0.5, [&] { box->setFrame(Rect(200, 100, 50, 50)); });
    nextFrame();
    key(SDLK_F12);
    driver.advance(0.3);
    EXPECT_TRUE(display->lastScreenshot().empty()) << "still moving";
    driver.advance(0.3);  // arrived, and four quiet refreshes later
    ASSERT_FALSE(display->lastScreenshot().empty());
    auto png = core::files::readFile(display->lastScreenshot());
    ASSERT_TRUE(png);
    auto read = Image::fromData(*png);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->pixel(220, 120), Renderer::renderScreen(1)->pixel(220, 120));

    // A change made with the key press (the key that closes a page, say) is drawn first.
    auto taken = display->lastScreenshot();
    box->setBackgroundColor(Color::whiteColor());
    key(SDLK_F12);
    EXPECT_EQ(display->lastScreenshot(), taken) << "not before the change is drawn";
    driver.advance(0.2);
    EXPECT_NE(display->lastScreenshot(), taken);

    // A page closing (its views stay until the transition ends) is no rest either.
    auto root = create<ViewController>();
    window->setRootViewController(root);
    root->presentViewController(create<ViewController>(), false);
    settle();
    nextFrame();
    taken = display->lastScreenshot();
    root->dismissViewControllerAnimated(true);
    key(SDLK_F12);
    driver.advance(kTransitionDuration / 2);
    EXPECT_EQ(display->lastScreenshot(), taken) << "not while the page is still leaving";
    driver.advance(kTransitionDuration);
    EXPECT_NE(display->lastScreenshot(), taken);
    EXPECT_EQ(root->presentedViewController(), nullptr);

    auto spinner = create<View>(Rect(0, 300, 20, 20));
    window->addSubview(spinner);
    View::animate(1, 0, AnimationRepeat, [&] { spinner->setAlpha(0.2); });
    auto first = display->lastScreenshot();
    key(SDLK_F12);
    driver.advance(3.1);
    EXPECT_NE(display->lastScreenshot(), first);
    spinner->removeAllAnimations();
}
