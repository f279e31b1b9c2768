/*
 * Drives the media library screen with scripted touches and a clock the tests move themselves, and
 * checks its layout, its downloads and its picture pushes. The usual path is to seed downloads or
 * photos, open the screen, act on it, then let queued work run with pump, settle or driver.advance
 * before looking at the result. Plays are read back from the recorder and requests to the box from
 * the pushes list, while picture files are fetched over real HTTP or looked up on disk. The
 * screen, the download manager, the box link and the notices are shared objects, so what one step
 * leaves behind is seen by the next.
 */
#include "medialib/ZVMediaHomeViewController.h"

#include <gtest/gtest.h>

#include <thread>
#include <tuple>

#include "boxlink/ZVBoxInUse.h"
#include "boxlink/ZVUdpUtil.h"
#include "boxlink/ZVWifiCheckUtil.h"
#include "foundation/ZVHudView.h"
#include "medialib/ZVImagePickerGroupCell.h"
#include "medialib/ZVMediaTheme.h"
#include "medialib/testing/MediaLibTestSupport.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Renderer.h"
#include "shell/ZVPreferenceUtil.h"
#include "shell/ZVThemeManager.h"
#include "testing/BoxLinkTestSupport.h"

namespace {

using medialibtest::MediaLibTest;

// Holds the screen and its navigation stack for one test. The helpers act through the same
// controls a user would touch and report a missing tile, album or notice as null or empty text, so
// that a test can also check for absence.
class MediaHomeTest : public MediaLibTest {
protected:
    // The two pickers are told to forget their navigation controller before the screen and the
    // stack are released, and the base class cleans up last. The check covers a test that stopped
    // before it had a screen.
    void TearDown() override {
        if (home) {
            home->viewImagePicker()->setNavControllerPresent(nullptr);
            home->viewVideoPicker()->setNavControllerPresent(nullptr);
        }
        home.reset();
        nav.reset();
        MediaLibTest::TearDown();
    }
    // The list of downloads is built as the screen opens, so a test that expects tiles straight
    // away has to seed them before calling this. Later additions need a notification or a rebuild
    // to appear.
    void openHome() {
        home = ZVMediaHomeViewController::sharedSingleton();
        nav = present(home);
        settle();
    }
    // Tags start at 100 and follow the grid's order, so the third tile is 102. The result is null
    // both for an unused tag and for a view of another type.
    std::shared_ptr<ZVDownloadTile> tile(int tag) {
        return std::dynamic_pointer_cast<ZVDownloadTile>(home->scrvDownload->viewWithTag(tag));
    }
    // The tiles in the grid's order (edit mode numbers them afresh).
    std::vector<std::shared_ptr<ZVDownloadTile>> tiles() {
        std::vector<std::shared_ptr<ZVDownloadTile>> out;
        for (const auto& v : home->scrvDownload->subviews())
            if (auto t = std::dynamic_pointer_cast<ZVDownloadTile>(v)) out.push_back(t);
        return out;
    }
    bool playable(int tag) { return played(tile(tag)); }
    // Earlier plays stay in the recorder, so a play is recognised by the list growing during the
    // tap. The player is then dismissed, which leaves the home screen in front for the next tap.
    bool played(const std::shared_ptr<ZVDownloadTile>& t) {
        size_t before = recorder->player.size();
        t->sendActionsForControlEvents(ui::TouchUpInside);
        bool played = recorder->player.size() > before;
        if (played) {
            home->dismissViewControllerAnimated(false);
            settle();
        }
        return played;
    }
    // Looks for the album by its visible title in section 0 and opens it by selecting the row. The
    // table is laid out first so that its rows have cells to read. Null means that no title
    // matched or that the screen now on top is not a photo grid.
    std::shared_ptr<ZVImagePickerAssetViewController> openAlbumGrid(const std::string& name) {
        auto tv = home->viewImagePicker()->tableView();
        tv->layoutIfNeeded();
        for (int r = 0; r < tv->numberOfRows(0); ++r) {
            auto cell = std::dynamic_pointer_cast<ZVImagePickerGroupCell>(tv->cellForRow({0, r}));
            if (cell && cell->labTitle->text() == name) {
                tv->userSelectRow({0, r});
                settle();
                return std::dynamic_pointer_cast<ZVImagePickerAssetViewController>(nav->topViewController());
            }
        }
        return nullptr;
    }
    // Gives empty text when no notice is showing, so callers can compare directly without a null
    // check.
    std::string hudText() {
        auto hud = ZVHudNotify::sharedSingleton()->currentHud();
        return hud ? hud->labelText() : std::string();
    }
    std::shared_ptr<ZVMediaHomeViewController> home;
    // Kept so that a test can ask which controller is on top, or present the same stack a second
    // time.
    std::shared_ptr<ZVUINavigationController> nav;
};

TEST_F(MediaHomeTest, FramesOfTheStripPagesAndDownloadsOnThePhone) {
    // Inside the tab bar the pages stop above its 48 points; presented on its
    // own (from the personal centre) the screen has no tab bar and the pages
    // reach the bottom.
    struct Case {
        const char* shown;
        bool inTabBar;
        double pages;
    };
    // The expected height is 568 less 20 for the status bar, 44 for the navigation bar and 37 for
    // the strip, which is 467, or 419 + 48. Both rounds use the same shared screen, so the second
    // also proves that the heights are worked out again when the tab bar takes its 48 points.
    for (const Case& c : {Case{"presented", false, 419 + 48}, Case{"in the tab bar", true, 419}}) {
        SCOPED_TRACE(c.shown);
        home = ZVMediaHomeViewController::sharedSingleton();
        if (c.inTabBar) {
            nav = ui::create<ZVUINavigationController>(home);
            auto tabs = ui::create<ui::TabBarController>();
            tabs->setViewControllers({nav});
            window->setRootViewController(tabs);
            settle();
        } else {
            openHome();
        }
        EXPECT_EQ(home->title(), "媒体库");
        EXPECT_EQ(home->viewPictureAndVideoSwitcher()->frame().size.height, 37);
        EXPECT_EQ(home->scrvTableView()->frame(), (ui::Rect{0, 37, 320, c.pages}));
        // The two pages lie side by side, 2 x 320 = 640 wide, which is why the video page starts
        // at x 320. The content is exactly as high as the frame, leaving nothing to scroll
        // vertically.
        EXPECT_EQ(home->scrvTableView()->contentSize(), (ui::Size{640, c.pages}));
        EXPECT_EQ(home->viewImagePicker()->frame(), (ui::Rect{0, 0, 320, c.pages}));
        EXPECT_EQ(home->viewVideoPicker()->frame(), (ui::Rect{320, 0, 320, c.pages}));
        EXPECT_EQ(home->scrvDownload->frame(), (ui::Rect{0, 0, 320, 474}));  // no downloads: left as it was
        EXPECT_NE(home->scrvDownload->superview(), home->view());            // only ever inside the video page
        EXPECT_EQ(home->viewPictureAndVideoSwitcher()->selectedIndex(), 0);
        if (!c.inTabBar) {
            // The pages end where the window does.
            auto bottom = home->scrvTableView()->convertRectToView(home->scrvTableView()->bounds(), nullptr).maxY();
            EXPECT_EQ(bottom, ui::Application::shared().screenBounds().size.height);
            // The next round puts this same controller inside a tab bar, so its presentation has
            // to be taken down first.
            presenter->dismissViewControllerAnimated(false);
            settle();
        }
    }
}

// An empty photo page shows the skin's background, not the black of the
// table every screen of this kind is built on.
TEST_F(MediaHomeTest, AnEmptyPhotoPageShowsTheSkinsBackground) {
    openHome();
    auto picture = ui::Renderer::render(*home->view());
    ASSERT_TRUE(picture);
    ui::Pixel shown = picture->pixel(160, 300), skin = medialib::color("color_bg_1").toPixel();
    EXPECT_EQ(std::make_tuple(shown.r, shown.g, shown.b), std::make_tuple(skin.r, skin.g, skin.b));
}

TEST_F(MediaHomeTest, TilesShowTheNewestFirstThreeARowAndPlayOnlyWhenComplete) {
    // Seeded oldest to newest, so the tiles run d, c, b, a and the unfinished b gets tag 102.
    seedDownload("a", ZVVodDownloadStatusDownloaded, 1.0);
    seedDownload("b", ZVVodDownloadStatusPaused, 0.999);
    seedDownload("c", ZVVodDownloadStatusDownloaded, 1.0);
    seedDownload("d", ZVVodDownloadStatusDownloaded, 1.0);
    ZVPreferenceUtil::setGlobalDictKey(zvpref::kSupportedResolution, core::Json::parse(R"({"hd":"高清","sd":"标清"})"));
    openHome();
    ASSERT_EQ(home->arrDownloadShow().size(), 4u);
    const char* ids[] = {"d", "c", "b", "a"};
    for (int i = 0; i < 4; ++i) {
        auto t = tile(100 + i);
        ASSERT_TRUE(t) << i;
        EXPECT_EQ(t->getVodDownloadItemInCurView()->programItemID, ids[i]);
    }
    // Three tiles of 92 and four gaps of 11 fill the 320 points. Columns are therefore 92 + 11 =
    // 103 apart, and the third starts at 11 + 206 = 217. The fourth tile wraps to the next row, at
    // y 186.
    EXPECT_EQ(tile(100)->frame(), (ui::Rect{11, 0, 92, 186}));
    EXPECT_EQ(tile(102)->frame(), (ui::Rect{11 + 2 * 103, 0, 92, 186}));
    EXPECT_EQ(tile(103)->frame(), (ui::Rect{11, 186, 92, 186}));
    // Four tiles need two rows, 2 x 186 = 372, and the view grows to show them all instead of
    // scrolling by itself.
    EXPECT_EQ(home->scrvDownload->frame().size.height, 372);
    EXPECT_EQ(home->scrvDownload->contentSize().height, 372);

    // 0.999 is not finished: no play until the status update says downloaded.
    EXPECT_FALSE(playable(102));
    auto item = home->arrDownloadShow()[2];
    // Only the status changes; the 0.999 from the seeding is left alone. That shows the tile
    // becomes playable through the status.
    item->downloadStatus = ZVVodDownloadStatusDownloaded;
    home->didDownloadStatusUpdate(item);
    EXPECT_TRUE(playable(102));

    ASSERT_TRUE(playable(100));
    // This refers into the recorder's own list, so its checks come before the next play adds to
    // that list.
    const auto& call = recorder->player.back();
    ASSERT_EQ(call.items.size(), 1u);
    EXPECT_EQ(call.items[0]->programItemID, "d");
    EXPECT_EQ(call.items[0]->movieUrl, core::Json::parse(R"({"hd":"/local/d.mp4"})"));
    EXPECT_EQ(call.offset, 0);
    EXPECT_EQ(call.presenting, home);

    // The resolution table is looked up at the moment of the tap, not when the screen opens.
    // Without it the play still starts, but the item carries an empty object for its addresses.
    ZVPreferenceUtil::removeGlobalKey(zvpref::kSupportedResolution);
    ASSERT_TRUE(playable(101));
    EXPECT_EQ(recorder->player.back().items[0]->movieUrl, core::Json::object());
}

TEST_F(MediaHomeTest, EditModeDeletesRenumbersAndEndsWhenTheScreenIsLeft) {
    for (const char* id : {"a", "b", "c"}) seedDownload(id, ZVVodDownloadStatusDownloaded, 1.0);
    std::vector<std::string> deleted;
    core::NotificationCenter::defaultCenter().addObserver(
        this, "b_noti_status_delete", [&](const core::Notification& n) { deleted.push_back(n.name); });
    openHome();
    home->onHitVideoButton();
    settle();
    auto trash = home->viewVideoPicker()->trashButton();
    ASSERT_TRUE(trash);
    ASSERT_TRUE(driver.tap(trash));
    auto util = ZVShakeAndDelateAnimaUtil::sharedSingleton();
    EXPECT_TRUE(util->isEditing());
    // The button's selected state is the reverse of edit mode: selected means the tiles are at
    // rest, and the tap that starts editing clears it.
    EXPECT_FALSE(trash->isSelected());
    ASSERT_EQ(tiles().size(), 3u);
    EXPECT_FALSE(played(tiles()[0]));  // wobbling tiles do not play
    driver.writePng(medialibtest::pngPath("medialib_downloads_edit.png"));
    EXPECT_EQ(ZVThemeManager::sharedSingleton().standInsDrawn(), 0u)
        << ZVThemeManager::sharedSingleton().standInSummary();

    // With c, b, a in the grid, the middle tile is b. It is picked by position because its tag may
    // have changed when editing began.
    auto middle = tiles()[1];
    ASSERT_TRUE(driver.tap(util->deleteButtonOf(middle)));
    settle();
    EXPECT_EQ(deleted, (std::vector<std::string>{"b_noti_status_delete"}));
    // The manager drops the download at once, while the screen's own list still has three entries.
    // Code that reads arrDownloadShow during editing must allow for an entry that is already gone.
    EXPECT_EQ(ZVDownloadManager::sharedSingleton()->getVodDownloadList().size(), 2u);
    EXPECT_EQ(home->arrDownloadShow().size(), 3u);  // kept until the next rebuild

    ASSERT_TRUE(driver.tap(trash));
    EXPECT_FALSE(util->isEditing());
    EXPECT_TRUE(trash->isSelected());
    EXPECT_EQ(home->arrDownloadShow().size(), 2u);
    // Ending edit mode rebuilds the grid from the two that remain, c and a. Tag 101 therefore
    // moves from the deleted b to a, and 102 is no longer used.
    EXPECT_EQ(tile(101)->getVodDownloadItemInCurView()->programItemID, "a");
    EXPECT_FALSE(tile(102));

    // Leaving in edit mode ends it; the next visit starts with the trash button selected.
    trash = home->viewVideoPicker()->trashButton();
    driver.tap(trash);
    EXPECT_TRUE(util->isEditing());
    presenter->dismissViewControllerAnimated(false);
    settle();
    EXPECT_FALSE(util->isEditing());
    presenter->presentViewController(nav, false);
    settle();
    EXPECT_TRUE(home->btnEdit()->isSelected());
    EXPECT_TRUE(playable(100));
    // The observer writes into the local vector, so it is removed before that vector goes out of
    // scope.
    core::NotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(MediaHomeTest, SwipingToThePagesSelectsTheirTitleAndOnlyTheVideoPageReloads) {
    seedDownload("1", ZVVodDownloadStatusDownloaded, 1.0, "风光纪录");
    seedDownload("2", ZVVodDownloadStatusPaused, 0.35, "城市夜景");
    openHome();
    auto paged = home->scrvTableView();
    driver.fling(paged, {-200, 0});
    settle();
    EXPECT_EQ(paged->contentOffset().x, 320);
    EXPECT_EQ(home->viewPictureAndVideoSwitcher()->selectedIndex(), 1);
    // Making a clip needs ffmpeg, so this part is skipped where it is not installed. It starts and
    // ends on the video page, which lets the swipe back below work the same either way.
    if (haveFfmpeg()) {
        addVideo("Clips/a.mp4", 1);
        driver.fling(paged, {200, 0});
        settle();
        EXPECT_EQ(home->viewPictureAndVideoSwitcher()->selectedIndex(), 0);
        // The clip already exists, but going to the photo page did not reload the videos. Only the
        // swipe back to page 1 finds it.
        EXPECT_TRUE(home->viewVideoPicker()->arrGroupsVideo.empty());
        driver.fling(paged, {-200, 0});
        settle();
        EXPECT_EQ(home->viewVideoPicker()->arrGroupsVideo.size(), 1u);
        driver.writePng(medialibtest::pngPath("medialib_video_list.png"));
    }
    addPhotos("Trip", 1);
    driver.fling(paged, {200, 0});
    settle();
    EXPECT_EQ(home->viewPictureAndVideoSwitcher()->selectedIndex(), 0);
    EXPECT_TRUE(home->viewImagePicker()->arrGroupsImage.empty());  // page 0 reloads nothing
    // Tapping the title does reload the photo page, unlike swiping to it, so the album added above
    // shows up now.
    home->ZVTopScrollSwitchView_onHitNameButtonInTopSwitch(*home->viewPictureAndVideoSwitcher(), 0);
    pump();
    EXPECT_EQ(home->viewImagePicker()->arrGroupsImage.size(), 1u);
}

TEST_F(MediaHomeTest, AGalleryPushServesExactlyThatPhotoAndTellsTheBoxsAnswer) {
    addPhotos("Trip", 2);
    // The third photo, index 2, is plain blue so that it can be told apart from its neighbours
    // once the box's copy is fetched.
    addPhoto("Trip/p03.jpg", 200, 100, {0, 0, 220, 255});
    // With an address set, the push goes straight to a box and does not end in the request to
    // switch one on.
    ZVBoxInUse::shared()->setAddress(std::string("127.0.0.1"));
    openHome();
    auto grid = openAlbumGrid("Trip");
    ASSERT_TRUE(grid);
    auto gallery = grid->photoGallery();
    grid->showPhotoGalleryViewWithShowingImageIndex(2);
    pump();

    struct Case {
        const char* name;
        std::function<void()> answer;
        const char* notice;
    } cases[] = {
        {"YES",
         [] {
             core::NotificationCenter::defaultCenter().post(ZVUdpUtil::kPushScreenResp, {},
                                                            {{"result", std::string("YES")}});
         },
         "切屏成功"},
        {"TIMEOUT",
         [] {
             core::NotificationCenter::defaultCenter().post(ZVUdpUtil::kPushScreenResp, {},
                                                            {{"result", std::string("TIMEOUT")}});
         },
         "暂不支持切屏"},
        {"silent", [this] { driver.advance(ZVUdpUtil::kReplyTimeout); }, "暂不支持切屏"},
    };
    for (const auto& c : cases) {
        pushes.clear();
        ASSERT_TRUE(driver.tap(gallery->btPush)) << c.name;
        pump();
        ASSERT_EQ(pushes.size(), 1u) << c.name;
        EXPECT_EQ(pushes[0].hostIp, "127.0.0.1");
        // Between the request and the answer the push counts as pending and an endless spinner is
        // shown. Each of the three answers has to end both.
        EXPECT_TRUE(home->isPushPending());
        EXPECT_EQ(ZVHudNotify::sharedSingleton()->currentHud()->mode(), ZVHudView::Mode::Indeterminate);
        if (std::string(c.name) == "YES") driver.writePng(medialibtest::pngPath("medialib_push_progress.png"));

        // What the box fetches is that photo, as the gallery shows it.
        net::HttpRequest get;
        get.url = pushes[0].url;
        get.timeoutSeconds = 10;
        auto reply = net::HttpClient::perform(get);
        ASSERT_EQ(reply.status, 200) << pushes[0].url;
        auto served = ui::Image::fromData(reply.body);
        ASSERT_TRUE(served);
        auto shown = sdk::PhotoLibrary::fullScreenImage(grid->arrAssets()[2]);
        EXPECT_EQ(served->size(), shown->size());
        // JPEG is lossy, so the blue of 220 is tested against a lower bound and not for an exact
        // match.
        EXPECT_GT(served->pixel(10, 10).b, 180);

        c.answer();
        pump();
        EXPECT_FALSE(home->isPushPending()) << c.name;
        EXPECT_EQ(hudText(), c.notice) << c.name;
        if (std::string(c.name) == "YES") driver.writePng(medialibtest::pngPath("medialib_push_result.png"));
        // 2.5 seconds outlast the 2.0 of kPushNoticeSeconds, so the old notice cannot be mistaken
        // for the next round's.
        driver.advance(2.5);
    }

    // Closing the grid takes the served file away.
    driver.tap(gallery->btBack);
    grid->backAction();
    settle();
    // Other files may remain in the directory; what counts is that the page file for index 2 is
    // gone.
    EXPECT_TRUE(core::files::list(ZVPushImageUtil::imageDir()).empty() ||
                !core::files::exists(core::files::join(ZVPushImageUtil::imageDir(), ZVPushImageUtil::pageFileName(2))));
}

// Closing the grid normally removes its files. A pending push puts that off, and the box's answer
// then triggers the removal, with no further visit to the grid.
TEST_F(MediaHomeTest, AFileWhosePushAwaitsTheBoxOutlivesTheGridUntilTheAnswer) {
    addPhotos("Trip", 2);
    ZVBoxInUse::shared()->setAddress(std::string("127.0.0.1"));
    openHome();
    auto grid = openAlbumGrid("Trip");
    ASSERT_TRUE(grid);
    grid->showPhotoGalleryViewWithShowingImageIndex(1);
    pump();
    driver.tap(grid->photoGallery()->btPush);
    pump();
    ASSERT_TRUE(home->isPushPending());
    std::string file = core::files::join(ZVPushImageUtil::imageDir(), ZVPushImageUtil::pageFileName(1));
    driver.tap(grid->photoGallery()->btBack);
    grid->backAction();
    settle();
    EXPECT_TRUE(core::files::exists(file));  // the box may still be fetching it
    core::NotificationCenter::defaultCenter().post(ZVUdpUtil::kPushScreenResp, {}, {{"result", std::string("YES")}});
    pump();
    EXPECT_FALSE(core::files::exists(file));
}

TEST_F(MediaHomeTest, WithoutABoxAPushPromptsDiscoversOncePerWindowAndLeavesNoFile) {
    testing_peers::FakeBox box;
    box.silent = true;  // no answer, so every later push still finds no box
    // Port 0 lets the system choose a free port, which is read back through box.port().
    ASSERT_TRUE(box.start("127.0.0.1", 0));
    zvtest::pointTheLinkAt(box);
    // The discoveries the box saw; a marker sent after them arrives last.
    auto discoveriesSeen = [&box] {
        box.sendPacket(1, 1, "", "127.0.0.1", box.port());
        const size_t before = box.received().size();
        EXPECT_TRUE(box.waitForDatagrams(before + 1));
        int n = 0;
        // The markers carry tag 1 and are left out, so only the screen's own discoveries are
        // counted.
        for (const auto& d : box.received())
            if (d.type() == 1 && d.tag() != 1u) ++n;
        return n;
    };
    addPhotos("Trip", 2);
    openHome();
    auto grid = openAlbumGrid("Trip");
    ASSERT_TRUE(grid);
    grid->showPhotoGalleryViewWithShowingImageIndex(1);
    pump();
    // No time is added between the three pushes, so they fall into one discovery window. Each one
    // asks for a box, but only the first sends a discovery.
    for (int i = 0; i < 3; ++i) {
        driver.tap(grid->photoGallery()->btPush);
        pump();
    }
    EXPECT_TRUE(pushes.empty());
    EXPECT_EQ(discoveriesSeen(), 1);
    EXPECT_EQ(hudText(), "请打开机顶盒");
    driver.writePng(medialibtest::pngPath("medialib_push_no_box.png"));
    EXPECT_FALSE(core::files::exists(core::files::join(ZVPushImageUtil::imageDir(), ZVPushImageUtil::pageFileName(1))));
    driver.advance(ZVUdpUtil::kReceiveWindow);
    driver.tap(grid->photoGallery()->btPush);
    pump();
    // The count runs from the start of the box, so 2 means one new discovery after the window had
    // passed.
    EXPECT_EQ(discoveriesSeen(), 2);
    // The link was pointed at the local fake box, which ends with this test, so the shared objects
    // that used it are dropped first.
    ZVUdpUtil::resetSharedSingleton();
    ZVWifiCheckUtil::resetForTests();
}

TEST_F(MediaHomeTest, StatusCallsFromAnotherThreadReachTheTilesOnTheMainThread) {
    seedDownload("a", ZVVodDownloadStatusPaused, 0.5);
    openHome();
    auto item = home->arrDownloadShow()[0];
    auto tile = std::dynamic_pointer_cast<ZVDownloadTile>(home->scrvDownload->viewWithTag(100));
    ASSERT_TRUE(tile);
    ASSERT_FALSE(played(tile));
    // The update carries a copy. Changing the tile's own item would alter what the tile sees
    // before the main thread had handled the call.
    auto finished = std::make_shared<ZVVodDownloadItem>(*item);
    finished->downloadStatus = ZVVodDownloadStatusDownloaded;
    // Joining at once means the call has fully returned before the next check, so a tile that
    // still does not play shows that the update is waiting for the main thread.
    std::thread([&] { home->didDownloadStatusUpdate(finished); }).join();
    EXPECT_FALSE(played(tile));  // nothing touched off the main thread
    pump();
    EXPECT_TRUE(played(tile));
}

TEST_F(MediaHomeTest, TheSingletonFollowsNewDownloadsBeforeItIsShownAndTwiceOnceLoaded) {
    auto screen = ZVMediaHomeViewController::sharedSingleton();
    EXPECT_EQ(screen, ZVMediaHomeViewController::sharedSingleton());
    // The view is not loaded yet, so the one observer counted next comes from constructing the
    // screen. Loading the view adds the second, and a single notification then runs the handling
    // twice, which must still leave a correct grid.
    EXPECT_FALSE(screen->isViewLoaded());
    EXPECT_EQ(core::NotificationCenter::defaultCenter().observerCount(kNotiAddOneVodDownload), 1u);
    openHome();
    EXPECT_EQ(core::NotificationCenter::defaultCenter().observerCount(kNotiAddOneVodDownload), 2u);
    seedDownload("x", ZVVodDownloadStatusDownloaded, 1.0);
    // The download was seeded after the screen had opened. Dropping the shared manager means the
    // list is read by a new one when the notification arrives.
    ZVDownloadManager::resetSharedSingleton();
    core::NotificationCenter::defaultCenter().post(kNotiAddOneVodDownload, {}, {{"programItemID", std::string("x")}});
    pump();
    ASSERT_TRUE(tile(100));
    EXPECT_EQ(tile(100)->getVodDownloadItemInCurView()->programItemID, "x");
}

TEST_F(MediaHomeTest, AFullScreenPictureGrowsPushesThroughTheServerAndShrinksBack) {
    ZVBoxInUse::shared()->setAddress(std::string("127.0.0.1"));
    openHome();
    auto thumb = ui::create<ui::ImageView>(ui::Rect{20, 100, 75, 75});
    home->view()->addSubview(thumb);
    // The thumbnail has to be set before the picture is shown, since its place in the window is
    // where the picture grows from and returns to.
    home->imgvSelect = thumb;
    const ui::Rect thumbInWindow = thumb->convertRectToView(thumb->bounds(), nullptr);
    auto photo = ui::Image::solid(200, 100, {0, 0, 220, 255});
    home->fullScreenImageShow(photo);
    home->isImageIconSelected = true;
    settle();
    auto overlay = home->viewFullScreen;
    ASSERT_TRUE(overlay);
    auto picture = overlay->viewWithTag(ZVMediaHomeViewController::kFullScreenImageTag);
    ASSERT_TRUE(picture);
    // 310 wide would leave no room for the push button: the height rules, the proportions stay.
    const double H = 568 - 85 - 20, W = H * 320 / 568;
    EXPECT_NEAR(picture->frame().size.height, H, 1e-6);
    EXPECT_NEAR(picture->frame().size.width, W, 1e-6);
    EXPECT_NEAR(picture->frame().origin.y, 284 - H / 2 - 20, 1e-6);
    EXPECT_TRUE(ui::Application::shared().isStatusBarHidden());
    auto bar = overlay->subviews().at(0);
    ASSERT_EQ(bar->subviews().size(), 2u);
    auto pushButton = bar->subviews()[0], helpButton = bar->subviews()[1];

    // The push writes the shown picture for the push server, then asks the box.
    ASSERT_TRUE(driver.tap(pushButton));
    pump();
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_EQ(pushes[0].hostIp, "127.0.0.1");
    net::HttpRequest get;
    get.url = pushes[0].url;
    get.timeoutSeconds = 10;
    auto reply = net::HttpClient::perform(get);
    ASSERT_EQ(reply.status, 200) << pushes[0].url;
    auto served = ui::Image::fromData(reply.body);
    ASSERT_TRUE(served);
    EXPECT_EQ(served->size(), photo->size());
    EXPECT_EQ(home->viewFullScreen, overlay);  // a button tap is not the overlay's tap
    // Swiping up on the overlay is a second way to push. It is tried once kPushButtonPause has run
    // out after the button's push, and the count goes from 1 to 2.
    driver.advance(ZVPushImageUtil::kPushButtonPause + 0.5);
    driver.swipe(overlay, ui::SwipeUp, 2);
    pump();
    EXPECT_EQ(pushes.size(), 2u);

    // The help overlay takes the next tap; the one after shrinks the picture back.
    driver.tap(helpButton);
    EXPECT_FALSE(home->imgvPhshImageHelp->isHidden());
    driver.tapAt({300, 540});
    EXPECT_TRUE(home->imgvPhshImageHelp->isHidden());
    EXPECT_EQ(home->viewFullScreen, overlay);
    driver.tapAt({300, 540});
    // The frame takes its final value as soon as the shrinking starts, but the overlay stays until
    // the 0.3 second animation is over. That is why the clock moves on before the overlay is
    // checked.
    EXPECT_EQ(picture->frame(), thumbInWindow);
    EXPECT_FALSE(ui::Application::shared().isStatusBarHidden());
    driver.advance(ZVMediaHomeViewController::kFullScreenSeconds + 0.1);
    pump();
    EXPECT_EQ(home->viewFullScreen, nullptr);
    EXPECT_EQ(overlay->superview(), nullptr);
    EXPECT_FALSE(home->isImageIconSelected);

    // Without a box the push asks for one and sends nothing.
    ZVBoxInUse::shared()->setAddress(std::nullopt);
    home->fullScreenImageShow(photo);
    settle();
    driver.tap(home->viewFullScreen->subviews().at(0)->subviews()[0]);
    pump();
    // Still the two pushes from before, so this tap sent nothing.
    EXPECT_EQ(pushes.size(), 2u);
    EXPECT_EQ(hudText(), "请打开机顶盒");
}

TEST_F(MediaHomeTest, LeavingTheScreenRemovesTheFilesOfItsPictures) {
    openHome();
    home->arrImageViews.push_back(ui::Image::solid(8, 8, {1, 2, 3, 255}));
    // The picture is first in the list and its file is written for page 0, so the two belong
    // together when the screen cleans up.
    ZVPushImageUtil::sharedSingleton()->cpoyImageToDirImageWithImageIndex(ui::Image::solid(8, 8, {1, 2, 3, 255}), 0);
    const std::string file = core::files::join(ZVPushImageUtil::imageDir(), ZVPushImageUtil::pageFileName(0));
    // Without this the last check would also pass if the file had never been written.
    ASSERT_TRUE(core::files::exists(file));
    home->dismissViewControllerAnimated(false);
    settle();
    EXPECT_FALSE(core::files::exists(file));
}

TEST_F(MediaHomeTest, TheLoadingSpinnerSitsInThePhotoPage) {
    openHome();
    home->showRefreshImageLoading();
    EXPECT_EQ(hudText(), "图片加载中...");
    EXPECT_EQ(ZVHudNotify::sharedSingleton()->currentHud()->superview(), home->viewImagePicker());
    home->hideLoading();
    // The spinner is given a second to go away after hideLoading before its absence is checked.
    driver.advance(1.0);
    EXPECT_EQ(ZVHudNotify::sharedSingleton()->currentHud(), nullptr);
}

}  // namespace
