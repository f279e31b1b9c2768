// The two download views on their own: what each notification, state and
// fill shows, the speed rule, and the end of their subscriptions.
#include <gtest/gtest.h>

#include "downloadui/ZVDownloadVodInfoView.h"
#include "downloadui/ZVVodDetailEpisodeDownloadAtomView.h"
#include "downloadui/testing/DownloadUiTestFixture.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/Renderer.h"
#include "shell/ZVThemeManager.h"

namespace {

using namespace ui;
using zvdownloaduitest::DownloadUiTest;

// Posts with an empty second argument, so a view is reached by the name alone, which the tests
// build as entry id, "_" and suffix. The tests read labels on the very next line, without running
// the loop, so they rely on observers having run before this returns.
void post(const std::string& name, core::UserInfo info = {}) {
    core::NotificationCenter::defaultCenter().post(name, {}, std::move(info));
}
// The value has to go in as a float: std::any keeps the exact type, and the listener in
// ProgressListenerRole reads it back with infoGet<float>.
core::UserInfo progressInfo(float p) { return {{kKeyDownloadProgress, std::any(p)}}; }

// Fills an entry by hand, with no manager or download behind it, so progress and status can be
// combined freely, even paused at 1.0. The default of 64 megabytes keeps speeds round: a gain of
// 1/128 is half a megabyte, shown as 512KB/s.
ZVVodDownloadItemPtr entry(const std::string& id, double progress, long status, double megabytes = 64) {
    auto e = std::make_shared<ZVVodDownloadItem>();
    e->programItemID = id;
    e->titleName = "节目" + id;
    e->time = "2024";
    e->downloadProgress = progress;
    e->downloadStatus = status;
    e->movieDataLength = megabytes;
    return e;
}

class DownloadViewsTest : public DownloadUiTest {};

TEST_F(DownloadViewsTest, EpisodeViewLayout) {
    auto view = create<ZVVodDetailEpisodeDownloadAtomView>(100, episode("e1", ""));
    EXPECT_EQ(view->frame(), Rect(0, 0, 100, 80.6));
    EXPECT_EQ(view->btEpisodeItem->frame(), Rect(5, 10, 90, 31));
    EXPECT_EQ(view->imgvProgress->frame(), Rect(5, 10, 0, 31));
    EXPECT_EQ(view->labDownloadStatus->frame(), Rect(5, 80.6 - 41, 90, 31));
    EXPECT_TRUE(view->btDownloadState->isHidden());
    EXPECT_EQ(view->labDownloadStatus->text(), "下载");
    // Bar behind the button, above its background.
    const auto& sub = view->subviews();
    // Gives a view's position among its siblings; a lower position is drawn earlier and so lies
    // further back.
    auto index = [&](const std::shared_ptr<View>& v) { return std::find(sub.begin(), sub.end(), v) - sub.begin(); };
    EXPECT_LT(index(view->viewEpisodeBack), index(view->imgvProgress));
    EXPECT_LT(index(view->imgvProgress), index(view->btEpisodeItem));
}

TEST_F(DownloadViewsTest, EpisodeViewFollowsItsSevenNotifications) {
    // The second view listens for another id and gets no post of its own, so any change in its
    // text would mean that a view reacts to the suffix without checking the id.
    auto view = create<ZVVodDetailEpisodeDownloadAtomView>(100, episode("e1", ""));
    auto other = create<ZVVodDetailEpisodeDownloadAtomView>(100, episode("e2", ""));
    struct Step {
        std::string suffix;
        core::UserInfo info;
        std::string text;
        double bar;
    };
    // The steps run in order on one view and build on each other. A state without a progress value
    // keeps the bar it finds: the pause after 0.25 still expects 90 * 0.25 = 22.5 points, and the
    // failure after 0.5 still expects 45. Only the delete takes the bar back to 0. The fractions
    // are exact in binary, so passing through float costs no precision.
    const std::vector<Step> steps = {
        {kNotiStatusWaiting, {}, "等待中", 0},
        {kNotiStatusDownloading, {}, "下载中", 0},
        {kNotiStatusProgressChange, progressInfo(0.25f), "下载中", 90 * 0.25},
        {kNotiStatusPaused, {}, "暂停中", 90 * 0.25},
        // A progress after the pause shows downloading again.
        {kNotiStatusProgressChange, progressInfo(0.5f), "下载中", 90 * 0.5},
        {kNotiStatusFail, {}, "下载失败", 90 * 0.5},
        {kNotiStatusProgressChange, progressInfo(1.0f), "下载中", 90},
        {kNotiStatusDownloaded, {}, "已下载", 90},
        {kNotiStatusDelete, {}, "下载", 0},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.suffix);
        post("e1_" + s.suffix, s.info);
        EXPECT_EQ(view->labDownloadStatus->text(), s.text);
        EXPECT_DOUBLE_EQ(view->imgvProgress->frame().size.width, s.bar);
        // The bar may change only its width; it has to stay anchored at the button's top left
        // corner.
        EXPECT_EQ(view->imgvProgress->frame().origin, view->btEpisodeItem->frame().origin);
        EXPECT_EQ(other->labDownloadStatus->text(), "下载") << "another episode's entry is not this view's";
    }
    EXPECT_EQ(core::NotificationCenter::defaultCenter().observerCount("e1_noti_status_paused"), 1u);
    // The view was never added to a window, so this drops its last owner. The count falling from 1
    // to 0 shows that a destroyed view leaves no observer behind that a later post could call.
    view.reset();
    EXPECT_EQ(core::NotificationCenter::defaultCenter().observerCount("e1_noti_status_paused"), 0u);
}

TEST_F(DownloadViewsTest, DeleteMakesTheEpisodeAddableAgain) {
    auto view = create<ZVVodDetailEpisodeDownloadAtomView>(100, episode("e1", ""));
    // Sets up the opposite of each value expected after the delete, so none of the checks can pass
    // on a default. The selection matters most: the detail page's grid toggles the existing entry
    // when the button is selected and adds the episode only when it is not.
    view->btEpisodeItem->setSelected(true);
    view->btEpisodeItem->setEnabled(false);
    view->setImgvProgressWithBalance(1);
    view->setDownloadedShow();
    post(std::string("e1_") + kNotiStatusDelete);
    EXPECT_EQ(view->labDownloadStatus->text(), "下载");
    EXPECT_TRUE(view->btEpisodeItem->isEnabled());
    EXPECT_FALSE(view->btEpisodeItem->isSelected());
    EXPECT_EQ(view->imgvProgress->frame().size.width, 0);
}

TEST_F(DownloadViewsTest, ListTileLayout) {
    auto tile = create<ZVDownloadVodInfoView>(entry("a", 0.37, ZVVodDownloadStatusPaused));
    EXPECT_EQ(tile->frame(), Rect(0, 0, 92, 186));
    EXPECT_EQ(tile->viewBlackBack->frame(), Rect(-2, -2, 92, 134));
    EXPECT_EQ(tile->labSpeed->frame(), Rect(0, 0, 88, 20));
    EXPECT_EQ(tile->labYear->frame(), Rect(0, 110, 88, 20));
    EXPECT_EQ(tile->labProgress->frame(), Rect(0, 90, 88, 20));
    EXPECT_EQ(tile->labDownloadName->frame(), Rect(0, 146, 92, 40));
    EXPECT_EQ(tile->labUseSpace->frame(), Rect(0, 166, 92, 20));
    // The circle's centre is (24 + 20, 45 + 20) = (44, 65) in its parent's space. The offset (2,
    // 12) turns that into (46, 77) in the tile's space, and half a button, 15, is taken off to get
    // the origin (31, 62) checked below. Moving the circle means moving the buttons too.
    EXPECT_EQ(tile->viewRoundProgress->frame(), Rect(24, 45, 40, 40));
    // The buttons centre on the circle, in the tile's own space.
    for (const auto& b : {tile->btDownloading, tile->btWaiting, tile->btPausing})
        EXPECT_EQ(b->frame(), Rect(2 + 44 - 15, 10 + 2 + 65 - 15, 30, 30));
    EXPECT_EQ(tile->labDownloadName->text(), "节目a");
    EXPECT_EQ(tile->labYear->text(), "2024");
    EXPECT_TRUE(tile->imavProgramImage->isUserInteractionEnabled());
}

TEST_F(DownloadViewsTest, ListTileFillsFromItsEntry) {
    struct Case {
        double progress;
        std::string percent;
        bool infoHidden;
    };
    // The percentage is cut, not rounded: 0.999 gives 99%, so a tile never reads 100% before it is
    // complete. A negative progress counts as 0. All the entries are paused, so it is the progress
    // of 1.0, not the state, that makes the last tile a finished one.
    for (const Case& c : std::vector<Case>{
             {0, "0%", false}, {-1, "0%", false}, {0.37, "37%", false}, {0.999, "99%", false}, {1.0, "", true}}) {
        SCOPED_TRACE(c.progress);
        auto tile = create<ZVDownloadVodInfoView>(entry("a", c.progress, ZVVodDownloadStatusPaused));
        EXPECT_EQ(tile->isDownloaded, c.infoHidden);
        EXPECT_EQ(tile->viewRoundProgress->isHidden(), c.infoHidden);
        EXPECT_EQ(tile->viewBlackBack->isHidden(), c.infoHidden);
        EXPECT_EQ(tile->btPausing->isHidden(), c.infoHidden);
        if (!c.infoHidden) {
            EXPECT_EQ(tile->labProgress->text(), c.percent);
            EXPECT_DOUBLE_EQ(tile->viewRoundProgress->progress(), std::max(0.0, c.progress));
        }
    }
    // Once shown complete, later states change nothing.
    auto done = create<ZVDownloadVodInfoView>(entry("a", 1.0, ZVVodDownloadStatusDownloaded));
    // Each of these states would show a button on an unfinished tile, and 2 would also start the
    // speed timer.
    for (long s : {1L, 2L, 3L, 5L}) done->setButtonShowWithDownloadStatus(s);
    EXPECT_TRUE(done->btWaiting->isHidden());
    EXPECT_TRUE(done->btDownloading->isHidden());
    EXPECT_TRUE(done->labSpeed->isHidden());
    EXPECT_FALSE(done->timerSpeed);
}

TEST_F(DownloadViewsTest, ListTileShowsEachState) {
    auto tile = create<ZVDownloadVodInfoView>(entry("a", 0.2, ZVVodDownloadStatusPaused));
    struct Case {
        long state;
        std::shared_ptr<Button> shown;  // nullptr: every button hidden
        bool speed;
    };
    // The order matters. State 9 shows no button of its own and passes only because 5 has just
    // shown the waiting one. State 3 directly after 2 checks that leaving the download hides the
    // speed and drops its timer.
    const std::vector<Case> cases = {
        {1, tile->btWaiting, false}, {2, tile->btDownloading, true}, {3, tile->btPausing, false},
        {5, tile->btWaiting, false}, {9, tile->btWaiting, false},  // unknown: the buttons stay
        {4, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        tile->setButtonShowWithDownloadStatus(c.state);
        for (const auto& b : {tile->btDownloading, tile->btWaiting, tile->btPausing})
            EXPECT_EQ(b->isHidden(), b != c.shown);
        EXPECT_EQ(!tile->labSpeed->isHidden(), c.speed);
        EXPECT_EQ(static_cast<bool>(tile->timerSpeed), c.speed);
        if (c.speed) {
            // The speed starts from zero at once instead of staying blank or stale until the first
            // tick.
            EXPECT_EQ(tile->labSpeed->text(), "0KB/s");
        }
    }
    // Reached while shown, the finished state hides the information but does
    // not make the tile a finished one: a later state brings a button back.
    EXPECT_FALSE(tile->isDownloaded);
    tile->setButtonShowWithDownloadStatus(1);
    EXPECT_FALSE(tile->btWaiting->isHidden());
    // The notification nobody posts still works.
    post(std::string("a_") + kNotiStatusStatusNeedChange, {{"downloadStatus", std::any(3L)}});
    // The state travels in the notification as a long, and 3 is the paused state.
    EXPECT_FALSE(tile->btPausing->isHidden());
}

TEST_F(DownloadViewsTest, SpeedText) {
    struct Case {
        double megabytes, delta;
        const char* text;
    };
    // The delta is the share of the whole file gained in one second, so the speed is megabytes *
    // delta: 64 / 128 = 0.5 MB, or 512KB/s. The unit changes at 1000 KB, not at 1024, which is why
    // 1000 KB reads 0.98MB/s (1000 / 1024). A backward step or an unknown size of 0 gives 0KB/s.
    for (const Case& c : std::vector<Case>{{64, 1.0 / 128, "512KB/s"},
                                           {64, 1.0 / 64, "1.00MB/s"},
                                           {64, -1.0 / 64, "0KB/s"},
                                           {1, 999.0 / 1024, "999KB/s"},
                                           {1, 1000.0 / 1024, "0.98MB/s"},
                                           {0, 0.5, "0KB/s"}}) {
        EXPECT_EQ(ZVDownloadVodInfoView::speedText(c.megabytes, c.delta), c.text) << c.megabytes << " " << c.delta;
    }
}

TEST_F(DownloadViewsTest, ListTileFollowsProgressAndSpeedEverySecond) {
    auto tile = create<ZVDownloadVodInfoView>(entry("a", 0, ZVVodDownloadStatusDownloading, 64));
    EXPECT_EQ(tile->labSpeed->text(), "0KB/s");
    // Progress shows at once, but the speed changes only at the one-second tick, which compares
    // the progress with that of the tick before. The first second gains 1/128, which is 0.78% and
    // so still reads 0%. The second gains 0.37, and 64 * 0.37 = 23.68 MB.
    post(std::string("a_") + kNotiStatusProgressChange, progressInfo(1.0f / 128));
    EXPECT_EQ(tile->labProgress->text(), "0%");
    driver.advance(1.0);
    EXPECT_EQ(tile->labSpeed->text(), "512KB/s");
    post(std::string("a_") + kNotiStatusProgressChange, progressInfo(0.37f + 1.0f / 128));
    EXPECT_EQ(tile->labProgress->text(), "37%");
    driver.advance(1.0);
    EXPECT_EQ(tile->labSpeed->text(), "23.68MB/s");
    driver.advance(1.0);  // a stalled second
    EXPECT_EQ(tile->labSpeed->text(), "0KB/s");

    // Ends the timer as well as the subscriptions while the tile is still alive; the later post of
    // 0.9 must therefore leave the label at 37%.
    tile->removeNotificationObserverInView();
    EXPECT_FALSE(tile->timerSpeed);
    for (const char* suffix : {kNotiStatusProgressChange, kNotiStatusStatusNeedChange})
        EXPECT_EQ(core::NotificationCenter::defaultCenter().observerCount(std::string("a_") + suffix), 0u) << suffix;
    post(std::string("a_") + kNotiStatusProgressChange, progressInfo(0.9f));
    EXPECT_EQ(tile->labProgress->text(), "37%");
}

TEST_F(DownloadViewsTest, ProgressListenerRole) {
    auto tile = create<ZVDownloadVodInfoView>(entry("a", 0, ZVVodDownloadStatusDownloading, 64));
    std::vector<float> posted;
    core::NotificationCenter::defaultCenter().addObserver(
        this, std::string("a_") + kNotiStatusProgressChange, [&](const core::Notification& n) {
            if (auto p = core::infoGet<float>(n.userInfo, kKeyDownloadProgress)) posted.push_back(*p);
        });
    // One call has to update the tile and also announce the progress under the entry's name.
    // Comparing the whole vector checks that it is posted exactly once.
    tile->setProgress(0.5f);
    EXPECT_EQ(tile->labProgress->text(), "50%");
    EXPECT_DOUBLE_EQ(tile->viewRoundProgress->progress(), 0.5);
    EXPECT_EQ(posted, std::vector<float>{0.5f});
    // The observer writes to the local vector by reference, so it must be gone before the test
    // returns; a later post of this name would otherwise write to a destroyed object.
    core::NotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(DownloadViewsTest, Pictures) {
    auto canvas = create<View>(Rect(0, 0, 320, 568));
    canvas->setBackgroundColor(Color::whiteColor());
    window->addSubview(canvas);
    // Tiles: downloading with a speed, waiting, paused, failed, finished.
    struct T {
        double progress;
        long state;
    };
    const std::vector<T> tiles = {{0.37, 2}, {0.1, 1}, {0.6, 3}, {0.2, 5}, {1.0, 4}};
    std::vector<std::shared_ptr<ZVDownloadVodInfoView>> keep;
    for (size_t i = 0; i < tiles.size(); ++i) {
        auto t = create<ZVDownloadVodInfoView>(entry(std::to_string(i), tiles[i].progress, tiles[i].state, 64));
        // Three tiles to a row: x is 11, 114 and 217, so the last ends at 309 of 320. The row
        // comes from integer division before the cast, which puts tile 3 at (11, 196).
        t->setFrame(Rect(11 + static_cast<double>(i % 3) * 103, static_cast<double>(i / 3) * 196, 92, 186));
        canvas->addSubview(t);
        keep.push_back(t);
    }
    // The tile starts at 0.37, and only the gain beyond that counts as speed. Measured from 0, the
    // first tick would show over 24MB/s instead of 512KB/s.
    post(std::string("0_") + kNotiStatusProgressChange, progressInfo(0.37f + 1.0f / 128));
    driver.advance(1.0);
    EXPECT_EQ(keep[0]->labSpeed->text(), "512KB/s");
    driver.writePng(pngPath("download_tiles.png"));
    EXPECT_EQ(ZVThemeManager::sharedSingleton().standInsDrawn(), 0u)
        << ZVThemeManager::sharedSingleton().standInSummary();
    canvas->removeFromSuperview();

    auto views = create<View>(Rect(0, 0, 320, 568));
    views->setBackgroundColor(Color::whiteColor());
    window->addSubview(views);
    std::vector<std::shared_ptr<ZVVodDetailEpisodeDownloadAtomView>> eps;
    // An empty suffix means that nothing is posted, which leaves the first view in its initial
    // look. The number matters for the progress entry, which draws a bar at 40%.
    const std::vector<std::pair<std::string, float>> states = {{"", 0},
                                                               {kNotiStatusWaiting, 0},
                                                               {kNotiStatusProgressChange, 0.4f},
                                                               {kNotiStatusPaused, 0},
                                                               {kNotiStatusFail, 0},
                                                               {kNotiStatusDownloaded, 0}};
    for (size_t i = 0; i < states.size(); ++i) {
        auto v = create<ZVVodDetailEpisodeDownloadAtomView>(100, episode("p" + std::to_string(i), ""));
        v->btEpisodeItem->setTitle("第" + std::to_string(i + 1) + "集");
        v->setFrame(Rect(5 + static_cast<double>(i % 3) * 103, 20 + static_cast<double>(i / 3) * 90, 100, 80.6));
        views->addSubview(v);
        if (!states[i].first.empty())
            post("p" + std::to_string(i) + "_" + states[i].first, progressInfo(states[i].second));
        eps.push_back(v);
    }
    // The last view was told that it is finished but never got a progress of 1, so its full bar is
    // set by hand, before the picture is written.
    eps.back()->setImgvProgressWithBalance(1);
    eps.back()->btEpisodeItem->setEnabled(false);
    EXPECT_EQ(eps[2]->labDownloadStatus->text(), "下载中");
    driver.writePng(pngPath("download_episode_views.png"));
}

}  // namespace
