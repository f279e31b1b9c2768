// The start-up advert in the shell's loading view, with the fake advert server
// on loopback and the real image loader, on the virtual clock.
#include "homeui/ZVStartupAdvertView.h"

#include <gtest/gtest.h>

#include <map>

#include "home/ZVAdvertiseUtil.h"
#include "platform/core/FileLocations.h"
#include "platform/core/Settings.h"
#include "platform/ui/Image.h"
#include "shell/ZVPreferenceUtil.h"
#include "shell/testing/ShellTestFixture.h"
#include "testing/FakeAdServer.h"

namespace {

using core::Json;
using zvtest::Answer;

// Each test arranges a server reply with slot(), calls launch() and then moves the virtual clock.
// The advert is created per launch and handed to the app as a service, so the shared instance
// plays no part.
class StartupAdvertTest : public zvshelltest::ShellTest {
public:
    void SetUp() override {
        ShellTest::SetUp();
        // Clears what an earlier test left in this process-wide object.
        ZVAdvertiseUtil::sharedSingleton().resetForTests();
        portal().answer("getLocationList",
                        Answer::ok({{"locations", Json::array({{{"name", "城区"}, {"code", "0100"}}})}}));
        portal().answer("getConfig", Answer::ok(Json::object()));
        ASSERT_TRUE(ads.start());
        ads.installIntoConfig();
        png = ui::Image::solid(64, 64, ui::Pixel{200, 40, 40, 255})->pngData();
        // The three pictures have identical bytes, so tests can tell them apart by address alone.
        ads.serveCreative("s.png", Answer::http(200, png, "image/png"));
        ads.serveCreative("t.png", Answer::http(200, png, "image/png"));
        ads.serveCreative("u.png", Answer::http(200, png, "image/png"));
        // Success status and picture type but a body that cannot be decoded, which is a different
        // failure from the 404 below.
        ads.serveCreative("text.png", Answer::http(200, "no picture", "image/png"));
        ads.serveCreative("gone.png", Answer::http(404, "", "text/plain"));
        // With automatic login set up, a launch gets to the tab bar without any input.
        ZVPreferenceUtil::setGlobalKey(zvpref::kUsernameAutoLogin, "alice");
        ZVPreferenceUtil::setGlobalKey(zvpref::kPasswordAutoLogin, "pw");
        ZVPreferenceUtil::setGlobalBoolKey(zvpref::kIsNeedAutoLogin, true);
    }
    void TearDown() override {
        advert.reset();
        ads.releaseHeld();
        ads.stop();
        ShellTest::TearDown();
    }
    void slot(const Json& reply) { ads.answerSlot("4", "31", reply); }
    // These are the advert server's own field names. applyReply() reads adListNew, adShowUrl and
    // adDuration, so the reply is converted on the way. The duration is a Json value so that a
    // test can pass text as well as a number.
    Json creative(const std::string& file, Json duration) {
        return Json({{"adId", 1}, {"creativeUrl", file}, {"duration", std::move(duration)}});
    }
    // Without a source the draws use seed 1, so runs repeat. The online check and the login
    // succeed at once, leaving the advert as the part under test.
    void launch(ZVStartupAdvert::RandomSource random = {}) {
        advert = ZVStartupAdvert::create(random ? random : ZVStartupAdvert::seededRandom(1));
        ZVAppServices s;
        // The service holds its own reference to the advert, so it does not depend on the
        // fixture's member.
        s.fetchStartupAdvert = [a = advert] { a->fetch(); };
        s.getOnLineInfo = [](std::string*) { return 0; };
        s.login = [](const std::string&, const std::string&, std::string* token, const std::string&, const std::string&,
                     std::string*) {
            *token = "tok";
            return 0;
        };
        auto delegate = ZVAppDelegate::sharedSingleton();
        delegate->setServices(s);
        delegate->onScreenReached = [this](const std::string& screen) { screens.push_back(screen); };
        // A failed assertion leaves just this helper, not the calling test, so callers still have
        // to check what is on screen.
        ASSERT_TRUE(delegate->didFinishLaunchingWithOptions());
        pump();
    }
    // Searches the view tree rather than asking the advert, which keeps its pointer to the view
    // after the view has been removed. Null therefore means that nothing is on screen.
    std::shared_ptr<ZVStartupAdvertView> shown() {
        return std::dynamic_pointer_cast<ZVStartupAdvertView>(driver.findClass("ZVStartupAdvertView"));
    }
    bool loadingShown() {
        auto loading = ZVAppDelegate::sharedSingleton()->viewAppLoading();
        return loading && loading->superview();
    }
    std::string countdown() {
        auto view = shown();
        // An absent view gives "", so a comparison fails with a readable message instead of
        // dereferencing null.
        return view ? view->countdownLabel()->text() : "";
    }
    void writePng(const std::string& name) {
        const char* dir = std::getenv("ZV_PNG_DIR");
        // An unset or empty variable falls back to a new temporary folder.
        const std::string folder = dir && *dir ? dir : core::files::makeTempDir("startup-advert-png");
        driver.writePng(folder + "/" + name);
    }

    zvtest::FakeAdServer ads;
    std::string png;
    std::shared_ptr<ZVStartupAdvert> advert;
    std::vector<std::string> screens;
};

TEST_F(StartupAdvertTest, CountsDownAndHoldsTheLoadingViewUntilItEnds) {
    slot(Json({{"adList", Json::array({creative("s.png", 5)})}}));
    launch();
    ASSERT_TRUE(shown());
    EXPECT_EQ(shown()->frame().size.width, 320);
    EXPECT_EQ(shown()->frame().size.height, 568);
    EXPECT_EQ(countdown(), "广告剩余5秒");
    EXPECT_TRUE(shown()->skipButton()->isHidden()) << "no close duration: no button";
    writePng("startup_advert.png");
    // The steps add up: each moves the clock one second further, so the last text belongs to 4 s
    // of a 5 s advert.
    const std::pair<double, const char*> ticks[] = {
        {1, "广告剩余4秒"}, {1, "广告剩余3秒"}, {1, "广告剩余2秒"}, {1, "广告剩余1秒"}};
    for (const auto& [step, text] : ticks) {
        driver.advance(step);
        EXPECT_EQ(countdown(), text);
    }
    // The fade came due at 3 s and waits for the advert.
    EXPECT_TRUE(loadingShown());
    EXPECT_TRUE(ZVAppDelegate::sharedSingleton()->isLoadingViewHeld());
    // 4.99 s have passed after this step and 5 s after the next, which pins the end to the exact
    // duration.
    driver.advance(0.99);
    EXPECT_TRUE(shown());
    driver.advance(0.01);
    EXPECT_FALSE(shown());
    // The end of the advert releases the hold and the overdue fade starts then, so it needs its
    // full length from here.
    driver.advance(ZVAppDelegate::kLoadingFadeDuration + 0.01);
    EXPECT_FALSE(loadingShown());
    EXPECT_EQ(screens.back(), "tab-bar-ready");
}

TEST_F(StartupAdvertTest, SkipAfterTheCloseDuration) {
    slot(Json({{"closeDuration", 2}, {"adList", Json::array({creative("s.png", 6)})}}));
    launch();
    ASSERT_TRUE(shown());
    // Stops just short of 2 s to show that the button does not come early. At 2 s of 6 the
    // countdown has to read 4.
    driver.advance(1.99);
    EXPECT_TRUE(shown()->skipButton()->isHidden());
    driver.advance(0.01);
    EXPECT_FALSE(shown()->skipButton()->isHidden());
    EXPECT_EQ(countdown(), "广告剩余4秒");
    writePng("startup_advert_skip.png");
    ASSERT_TRUE(driver.tapText("跳过"));
    EXPECT_FALSE(shown());
    // Not held any more: the fade runs when it comes due at 3 s.
    driver.advance(1 + ZVAppDelegate::kLoadingFadeDuration + 0.01);
    EXPECT_FALSE(loadingShown());
}

TEST_F(StartupAdvertTest, CloseDurationsThatGiveNoButton) {
    // The duration is 5, so these values cover zero, a negative, exactly the duration and beyond
    // it. The view runs here without the app, which tests start() by itself.
    for (double close : {0.0, -1.0, 5.0, 9.0}) {
        auto view = ui::create<ZVStartupAdvertView>(ui::Rect(0, 0, 320, 568));
        bool ended = false;
        view->start(ui::Image::solid(4, 4, ui::Pixel{1, 2, 3, 255}), 5, close, [&ended] { ended = true; });
        driver.advance(4.9);
        EXPECT_TRUE(view->skipButton()->isHidden()) << close;
        EXPECT_FALSE(ended);
        // The callback must arrive at 5 s even though no button was ever offered.
        driver.advance(0.1);
        EXPECT_TRUE(ended) << close;
    }
    // A close duration that is no number reads as none.
    slot(Json({{"closeDuration", "x"}, {"adList", Json::array({creative("s.png", 5)})}}));
    launch();
    ASSERT_TRUE(shown());
    driver.advance(4.9);
    EXPECT_TRUE(shown()->skipButton()->isHidden());
}

TEST_F(StartupAdvertTest, NothingShownForUnusableAdverts) {
    struct Case {
        const char* name;
        std::function<void(StartupAdvertTest&)> arrange;
    };
    // The case that stops the server has to stay last, since nothing starts it again for a later
    // one.
    const Case cases[] = {
        {"empty list",
         [](StartupAdvertTest& t) {
             t.slot(Json({{"adList", Json::array()}}));
         }},
        {"no list",
         [](StartupAdvertTest& t) {
             t.slot(Json({{"closeDuration", 2}}));
         }},
        {"duration 0",
         [](StartupAdvertTest& t) {
             t.slot(Json({{"adList", Json::array({t.creative("s.png", 0)})}}));
         }},
        {"duration text",
         [](StartupAdvertTest& t) {
             t.slot(Json({{"adList", Json::array({t.creative("s.png", "abc")})}}));
         }},
        {"not a picture",
         [](StartupAdvertTest& t) {
             t.slot(Json({{"adList", Json::array({t.creative("text.png", 5)})}}));
         }},
        {"404",
         [](StartupAdvertTest& t) {
             t.slot(Json({{"adList", Json::array({t.creative("gone.png", 5)})}}));
         }},
        {"server error", [](StartupAdvertTest& t) { t.ads.answerSlot("4", "31", Answer::http(500, "")); }},
        {"server gone", [](StartupAdvertTest& t) { t.ads.stop(); }},
    };
    for (const auto& c : cases) {
        // Every case launches anew, so the app and the view tree of the previous one must go
        // before its reply is arranged.
        ZVAppDelegate::resetForTests();
        ui::Application::reset();
        c.arrange(*this);
        launch();
        EXPECT_FALSE(shown()) << c.name;
        EXPECT_FALSE(ZVAppDelegate::sharedSingleton()->isLoadingViewHeld()) << c.name;
        // The loading view has to leave on its normal schedule, which shows that an unusable
        // advert does not delay start-up.
        driver.advance(ZVAppDelegate::kLoadingFadeDelay + ZVAppDelegate::kLoadingFadeDuration + 0.01);
        EXPECT_FALSE(loadingShown()) << c.name;
    }
}

TEST_F(StartupAdvertTest, LongAdvertsAreCapped) {
    // Set before the launch because applyReply() reads the limit while handling the reply.
    core::settings::set("advert.startupMaxSeconds", 8);
    slot(Json({{"adList", Json::array({creative("s.png", 30)})}}));
    launch();
    EXPECT_EQ(countdown(), "广告剩余8秒");
    driver.advance(8);
    EXPECT_FALSE(shown());
}

TEST_F(StartupAdvertTest, APictureAfterStartUpIsNotShown) {
    // An empty list lets start-up finish without an advert, so the loading view is gone when the
    // late reply comes.
    slot(Json({{"adList", Json::array()}}));
    launch();
    driver.advance(ZVAppDelegate::kLoadingFadeDelay + ZVAppDelegate::kLoadingFadeDuration + 0.01);
    ASSERT_FALSE(loadingShown());
    // The reply arrives late, its picture later still.
    advert->applyReply(
        Json({{"adListNew", Json::array({{{"adShowUrl", ads.creativeBase() + "/t.png"}, {"adDuration", 5}}})}}));
    pump();
    // Gives the download time to end, so the checks below see the outcome of show() and not merely
    // a picture still on its way.
    core::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(shown());
    // A hold set here would have no advert to release it.
    EXPECT_FALSE(ZVAppDelegate::sharedSingleton()->isLoadingViewHeld());
}

TEST_F(StartupAdvertTest, ChoiceAmongSeveral) {
    const Json adverts = Json::array({creative("s.png", 5), creative("t.png", 5), creative("u.png", 5)});
    slot(Json({{"adList", adverts}}));
    // Always takes the last entry: for three adverts the index is 2, which is u.png.
    launch([](size_t count) { return count - 1; });
    ASSERT_TRUE(shown());
    EXPECT_EQ(advert->pictureUrl(), ads.creativeBase() + "/u.png");

    // The seeded draws spread evenly.
    auto draw = ZVStartupAdvert::seededRandom(7);
    std::map<size_t, int> counts;
    // Each index is expected 1000 times with a standard deviation of about 26, so the tolerance of
    // 120 is wide, and the fixed seed keeps the result from varying between runs. The size check
    // catches an index that is never drawn or lies outside 0 to 2.
    for (int i = 0; i < 3000; ++i) ++counts[draw(3)];
    ASSERT_EQ(counts.size(), 3u);
    for (const auto& [index, n] : counts) EXPECT_NEAR(n, 1000, 120) << index;
}

}  // namespace
