// Which advert the screen asks for at the start and at a pause, and how the
// controls are locked and freed around it, on the real engine.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include "foundation/ZVImageUtil.h"
#include "platform/core/FileLocations.h"
#include "platform/ui/Image.h"

#include "platform/core/Dispatch.h"
#include "playerui/ZVPlayerNavigationBar.h"
#include "playerui/testing/ZViPhonePlayerViewControllerTestFixture.h"

using namespace zvplayeruitest;
using Screen = ZViPhonePlayerViewController;
using zvtest::Answer;

namespace {

// The advert service, answering nothing and recording each question with the queue it ran on.
struct AdSourceRecorder {
    // Guards the list of calls, because questions may arrive on a worker queue while the test
    // reads them on the main thread.
    std::mutex mutex;
    std::vector<std::string> calls;
    bool videoAd = false;
    // Starts true and is cleared by the first question asked on the main thread outside
    // global-queue work. Nothing sets it back, so one wrong call marks the whole test.
    bool offMain = true;
    void note(std::string call) {
        std::lock_guard lock(mutex);
        calls.push_back(std::move(call));
        // The main thread may itself be carrying out work meant for the global queue, and such a
        // call still counts as off the main thread.
        if (core::dispatch::isMainThread() && !core::dispatch::isHoldingGlobalWork()) offMain = false;
    }
    // Starts from a service without adverts and replaces the questions under test. The functions
    // keep a pointer to this recorder, so it must outlive the screens that use them. Empty lists
    // mean that play has to go on without an advert.
    void install(zvtest::ScreensRecorder& screens) {
        ZVPlayerAdverts s = zvtest::ScreensRecorder::noAdverts();
        // Reads the flag when asked, so a test may change videoAd after installing.
        s.isGotVideoAd = [this] { return videoAd; };
        s.beginList = [this] {
            note("begin list");
            return ZVPlayerAdverts::List{};
        };
        s.pauseList = [this] {
            note("pause list");
            return ZVPlayerAdverts::List{};
        };
        s.videoBeginList = [this] {
            note("video list");
            return ZVPlayerAdverts::List{};
        };
        s.withChannelId = [this](const std::string& id, const std::string& type) {
            note("channel " + id + " " + type);
            return ZVPlayerAdverts::List{};
        };
        s.withColumnId = [this](const std::string& id, const std::string& type) {
            note("column " + id + " " + type);
            return ZVPlayerAdverts::List{};
        };
        s.withAbsTime = [this](const std::string& t, const std::string& id, const std::string& type) {
            note("time " + t + " " + id + " " + type);
            return ZVPlayerAdverts::List{};
        };
        screens.serveAdverts(std::move(s));
    }
    // Returns a copy made under the lock, so the caller can compare it while further questions
    // come in.
    std::vector<std::string> snapshot() {
        std::lock_guard lock(mutex);
        return calls;
    }
};

}  // namespace

class PlayerAdvertsTest : public PlayerScreenTest {
protected:
    // The questions asked once at least `n` have come: a pause reaches the
    // advert service only after the engine has reported it, which a loaded
    // machine may do a little later.
    std::vector<std::string> awaitCalls(size_t n) {
        // Gives up after 100 rounds of at most 0.05 s of waiting, about 5 s in all. It then
        // returns whatever has come, so a missing question shows up as a failed comparison instead
        // of a hang.
        for (int round = 0; round < 100 && source.snapshot().size() < n; ++round) {
            pump();
            if (source.snapshot().size() < n)
                core::RunLoop::main().runUntil([&] { return source.snapshot().size() >= n; }, 0.05);
        }
        return source.snapshot();
    }
    // Takes the value of entry "213" and gives the whole configuration answer again with it. It
    // has to be called before the screen is opened.
    void withAdvertKey(const char* value) {
        portal().answer("getConfig", Answer::ok({{"4", portal().address() + "auth"}, {"42", 60}, {"213", value}}));
        // The configuration is cached before the screen opens, as at start-up.
        ZVSystemUtil::sharedSingleton().getConfig("0");
    }
    // Opens a ten-second recording on channel C1. The charge sits on the channel, not on the
    // programme.
    std::shared_ptr<Screen> openCatchUp(long long charges) {
        auto epg = std::make_shared<ZVEpg>();
        epg->programID = "E1";
        epg->startTime = "20260101000000";
        epg->endTime = "20260101000010";
        epg->historyUrl = core::Json{{"sd", media->origin().url("/rec/20260101000000.mp4")}};
        auto channel = std::make_shared<ZVLiveInfo>();
        channel->channelID = "C1";
        channel->charges = charges;
        return open(
            [&](Screen& s) { s.setiPhonePlayerWithPlaybackChannelAndPlaybackEpg(channel, epg, std::nullopt, root); });
    }
    // Opens one of three roads into the player with a given charge. A kind other than "live" and
    // "vod" falls through to catch-up.
    std::shared_ptr<Screen> openKind(const std::string& kind, long long charges) {
        if (kind == "live") {
            auto c = liveChannel();
            c->liveInfo->charges = charges;
            return open([&](Screen& s) { s.setiPhonePlayerWithLiveInfoWithCurEpg(c, 0, root); });
        }
        if (kind == "vod") {
            auto info = chargedProgramme();
            info->charges = charges;
            // The expected question names the column COL1 and not this id, so the row also shows
            // that the advert id does not take the column's place.
            info->adId = "AD7";
            return openVod({}, info);
        }
        return openCatchUp(charges);
    }
    AdSourceRecorder source;
};

// Without an advert key the charge decides: 0 asks, while 1 and -1 do not. Live asks by channel, a
// programme by column, and catch-up by start time and channel. With key "0" the charge no longer
// matters, and the video list is taken if there is a video advert. Key "1" asks nothing, even for
// a free programme.
TEST_F(PlayerAdvertsTest, TheBeginAdvertIsAskedForByTheAdvertKeyOrTheChargeAndPlayStartsEitherWay) {
    struct Row {
        const char* kind;
        const char* key;  // value of "213", or none
        bool videoAd;
        long long charges;
        // The expected questions in order; the trailing "1" marks the begin advert, as "2" marks
        // the pause advert further down.
        std::vector<std::string> calls;
    };
    const std::vector<Row> rows{
        {"live", nullptr, false, 0, {"channel C1 1"}},
        {"live", nullptr, false, 1, {}},
        {"live", nullptr, false, -1, {}},
        {"vod", nullptr, false, 0, {"column COL1 1"}},
        {"vod", nullptr, false, 1, {}},
        {"vod", nullptr, false, -1, {}},
        {"catch-up", nullptr, false, 0, {"time 20260101000000 C1 1"}},
        {"catch-up", nullptr, false, -1, {}},
        {"live", "0", false, 0, {"begin list"}},
        {"vod", "0", true, 1, {"video list"}},
        {"vod", "1", true, 0, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.kind) + " key " + (r.key ? r.key : "none") + " charges " +
                     std::to_string(r.charges) + (r.videoAd ? " video" : ""));
        source.calls.clear();
        source.videoAd = r.videoAd;
        source.install(*recorder);
        if (r.key) withAdvertKey(r.key);
        auto s = openKind(r.kind, r.charges);
        // The service has answered with empty lists, so a frame here proves that neither an empty
        // answer nor an unasked question holds up play.
        ASSERT_TRUE(waitForFrame());
        EXPECT_EQ(source.calls, r.calls);
        EXPECT_TRUE(source.offMain);
        // Whatever the road, the sliders and buttons are free once play runs.
        auto bar = s->playBar();
        // Live uses the time-shift slider and the other two kinds use the ordinary one, so the
        // check has to pick the one in use.
        auto slider = std::string(r.kind) == "live" ? bar->progressViewTimeMove : bar->progressView;
        EXPECT_TRUE(slider->isUserInteractionEnabled());
        EXPECT_TRUE(bar->playButton->isUserInteractionEnabled());
        EXPECT_FALSE(bar->isHidden());
        // Takes the row's screen down before the configuration changes: dismiss, let it settle,
        // drop the fixture's hold and run what is still queued.
        s->cleanAndDismissPlayer();
        driver.settle();
        screen.reset();
        pump();
        // Drops the cached configuration, and the next line answers without "213". Otherwise a key
        // from one row would decide the next.
        ZVSystemUtil::resetForTests();
        portal().answer("getConfig", Answer::ok({{"4", portal().address() + "auth"}, {"42", 60}}));
    }
}

TEST_F(PlayerAdvertsTest, APauseAsksForThePauseAdvertOfAFreeProgramme) {
    source.install(*recorder);
    auto s = openKind("live", 0);
    ASSERT_TRUE(waitForFrame());
    // The button pauses only once the engine has said it plays; a loaded
    // machine may say so after the first picture.
    ASSERT_TRUE(waitFor([&] { return s->playBar()->playButton->isSelected(); }));
    // Forgets the begin advert's question, so the list that follows holds what the pause asked.
    source.calls.clear();
    ASSERT_TRUE(driver.tap(s->playBar()->playButton));
    // The same question by channel as at the start, with type "2" in place of "1".
    EXPECT_EQ(awaitCalls(1), std::vector<std::string>{"channel C1 2"});
}

TEST_F(PlayerAdvertsTest, WithTheAdvertKeyAPauseAsksForThePortalsPauseList) {
    source.install(*recorder);
    withAdvertKey("0");
    // The charge of 1 would rule out an advert by column; with the key at "0" the pause list is
    // asked for all the same.
    auto s = openKind("vod", 1);
    ASSERT_TRUE(waitForFrame());
    // The button pauses only once the engine has said it plays; a loaded
    // machine may say so after the first picture.
    ASSERT_TRUE(waitFor([&] { return s->playBar()->playButton->isSelected(); }));
    source.calls.clear();
    ASSERT_TRUE(driver.tap(s->playBar()->playButton));
    EXPECT_EQ(awaitCalls(1), std::vector<std::string>{"pause list"});
}

// The programme is free and no key is set, which for a streamed programme leads to a column
// question. The local path alone has to suppress it, both at the start and at a pause.
TEST_F(PlayerAdvertsTest, ALocalFileGetsNoAdvertAndNoColumnAdvertAtAPause) {
    source.install(*recorder);
    auto dir = std::filesystem::path(core::files::caches()) / "download";
    std::filesystem::create_directories(dir);
    auto path = dir / "local.mp4";
    // Overwrites a copy left by an earlier run, since copy_file would otherwise throw on an
    // existing target.
    std::filesystem::copy_file(media->media().counter.mp4, path, std::filesystem::copy_options::overwrite_existing);
    auto info = chargedProgramme();
    info->charges = 0;
    auto s = openVod(path.string(), info);
    ASSERT_TRUE(waitForFrame());
    EXPECT_TRUE(source.calls.empty());
    ASSERT_TRUE(driver.tap(s->playBar()->playButton));
    pump();
    EXPECT_TRUE(source.calls.empty());
}

// Follows one advert through its whole life: controls hidden and locked, the countdown, then the
// release and the start of play.
TEST_F(PlayerAdvertsTest, ATenSecondImageAdvertLocksTheControlsAndPlayStartsWhenItEnds) {
    std::ofstream(media->origin().folder() + "/screen-begin.png", std::ios::binary)
        << ui::Image::solid(284, 160, ui::Pixel{30, 90, 200, 255})->pngData();
    const std::string url = media->origin().url("/screen-begin.png");
    // Loads the picture ahead of time and polls until it is there. The screen can then show the
    // advert as it opens, and the test can check it without waiting.
    ZVImageUtil::sharedSingleton()->getImageByUrl(url, true);
    ASSERT_TRUE(waitFor([&] { return ZVImageUtil::sharedSingleton()->getImageByUrl(url, false) != nullptr; }));
    auto ad = std::make_shared<ZVAdvertisement>();
    ad->adID = "img";
    ad->adType = "1";
    ad->adShowUrl = url;
    ad->adDuration = 10;
    ZVPlayerAdverts s = zvtest::ScreensRecorder::noAdverts();
    s.withColumnId = [ad](const std::string&, const std::string& type) {
        // Answers the begin question alone, so a question of type "2" would get an empty list.
        return type == "1" ? ZVPlayerAdverts::List{ad} : ZVPlayerAdverts::List{};
    };
    recorder->serveAdverts(std::move(s));
    auto info = chargedProgramme();
    info->charges = 0;
    auto screen = openVod({}, info);
    auto bar = screen->playBar();
    auto manager = ZVPlayerAd::sharedSingleton();
    ASSERT_TRUE(manager->isAdBeginShowing());
    EXPECT_EQ(manager->labelAdBeginTimeCountDown->text(), "广告剩余10秒");
    EXPECT_TRUE(bar->isHidden());
    EXPECT_TRUE(screen->navBar()->isHidden());
    EXPECT_FALSE(bar->progressView->isUserInteractionEnabled());
    EXPECT_FALSE(bar->playButton->isUserInteractionEnabled());
    auto vod = screen->videoPlayer()->playerVodController;
    // The programme must wait for the advert and not run unseen behind it.
    EXPECT_NE(vod->playbackState(), media::MoviePlaybackStatePlaying);
    driver.advance(9.99);
    // With 0.01 s left the label still says one second, so the remaining time is not rounded down
    // to zero.
    EXPECT_EQ(manager->labelAdBeginTimeCountDown->text(), "广告剩余1秒");
    EXPECT_NE(vod->playbackState(), media::MoviePlaybackStatePlaying);
    // Takes the total to 10.01 s, just past the advert's ten seconds.
    driver.advance(0.02);
    EXPECT_FALSE(manager->isAdBeginShowing());
    EXPECT_FALSE(bar->isHidden());
    EXPECT_TRUE(bar->progressView->isUserInteractionEnabled());
    EXPECT_TRUE(bar->playButton->isUserInteractionEnabled());
    // The controls are free as soon as the advert ends, but the engine reports playing a little
    // later, so that state is waited for.
    ASSERT_TRUE(waitFor([&] { return vod->playbackState() == media::MoviePlaybackStatePlaying; }));
    ASSERT_TRUE(waitForFrame());
}
