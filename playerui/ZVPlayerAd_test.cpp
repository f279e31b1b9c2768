// The advert manager on the virtual clock, with a scripted advert source and
// the scripted media backend.
#include "playerui/ZVPlayerAd.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "account/ZVAccountUtil.h"
#include "foundation/ZVImageUtil.h"
#include "platform/media/testing/FakeBackend.h"
#include "playerui/testing/PlayerUiTestFixture.h"
#include "shell/ZVPreferenceUtil.h"
#include "shell/ZVSystemUtil.h"

using namespace zvplayeruitest;

namespace {

// Turns each delegate call into a line of text and a time. Both lists grow together, so
// times.back() belongs to calls.back(); after a test clears calls alone, other indexes no longer
// match.
class AdRecorder : public ZVPlayerAdDelegate {
public:
// The macro pastes op into the method name and also turns it into text. AdBeginDidFinish for an
// advert with the identifier img is stored as "AdBeginDidFinish img", and a null advert is stored
// with a dash.
#define ZV_RECORD(op)                                                                  \
    void ZVPlayerAd_##op(ZVPlayerAd*, const ZVAdvertisementPtr& ad) override {         \
        calls.push_back(std::string(#op) + (ad ? " " + ad->adID : std::string(" -"))); \
        times.push_back(core::RunLoop::main().now());                                  \
    }
    ZV_RECORD(AdBeginWillLoad)
    ZV_RECORD(AdBeginDidLoad)
    ZV_RECORD(AdPauseWillLoad)
    ZV_RECORD(AdPauseDidLoad)
    ZV_RECORD(onHitAdBegin)
    ZV_RECORD(onHitAdPause)
    ZV_RECORD(AdBeginDidFinish)
    ZV_RECORD(AdPauseDidFinish)
    ZV_RECORD(AdVideoBeginWillPlay)
    ZV_RECORD(AdVideoBeginDidPlay)
    ZV_RECORD(onHitAdVideoBegin)
    ZV_RECORD(onHitAdVideoBeginBackButton)
    ZV_RECORD(AdVideoBeginDidFinish)
#undef ZV_RECORD
    std::vector<std::string> calls;
    std::vector<double> times;
    // Matches the whole text, identifier included, so an ending reported for another advert is not
    // counted.
    size_t count(const std::string& call) const {
        return static_cast<size_t>(std::count(calls.begin(), calls.end(), call));
    }
};

// An empty failReason describes a clip that plays; the failure test passes a text instead.
media::FakeScript clipScript(double readyAfter, double duration, std::string failReason = {}) {
    media::FakeScript s;
    s.readyAfter = readyAfter;
    s.duration = duration;
    s.failReason = std::move(failReason);
    return s;
}

// What a type shows depends on the route: "2" from the portal's begin list is a web page, while
// "2" from the channel question is a video.
ZVAdvertisementPtr advert(const std::string& id, const std::string& type, const std::string& show, double duration,
                          const std::string& target = "http://127.0.0.1:9/landing?a=1") {
    auto ad = std::make_shared<ZVAdvertisement>();
    ad->adID = id;
    ad->adType = type;
    ad->adShowUrl = show;
    ad->adDuration = duration;
    ad->adTargetUrl = target;
    return ad;
}

class PlayerAdTest : public PlayerUiTest {
protected:
    // The scripted backend is installed before the manager is created, and all three slots get
    // their views here, so each test only has to serve adverts and call a show method.
    void SetUp() override {
        PlayerUiTest::SetUp();
        ZVPlayerAd::resetForTests();
        fake = std::make_shared<media::FakeBackend>();
        media::Backend::setCurrent(fake);
        manager = ZVPlayerAd::sharedSingleton();
        // A fixed value makes the random choice predictable: 7 % 3 picks index 1 of three, and 7 %
        // 1 picks the only entry of a list of one.
        manager->setRandomSource([] { return 7u; });
        rec = std::make_shared<AdRecorder>();
        manager->setDelegatePlayerAd(rec);
        layer = ui::create<ui::View>(ui::Rect{0, 0, 568, 320});
        window->addSubview(layer);
        manager->setupAdWebViewBeginWithBaseView(layer, layer->bounds());
        manager->setupAdWebViewPauseWithBaseView(layer, {184, 85, 200, 150});
        manager->setupAdVideoViewBeginWithBaseView(layer);
    }
    // The manager is let go and reset while the scripted backend is still in place; the backend is
    // withdrawn after that.
    void TearDown() override {
        manager.reset();
        ZVPlayerAd::resetForTests();
        media::Backend::setCurrent(nullptr);
        PlayerUiTest::TearDown();
    }
    // A picture already in the loader's disk cache.
    static std::string cachedImage(const std::string& name) {
        // The picture is written to the very path the loader derives from this URL, so the advert
        // finds it without a network request.
        const std::string url = "http://127.0.0.1:9/" + name + ".png";
        std::filesystem::create_directories(ZVImageUtil::cacheFolder());
        std::ofstream(ZVImageUtil::cachePathForUrl(url), std::ios::binary)
            << ui::Image::solid(20, 10, ui::Pixel{200, 0, 0, 255})->pngData();
        return url;
    }
    // The same begin and pause lists answer both the portal calls and the channel question, so a
    // test can use either route. For the channel question, every type other than "1" gets the
    // pause list. Each lambda owns copies of its lists.
    void serveList(ZVPlayerAdverts::List begin, ZVPlayerAdverts::List pause = {}, ZVPlayerAdverts::List video = {}) {
        ZVPlayerAdverts s = zvtest::ScreensRecorder::noAdverts();
        s.beginList = [begin] { return begin; };
        s.pauseList = [pause] { return pause; };
        s.videoBeginList = [video] { return video; };
        s.withChannelId = [begin, pause](const std::string&, const std::string& type) {
            return type == "1" ? begin : pause;
        };
        recorder->serveAdverts(std::move(s));
    }
    std::shared_ptr<media::FakeBackend> fake;
    std::shared_ptr<ZVPlayerAd> manager;
    std::shared_ptr<AdRecorder> rec;
    std::shared_ptr<ui::View> layer;
};

}  // namespace

TEST_F(PlayerAdTest, EmptyOrMissingListsEndEachSlotAtOnce) {
    // No source installed at all, then an empty one.
    for (bool installed : {false, true}) {
        SCOPED_TRACE(installed);
        rec->calls.clear();
        if (installed) serveList({});
        manager->showAdBeginWithAdId(std::nullopt);
        manager->showAdPauseWithAdId(std::nullopt);
        manager->showVideoAdBeginWithAdId(std::nullopt);
        manager->showAdWithChannelId("c1", "1");
        manager->showAdWithChannelId("c1", "2");
        // A type that is neither begin nor pause has no slot to end, so it is silent: six show
        // calls give five reports. The dash in each report shows that the advert passed is null.
        manager->showAdWithChannelId("c1", "9");
        pump();
        EXPECT_EQ(rec->calls,
                  (std::vector<std::string>{"AdBeginDidFinish -", "AdPauseDidFinish -", "AdVideoBeginDidFinish -",
                                            "AdBeginDidFinish -", "AdPauseDidFinish -"}));
    }
}

// A missing identifier and one that matches nothing both fall back to the random index.
TEST_F(PlayerAdTest, PortalListChoiceByIdentifierElseAtRandom) {
    auto a = advert("a", "2", "", 5), b = advert("b", "2", "", 5), b2 = advert("b", "2", "", 5);
    const std::vector<ZVAdvertisementPtr> list{a, b, b2};
    EXPECT_EQ(manager->getIndexInAdArray(list, std::string("b")), 1u);       // the first of two
    EXPECT_EQ(manager->getIndexInAdArray(list, std::string("zz")), 7u % 3);  // none: the random one
    EXPECT_EQ(manager->getIndexInAdArray(list, std::nullopt), 7u % 3);
}

// Follows one image advert from its first label to its single ending. The slot reports WillLoad
// and no DidLoad here; in this file DidLoad appears for web pages.
TEST_F(PlayerAdTest, ImageBeginAdvertCountsDownAndEndsOnceAtItsDuration) {
    serveList({advert("img", "1", cachedImage("begin"), 10)});
    manager->showAdWithChannelId("c1", "1");
    pump();
    ASSERT_EQ(rec->calls, (std::vector<std::string>{"AdBeginWillLoad img"}));
    EXPECT_FALSE(manager->adBeginImageView->isHidden());
    EXPECT_TRUE(manager->isAdBeginShowing());
    auto& label = *manager->labelAdBeginTimeCountDown;
    EXPECT_EQ(label.text(), "广告剩余10秒");
    EXPECT_FALSE(label.isHidden());
    // The label's right edge sits flush with the 568-point-wide layer.
    EXPECT_DOUBLE_EQ(label.frame().maxX(), 568);
    const double start = core::RunLoop::main().now();
    // Nine one-second steps take the label from 9 down to 1. It still reads 1 during the last
    // second, and the advert ends instead of showing 0.
    for (int shown = 9; shown >= 1; --shown) {
        driver.advance(1);
        EXPECT_EQ(label.text(), "广告剩余" + std::to_string(shown) + "秒");
    }
    // This stops at 9.99 seconds, and the next advance passes 10.
    driver.advance(0.99);
    EXPECT_EQ(rec->count("AdBeginDidFinish img"), 0u);
    driver.advance(0.02);
    ASSERT_EQ(rec->count("AdBeginDidFinish img"), 1u);
    EXPECT_NEAR(rec->times.back() - start, 10.0, 1e-9);
    EXPECT_TRUE(manager->adBeginImageView->isHidden());
    EXPECT_FALSE(manager->isAdBeginShowing());
    // Running well past the end shows that no timer is left to report a second ending.
    driver.advance(20);
    EXPECT_EQ(rec->count("AdBeginDidFinish img"), 1u);
}

// An image that is not in the cache does not hold up the start of play: WillLoad and DidFinish
// both arrive within one pump.
TEST_F(PlayerAdTest, UncachedBeginImageEndsAtTheNextPassAndItsLateArrivalChangesNothing) {
    const std::string url = "http://127.0.0.1:9/never-cached.png";
    serveList({advert("late", "1", url, 10)});
    manager->showAdWithChannelId("c1", "1");
    pump();
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"AdBeginWillLoad late", "AdBeginDidFinish late"}));
    // The download callback is called by hand after the slot has ended. It must not bring the view
    // back or restart the countdown.
    manager->didDownLoadImage(url, ui::Image::solid(4, 4, ui::Pixel{0, 255, 0, 255}));
    driver.advance(15);
    EXPECT_TRUE(manager->adBeginImageView->isHidden());
    EXPECT_EQ(rec->count("AdBeginDidFinish late"), 1u);
}

// Whatever is wrong with the advert, the slot must still report its ending, since that report is
// how the delegate learns that the advert is over. None of these cases gets as far as WillLoad.
TEST_F(PlayerAdTest, BeginAdvertsThatCannotShowStillEnd) {
    struct Case {
        const char* name;
        ZVAdvertisementPtr ad;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases{
        {"no show URL", advert("e", "1", "", 10), {"AdBeginDidFinish e"}},
        {"unknown kind", advert("k", "7", "http://127.0.0.1:9/x", 10), {"AdBeginDidFinish k"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rec->calls.clear();
        serveList({c.ad});
        manager->showAdWithChannelId("c1", "1");
        pump();
        EXPECT_EQ(rec->calls, c.calls);
    }
    // A portal-list begin advert with no web view to show in.
    rec->calls.clear();
    // Type "2" on the portal route needs a web view, and this test never calls setAdWebViews.
    serveList({advert("w", "2", "http://127.0.0.1:9/page.html", 10)});
    manager->showAdBeginWithAdId(std::nullopt);
    pump();
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"AdBeginDidFinish w"}));
}

TEST_F(PlayerAdTest, PortalBeginPageCountsDownOnceLoadedAndEndsAtOnceWhenItFails) {
    auto begin = ui::create<ui::WebView>(layer->bounds());
    auto pause = ui::create<ui::WebView>(ui::Rect{184, 85, 200, 150});
    layer->addSubview(begin);
    layer->addSubview(pause);
    // The caller makes the web views and adds them to the layer; the manager is only handed them.
    manager->setAdWebViews(begin, pause);
    const std::string page = "http://127.0.0.1:9/advert.html";
    serveList({advert("p", "2", page, 5)});
    manager->showAdBeginWithAdId(std::string("p"));
    // True as soon as the advert is requested, even before pump(), and false again once the page
    // has loaded and shows.
    EXPECT_TRUE(manager->isAdBeginWillShow());
    pump();
    driver.advance(0.1);  // the page loads
    EXPECT_EQ(begin->requestedURLs(), (std::vector<std::string>{page}));
    EXPECT_FALSE(begin->isHidden());
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"AdBeginWillLoad p", "AdBeginDidLoad p"}));
    EXPECT_FALSE(manager->isAdBeginWillShow());
    // The countdown label moves into the web view, so it is seen and hidden together with the
    // page.
    EXPECT_EQ(manager->labelAdBeginTimeCountDown->superview(), begin);
    // The count starts when the page has loaded, not at the request. Up to 0.1 second of it was
    // used above, so five more seconds are enough to pass the end.
    driver.advance(5);
    EXPECT_EQ(rec->calls.back(), "AdBeginDidFinish p");
    EXPECT_TRUE(begin->isHidden());

    rec->calls.clear();
    // The same address is now made to fail. The advert ends without DidLoad and without waiting
    // for its five seconds.
    begin->failLoads(page, core::Error{"net", -1, "refused"});
    manager->showAdBeginWithAdId(std::string("p"));
    pump();
    driver.advance(0.1);
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"AdBeginWillLoad p", "AdBeginDidFinish p"}));
}

// The advert has a duration of 0 because a pause picture is not timed: it stays through 60 seconds
// and goes only when finishAdPause is called.
TEST_F(PlayerAdTest, PauseImageShowsUntilTheScreenEndsIt) {
    serveList({}, {advert("pz", "1", cachedImage("pause"), 0, "live:channel=1")});
    manager->showAdWithChannelId("c1", "2");
    pump();
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"AdPauseWillLoad pz"}));
    EXPECT_FALSE(manager->adPauseImageView->isHidden());
    driver.writePng(pngPath("playerui-advert-pause.png"));
    driver.advance(60);
    EXPECT_FALSE(manager->adPauseImageView->isHidden());
    // A target that opens nothing is not reported.
    ASSERT_TRUE(driver.tap(manager->adPauseImageView));
    EXPECT_EQ(rec->calls.size(), 1u);
    manager->finishAdPause();
    EXPECT_TRUE(manager->adPauseImageView->isHidden());
    EXPECT_EQ(rec->calls.back(), "AdPauseDidFinish pz");
    // Its image arriving after the end stays away.
    manager->didDownLoadImage(manager->adPause->adShowUrl, ui::Image::solid(2, 2, ui::Pixel{1, 2, 3, 255}));
    EXPECT_TRUE(manager->adPauseImageView->isHidden());
}

TEST_F(PlayerAdTest, TargetKindsAndWhatATapOpens) {
    struct Case {
        const char* target;
        std::optional<std::string> judged;
        std::optional<std::string> web;
    };
    const std::vector<Case> cases{
        {"http://ads.example/x?a=%20b", "http://ads.example/x?a=%20b", "http://ads.example/x?a=%20b"},
        {"https://ads.example/", "https://ads.example/", "https://ads.example/"},
        {"live:channelId=3", std::nullopt, std::nullopt},
        {"service:pay", std::nullopt, std::nullopt},
        {"website:abc", std::nullopt, std::nullopt},
        {"advert:https://ads.example/p", "https://ads.example/p", "https://ads.example/p"},
        {"advert:file:///etc/passwd", "file:///etc/passwd", std::nullopt},
        {"file:///etc/passwd", "file:///etc/passwd", std::nullopt},
        {"omvela://pay", "omvela://pay", std::nullopt},
        {"", "", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZVPlayerAd::adTargetUrlJudge(c.target), c.judged) << c.target;
        EXPECT_EQ(ZVPlayerAd::webTargetOf(c.target), c.web) << c.target;
    }
}

TEST_F(PlayerAdTest, BeginImageTapEndsTheAdvertOnlyForAWebTarget) {
    for (const auto& [target, opens] :
         std::vector<std::pair<std::string, bool>>{{"live:channel=1", false}, {"http://127.0.0.1:9/land", true}}) {
        SCOPED_TRACE(target);
        rec->calls.clear();
        serveList({advert("t", "1", cachedImage("tap"), 10, target)});
        manager->showAdWithChannelId("c1", "1");
        pump();
        ASSERT_TRUE(driver.tap(manager->adBeginImageView));
        if (opens) {
            // The ending is reported before the hit, so a delegate handling onHitAdBegin finds the
            // advert already over.
            EXPECT_EQ(rec->calls,
                      (std::vector<std::string>{"AdBeginWillLoad t", "AdBeginDidFinish t", "onHitAdBegin t"}));
        } else {
            EXPECT_EQ(rec->calls, (std::vector<std::string>{"AdBeginWillLoad t"}));
            EXPECT_TRUE(manager->isAdBeginShowing());
            // A tap that opens nothing leaves the advert running, so it is ended by hand before
            // the next round uses the slot.
            manager->finishAdBegin();
        }
    }
}

// The clip becomes ready 0.2 seconds after it is asked for, which leaves a waiting phase to check
// between WillPlay and DidPlay.
TEST_F(PlayerAdTest, VideoAdvertCountsDownFromItsDurationAndEndsOneSecondAfterZero) {
    const std::string clip = "http://127.0.0.1:9/advert-15.m3u8";
    fake->script(clip, clipScript(0.2, 15));
    serveList({}, {}, {advert("v", "2", clip, 15, "https://127.0.0.1:9/land")});
    manager->showVideoAdBeginWithAdId(std::nullopt);
    pump();
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"AdVideoBeginWillPlay v"}));
    EXPECT_FALSE(manager->viewAVPlayer->isHidden());
    // The waiting label is found by its tag. It covers the time until the item is ready and hides
    // when DidPlay is sent.
    EXPECT_FALSE(manager->viewAVPlayer->viewWithTag(ZVPlayerAd::kWaitingLabelTag)->isHidden());
    const double start = core::RunLoop::main().now();
    driver.advance(0.5);
    EXPECT_EQ(rec->calls.back(), "AdVideoBeginDidPlay v");
    EXPECT_TRUE(manager->viewAVPlayer->viewWithTag(ZVPlayerAd::kWaitingLabelTag)->isHidden());
    // The last call was just checked to be DidPlay, so the last time is the moment the clip became
    // ready.
    const double readyAt = rec->times.back();
    // About 1.3 seconds after ready the label still reads the full 15, which fits an ending 16
    // seconds after ready, not 15.
    driver.advance(1);
    EXPECT_EQ(manager->labVideoAdTimer->text(), "广告剩余15秒");
    EXPECT_TRUE(manager->isVideoAdBeginShowing());

    // Taps: the video tap hands a web target to the system, the back button only reports.
    ASSERT_TRUE(driver.tap(manager->viewAVPlayer));
    ASSERT_TRUE(driver.tap(manager->btnVideoAdBack));
    // One opened address after two taps shows that the back button opens nothing itself; leaving
    // the player is up to the delegate.
    EXPECT_EQ(ui::Application::shared().openedURLs(), (std::vector<std::string>{"https://127.0.0.1:9/land"}));
    EXPECT_EQ(rec->count("onHitAdVideoBegin v"), 1u);
    EXPECT_EQ(rec->count("onHitAdVideoBeginBackButton v"), 1u);

    driver.advance(30);
    ASSERT_EQ(rec->calls.back(), "AdVideoBeginDidFinish v");
    // Fitted at ready: 15 … 0 at one-second ticks from then.
    EXPECT_NEAR(rec->times.back() - readyAt, 16.0, 1e-6);
    EXPECT_GT(readyAt, start);
    EXPECT_FALSE(manager->isVideoAdBeginShowing());
    EXPECT_TRUE(manager->viewAVPlayer->isHidden());
    // The view lets go of its player at the end, so nothing goes on playing behind the hidden
    // view.
    EXPECT_EQ(manager->viewAVPlayer->player(), nullptr);
}

// The advert says 15 seconds and the clip lasts 3. Ten seconds of advance would not reach an
// ending at 16, so the test passes only if the countdown was cut to the clip.
TEST_F(PlayerAdTest, VideoCountdownFitsAShorterClip) {
    const std::string clip = "http://127.0.0.1:9/advert-3.mp4";
    fake->script(clip, clipScript(0, 3));
    serveList({}, {}, {advert("s", "2", clip, 15)});
    manager->showVideoAdBeginWithAdId(std::nullopt);
    pump();
    driver.advance(0.01);
    const double readyAt = rec->times.back();
    driver.advance(10);
    ASSERT_EQ(rec->calls.back(), "AdVideoBeginDidFinish s");
    EXPECT_NEAR(rec->times.back() - readyAt, 4.0, 1e-6);
}

// Checks that leaving the foreground stops the countdown where it is, and that returning restarts
// only an advert that was stopped that way.
TEST_F(PlayerAdTest, ResigningFreezesARunningVideoAdvertAndOnlyThatResumes) {
    // Nothing running: a return to the foreground sends nothing.
    ui::Application::shared().resignActive();
    ui::Application::shared().becomeActive();
    driver.advance(3);
    EXPECT_TRUE(rec->calls.empty());

    const std::string clip = "http://127.0.0.1:9/advert-15.m3u8";
    fake->script(clip, clipScript(0, 15));
    serveList({}, {}, {advert("v", "2", clip, 15)});
    manager->showVideoAdBeginWithAdId(std::nullopt);
    pump();
    driver.advance(5.5);
    ui::Application::shared().resignActive();
    // Read straight after resigning, so that the 100 seconds which follow can be shown to take
    // nothing from it.
    const double remaining = manager->durationVideoAd;
    driver.advance(100);
    EXPECT_EQ(rec->count("AdVideoBeginDidFinish v"), 0u);
    EXPECT_DOUBLE_EQ(manager->durationVideoAd, remaining);
    ui::Application::shared().becomeActive();
    // The second DidPlay is sent inside becomeActive, with no pump() needed. A delegate must
    // therefore expect DidPlay more than once for one advert.
    EXPECT_EQ(rec->count("AdVideoBeginDidPlay v"), 2u);
    // The end comes one second after the remaining time has run out. With 10 seconds left it falls
    // at 11, between the checks at 10.5 and 11.5.
    driver.advance(remaining + 0.5);
    EXPECT_EQ(rec->count("AdVideoBeginDidFinish v"), 0u);
    driver.advance(1);
    EXPECT_EQ(rec->count("AdVideoBeginDidFinish v"), 1u);
}

// Starting a second video advert while the first still runs must drop the observation of the first
// item; otherwise its later changes would still reach the manager.
TEST_F(PlayerAdTest, ASecondVideoAdvertEndsTheFirstItemsObservation) {
    const std::string one = "http://127.0.0.1:9/one.mp4", two = "http://127.0.0.1:9/two.mp4";
    fake->script(one, clipScript(0, 15));
    fake->script(two, clipScript(0, 15));
    // A begin advert of type "2" on the channel route goes to the video slot, so it is
    // viewAVPlayer that plays it.
    serveList({advert("one", "2", one, 15)});
    manager->showAdWithChannelId("c1", "1");
    pump();
    driver.advance(0.1);
    // Holding the item here keeps it alive after it is replaced, so that its observation count can
    // still be read.
    auto first = manager->viewAVPlayer->player()->currentItem();
    EXPECT_EQ(first->observationCount(), 1u);
    serveList({advert("two", "2", two, 15)});
    manager->showAdWithChannelId("c1", "1");
    pump();
    driver.advance(0.1);
    EXPECT_EQ(first->observationCount(), 0u);
    auto second = manager->viewAVPlayer->player()->currentItem();
    EXPECT_NE(second, first);
    // Ending the advert by hand removes the observation as well, just as replacing it did.
    manager->finishVideoAdBegin();
    EXPECT_EQ(second->observationCount(), 0u);
}

// An item that fails goes straight from WillPlay to DidFinish. No DidPlay is sent, and the slot
// does not wait for the 15 seconds.
TEST_F(PlayerAdTest, AFailedVideoItemEndsTheAdvert) {
    const std::string clip = "http://127.0.0.1:9/broken.m3u8";
    fake->script(clip, clipScript(0, 15, "broken"));
    serveList({}, {}, {advert("f", "2", clip, 15)});
    manager->showVideoAdBeginWithAdId(std::nullopt);
    pump();
    driver.advance(0.5);
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"AdVideoBeginWillPlay f", "AdVideoBeginDidFinish f"}));
    EXPECT_FALSE(manager->isVideoAdBeginShowing());
}

TEST_F(PlayerAdTest, SetUpsMoveTheSameViewsAndObserveTheApplicationOnce) {
    auto other = ui::create<ui::View>(ui::Rect{0, 0, 480, 300});
    auto beginView = manager->adBeginImageView;
    // Counted after SetUp has already run the three set-ups once, so an unchanged number shows
    // that repeating them adds no observer.
    const auto resignObservers =
        core::NotificationCenter::defaultCenter().observerCount(ui::kApplicationWillResignActiveNotification);
    manager->setupAdWebViewBeginWithBaseView(other, other->bounds());
    manager->setupAdWebViewPauseWithBaseView(other, {10, 10, 200, 150});
    manager->setupAdVideoViewBeginWithBaseView(other);
    // The view is moved to the new parent and resized, not made again, so pointers to it stay
    // valid across set-ups.
    EXPECT_EQ(manager->adBeginImageView, beginView);
    EXPECT_EQ(beginView->superview(), other);
    EXPECT_EQ(beginView->frame(), other->bounds());
    EXPECT_EQ(manager->viewAVPlayer->frame(), other->bounds());
    EXPECT_EQ(core::NotificationCenter::defaultCenter().observerCount(ui::kApplicationWillResignActiveNotification),
              resignObservers);
}

// An empty user is a guest, for whom only the value "1" under key 213 allows skipping: "0", "yes"
// and no key all refuse. For a signed-in user the account's answer decides and the key is ignored,
// so u1 with "1" but a false answer cannot skip.
TEST_F(PlayerAdTest, SkipRuleForGuestsAndMembers) {
    struct Case {
        const char* user;
        std::optional<std::string> key213;
        bool accountAnswer;
        bool skip;
    };
    const std::vector<Case> cases{
        {"", std::string("1"), false, true},    {"", std::string("0"), true, false},
        {"", std::string("yes"), true, false},  {"", std::nullopt, true, false},
        {"u1", std::string("1"), false, false}, {"u1", std::nullopt, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.user) + " " + c.key213.value_or("none"));
        core::Json config = {{"2", "http://127.0.0.1:9/live"}};
        // With no value the key is left out of the configuration altogether, which is a different
        // case from an empty or "0" entry.
        if (c.key213) config["213"] = *c.key213;
        portal().answer("getConfig", zvtest::Answer::ok(config));
        // The configuration has to be loaded again in each round, before the question is asked, or
        // the answer would rest on the round before.
        ZVSystemUtil::sharedSingleton().getConfigUseCache(ZVSystemUtil::kConfigAllKey);
        ZVPreferenceUtil::setGlobalKey("user_current", std::string(c.user));
        ZVAccountUtil::sharedSingleton()->setIsUserCanSkipAd(c.accountAnswer);
        EXPECT_EQ(ZVPlayerAd::isCanSkipAd(), c.skip);
    }
}

// Takes a pause page through load, tap and end, then offers an address that must not be loaded.
TEST_F(PlayerAdTest, PortalPausePageShowsWhenLoadedAndGoesWithItsAdvert) {
    auto begin = ui::create<ui::WebView>(layer->bounds());
    auto pause = ui::create<ui::WebView>(ui::Rect{184, 85, 200, 150});
    layer->addSubview(begin);
    layer->addSubview(pause);
    manager->setAdWebViews(begin, pause);
    const std::string page = "http://127.0.0.1:9/pause.html";
    serveList({}, {advert("pp", "3", page, 0)});
    manager->showAdPauseWithAdId(std::nullopt);
    pump();
    driver.advance(0.1);
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"AdPauseWillLoad pp", "AdPauseDidLoad pp"}));
    EXPECT_FALSE(pause->isHidden());
    // The default target from advert() is an http address, so this tap is reported, unlike the
    // live: target in the pause image test.
    ASSERT_TRUE(driver.tap(pause));
    EXPECT_EQ(rec->calls.back(), "onHitAdPause pp");
    manager->finishAdPause();
    EXPECT_TRUE(pause->isHidden());
    // A show address that is no web page is not loaded, and the slot ends.
    rec->calls.clear();
    serveList({}, {advert("pf", "3", "file:///etc/passwd", 0)});
    manager->showAdPauseWithAdId(std::nullopt);
    pump();
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"AdPauseDidFinish pf"}));
    // The web view's request list still holds only the first page, which shows that the file
    // address was refused before it reached the view.
    EXPECT_EQ(pause->requestedURLs(), (std::vector<std::string>{page}));
}
