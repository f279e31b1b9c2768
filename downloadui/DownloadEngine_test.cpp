// The download views on the real engine: the shared manager fetching an
// FFmpeg-made MP4 and HLS programme from a loopback origin, the episode view
// started, paused and resumed by taps as the detail page's grid does, the list
// tiles in a stand-in of the media library. At every run-loop pass of every
// download the views show exactly what the manager last announced.
#include <gtest/gtest.h>

#include <map>

#include "downloadui/ZVDownloadVodInfoView.h"
#include "downloadui/ZVVodDetailEpisodeDownloadAtomView.h"
#include "downloadui/testing/DownloadGridHost.h"
#include "downloadui/testing/DownloadUiTestFixture.h"

namespace {

using namespace ui;
using zvdownloaduitest::DownloadUiTest;
using zvtest::OriginFault;

// What the manager announced last for one entry, and whether the views
// showed it at every pass.
class Announced {
public:
    explicit Announced(std::string id) : id_(std::move(id)) {
        core::NotificationCenter::defaultCenter().addObserver(this, "", [this](const core::Notification& n) {
            if (n.name.rfind(id_ + "_", 0) != 0) return;
            const std::string suffix = n.name.substr(id_.size() + 1);
            static const std::map<std::string, std::pair<std::string, long>> kStates = {
                {kNotiStatusWaiting, {"等待中", 1}}, {kNotiStatusDownloading, {"下载中", 2}},
                {kNotiStatusPaused, {"暂停中", 3}},  {kNotiStatusDownloaded, {"已下载", 4}},
                {kNotiStatusFail, {"下载失败", 5}},  {kNotiStatusDelete, {"下载", 0}}};
            if (suffix == kNotiStatusProgressChange) {
                if (auto p = core::infoGet<float>(n.userInfo, kKeyDownloadProgress)) progress = *p;
                text = "下载中";
                maxProgress = std::max(maxProgress, progress);
                ++progressSteps;
            } else if (auto it = kStates.find(suffix); it != kStates.end()) {
                text = it->second.first;
                if (it->second.second) status = it->second.second;
                if (suffix == kNotiStatusDelete) progress = 0, progressSeen = false;
                states.push_back(it->second.second);
            }
            if (suffix == kNotiStatusProgressChange) progressSeen = true;
        });
    }
    ~Announced() { core::NotificationCenter::defaultCenter().removeObserver(this); }

    // Checks the views against the announcements; the first mismatch is kept.
    void check(const ZVVodDetailEpisodeDownloadAtomView& view, const ZVDownloadVodInfoView* tile) {
        ++passes;
        auto fail = [&](const std::string& what) {
            if (mismatch.empty()) mismatch = what + " at pass " + std::to_string(passes);
        };
        if (view.labDownloadStatus->text() != text)
            fail("episode text " + view.labDownloadStatus->text() + " for " + text);
        const double bar = view.btEpisodeItem->frame().size.width * progress;
        if (std::abs(view.imgvProgress->frame().size.width - bar) > 1e-9) fail("episode bar");
        if (!tile || tile->isDownloaded) return;
        if (progressSeen && tile->labProgress->text() != ZVDownloadVodInfoView::percentText(progress))
            fail("tile percentage " + tile->labProgress->text());
        std::shared_ptr<Button> want = status == 2                    ? tile->btDownloading
                                       : status == 3                  ? tile->btPausing
                                       : (status == 1 || status == 5) ? tile->btWaiting
                                                                      : nullptr;
        for (const auto& b : {tile->btDownloading, tile->btWaiting, tile->btPausing})
            if (status != 0 && b->isHidden() == (b == want)) fail("tile button for state " + std::to_string(status));
    }

    std::string text = "下载";
    float progress = 0, maxProgress = 0;
    bool progressSeen = false;
    long status = 0;
    int progressSteps = 0, passes = 0;
    std::vector<long> states;
    std::string mismatch;

    // The states announced, for a failure message.
    std::string trail() const {
        std::string out = "states";
        for (long st : states) out += " " + std::to_string(st);
        return out + ", progress " + std::to_string(progress) + ", " + mismatch;
    }

private:
    std::string id_;
};

class DownloadEngineTest : public DownloadUiTest {
protected:
    void SetUp() override {
        DownloadUiTest::SetUp();
        if (!startOrigin()) GTEST_SKIP() << "ffmpeg is not installed or could not make the test media; skipped";
        host = zvtest::DownloadGridHost::create();
        window->addSubview(host->view);
    }
    void TearDown() override {
        views.clear();
        host.reset();
        DownloadUiTest::TearDown();
    }

    // An episode view whose taps do what the detail page's download grid
    // does: the first adds the episode and selects the button, the next ones
    // toggle the entry.
    std::shared_ptr<ZVVodDetailEpisodeDownloadAtomView> episodeView(const ZVVodItemPtr& item) {
        auto view = create<ZVVodDetailEpisodeDownloadAtomView>(100, item);
        view->setFrame(Rect(5, 450, 100, 80.6));
        view->btEpisodeItem->setTitle(item->episodeName.value_or(""));
        view->btEpisodeItem->addTarget(
            this,
            [item](Control& b) {
                auto manager = ZVDownloadManager::sharedSingleton();
                if (b.isSelected()) {
                    manager->changeDownloadStatus(*item->programItemID);
                    return;
                }
                manager->addVodDownloadItem(item, nullptr);
                b.setSelected(true);
            },
            TouchUpInside);
        window->addSubview(view);
        views.push_back(view);
        return view;
    }
    // Runs until `done`, checking the views at every pass.
    // With `letTimePass`, virtual time moves between the checked passes too,
    // so the downloader's retry timers fire.
    bool runChecking(Announced& a, const ZVVodDetailEpisodeDownloadAtomView& view, const std::string& id,
                     const std::function<bool()>& done, bool letTimePass = false) {
        auto checked = [&] {
            a.check(view, host->tileFor(id).get());
            return done();
        };
        if (!letTimePass) return waitFor(checked);
        for (int i = 0; i < 600; ++i) {
            if (core::RunLoop::main().runUntil(checked, 0.05)) return true;
            core::RunLoop::main().runFor(0.5);
        }
        return checked();
    }

    std::shared_ptr<zvtest::DownloadGridHost> host;
    std::vector<std::shared_ptr<View>> views;
};

TEST_F(DownloadEngineTest, Mp4PausedByATapResumesByRangeAndFinishes) {
    const size_t size = mp4Size();
    origin->setFault("/vod.mp4", OriginFault{.times = 1, .stallAfter = static_cast<long long>(size / 3)});
    auto item = episode("m1", mp4Url());
    Announced a("m1");
    auto view = episodeView(item);

    ASSERT_TRUE(driver.tap(view->btEpisodeItem));
    EXPECT_TRUE(view->btEpisodeItem->isSelected());
    ASSERT_TRUE(host->tileFor("m1")) << "the library rebuilt on the added entry";
    ASSERT_TRUE(runChecking(a, *view, "m1", [&] { return a.progress > 0.2f; })) << a.trail();
    auto tile = host->tileFor("m1");
    EXPECT_FALSE(tile->btDownloading->isHidden());
    EXPECT_FALSE(tile->labSpeed->isHidden());
    // The speed follows the download: what came in the last second, then
    // nothing while the origin holds the body.
    driver.advance(1.0);
    const std::string flowing = tile->labSpeed->text();
    EXPECT_NE(flowing, "0KB/s");
    driver.advance(1.0);
    EXPECT_EQ(tile->labSpeed->text(), "0KB/s");

    ASSERT_TRUE(driver.tap(view->btEpisodeItem));  // pause
    a.check(*view, tile.get());
    EXPECT_EQ(view->labDownloadStatus->text(), "暂停中");
    EXPECT_FALSE(tile->btPausing->isHidden());
    origin->release();

    ASSERT_TRUE(driver.tap(view->btEpisodeItem));  // resume
    ASSERT_TRUE(runChecking(a, *view, "m1", [&] { return a.status == 4; })) << a.trail();
    EXPECT_EQ(a.mismatch, "");
    EXPECT_EQ(view->labDownloadStatus->text(), "已下载");
    EXPECT_DOUBLE_EQ(view->imgvProgress->frame().size.width, view->btEpisodeItem->frame().size.width);
    EXPECT_GE(a.progressSteps, 2);
    EXPECT_TRUE(tile->btDownloading->isHidden());
    EXPECT_TRUE(tile->viewRoundProgress->isHidden());
    bool resumedByRange = false;
    const auto seen = origin->requests();
    for (size_t i = 1; i < seen.size(); ++i)
        resumedByRange |=
            seen[i].path == "/vod.mp4" && seen[i].range.rfind("bytes=", 0) == 0 && seen[i].range != "bytes=0-";
    EXPECT_TRUE(resumedByRange);
}

TEST_F(DownloadEngineTest, HlsFinishesAndTheTileWaitsForTheManagersAnswer) {
    // A programme left to run: progress in steps, to the end.
    {
        auto item = episode("h0", hlsUrl());
        Announced a("h0");
        auto view = episodeView(item);
        ASSERT_TRUE(driver.tap(view->btEpisodeItem));
        ASSERT_TRUE(runChecking(
            a, *view, "h0", [&] { return a.status == 4; }, true))
            << a.trail();
        EXPECT_EQ(a.mismatch, "");
        EXPECT_GE(a.progressSteps, 2);
        EXPECT_EQ(view->labDownloadStatus->text(), "已下载");
        EXPECT_DOUBLE_EQ(view->imgvProgress->frame().size.width, view->btEpisodeItem->frame().size.width);
    }
    // One paused from its tile while a segment is held at the origin, then resumed.
    origin->setFault("/vod2.ts", OriginFault{.times = 1, .stallAfter = 10});
    const size_t heldBefore = origin->requestCount("/vod2.ts");
    auto item = episode("h1", hlsUrl());
    Announced a("h1");
    auto view = episodeView(item);
    ASSERT_TRUE(driver.tap(view->btEpisodeItem));
    ASSERT_TRUE(runChecking(a, *view, "h1", [&] { return a.progress > 0.2f && a.status == 2; })) << a.trail();
    // The segment is held only once its request has reached the origin: a
    // pause before that would leave the hold to the resumed request.
    ASSERT_TRUE(runChecking(a, *view, "h1", [&] { return origin->requestCount("/vod2.ts") > heldBefore; }))
        << a.trail();
    auto tile = host->tileFor("h1");
    ASSERT_TRUE(tile);
    ASSERT_FALSE(tile->btDownloading->isHidden());

    // The toggle of an HLS entry answers 0: the speed goes, and the buttons
    // show what the downloader reports back through the manager.
    const size_t before = a.states.size();
    ASSERT_TRUE(driver.tap(tile->btDownloading));
    EXPECT_TRUE(tile->labSpeed->isHidden());
    EXPECT_FALSE(tile->timerSpeed);
    origin->release();
    // The downloader's own retry timers run on the virtual clock.
    ASSERT_TRUE(runChecking(
        a, *view, "h1", [&] { return a.status == 3; }, true))
        << a.trail();
    EXPECT_GT(a.states.size(), before);
    EXPECT_FALSE(tile->btPausing->isHidden());
    EXPECT_EQ(view->labDownloadStatus->text(), "暂停中");

    // Resumed: the downloader's state comes back, the views follow it, and
    // the programme goes on from the held segment to the end.
    a.states.clear();
    ASSERT_TRUE(driver.tap(tile->btPausing));
    ASSERT_TRUE(runChecking(
        a, *view, "h1", [&] { return !a.states.empty(); }, true))
        << a.trail();
    EXPECT_EQ(a.states.front(), 2) << "resumed";
    ASSERT_TRUE(runChecking(
        a, *view, "h1", [&] { return a.status == 4; }, true))
        << a.trail();
    EXPECT_EQ(a.mismatch, "");
    EXPECT_EQ(view->labDownloadStatus->text(), "已下载");
}

TEST_F(DownloadEngineTest, FailuresShowAndTheWaitingButtonResumes) {
    origin->setFault("/vod1.ts", OriginFault{.status = 500});
    struct Case {
        std::string id, url;
    };
    for (const Case& c : std::vector<Case>{{"f404", origin->url("/missing.mp4")}, {"f500", hlsUrl()}}) {
        SCOPED_TRACE(c.id);
        Announced a(c.id);
        auto view = episodeView(episode(c.id, c.url));
        ASSERT_TRUE(driver.tap(view->btEpisodeItem));
        ASSERT_TRUE(runChecking(
            a, *view, c.id, [&] { return a.status == 5; }, true))
            << a.trail();
        EXPECT_EQ(a.mismatch, "");
        EXPECT_EQ(view->labDownloadStatus->text(), "下载失败");
        auto tile = host->tileFor(c.id);
        ASSERT_TRUE(tile);
        EXPECT_FALSE(tile->btWaiting->isHidden());
    }
    // The MP4 appears at the origin: the failed tile's waiting button resumes it.
    origin->setText("/missing.mp4", std::string(64 * 1024, 'x'));
    Announced a("f404");
    auto tile = host->tileFor("f404");
    ASSERT_TRUE(driver.tap(tile->btWaiting));
    EXPECT_EQ(a.states.front(), 1);
    ASSERT_TRUE(waitFor([&] { return a.status == 4; }));
}

TEST_F(DownloadEngineTest, DeleteInTheLibraryMakesTheEpisodeAddableAgain) {
    origin->setFault("/vod.mp4", OriginFault{.times = 1, .stallAfter = static_cast<long long>(mp4Size() / 2)});
    auto item = episode("d1", mp4Url());
    Announced a("d1");
    auto view = episodeView(item);
    ASSERT_TRUE(driver.tap(view->btEpisodeItem));
    ASSERT_TRUE(runChecking(a, *view, "d1", [&] { return a.progress > 0.3f; })) << a.trail();

    host->deleteEntry("d1");
    EXPECT_EQ(view->labDownloadStatus->text(), "下载");
    EXPECT_EQ(view->imgvProgress->frame().size.width, 0);
    EXPECT_FALSE(view->btEpisodeItem->isSelected());
    EXPECT_FALSE(host->tileFor("d1"));
    origin->release();

    a.states.clear();
    ASSERT_TRUE(driver.tap(view->btEpisodeItem));
    ASSERT_FALSE(a.states.empty());
    EXPECT_EQ(a.states.front(), 1) << "the next tap adds the episode again";
    ASSERT_TRUE(host->tileFor("d1"));
    ASSERT_TRUE(runChecking(a, *view, "d1", [&] { return a.status == 4; })) << a.trail();
    EXPECT_EQ(a.mismatch, "");
}

}  // namespace
