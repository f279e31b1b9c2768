/*
 * Exercises the grid through its views: albums are filled, a grid is pushed on a navigation
 * controller, and taps and flings go to the cells and the gallery. Results are read from a
 * recording delegate, the list of pushes, the served directory and the window's notices. Work done
 * off the main thread or across a transition shows up after pump() or settle(), so the order of
 * action, wait and check matters in these tests.
 */
#include "medialib/ZVImagePickerAssetViewController.h"

#include <gtest/gtest.h>

#include "boxlink/ZVBoxInUse.h"
#include "boxlink/ZVUdpUtil.h"
#include "medialib/testing/MediaLibTestSupport.h"
#include "platform/core/Preferences.h"
#include "shell/ZVPreferenceUtil.h"

namespace {

using medialibtest::MediaLibTest;

// Records what the opener is told, in order. It also supplies both select-all texts, which the
// base class would leave empty, so the header row has a label to compare.
struct GridDelegate : ZVImagePickerAssetViewControllerDelegate {
    std::vector<std::string> log;
    std::optional<std::string> descriptionForSelectingAllAssets(ZVImagePickerAssetViewController&) override {
        return "全选";
    }
    std::optional<std::string> descriptionForDeselectingAllAssets(ZVImagePickerAssetViewController&) override {
        return "取消全选";
    }
    // Whether the served file existed at the very moment of each push callback. Looking at the
    // directory afterwards would not show that the file was written before the callback.
    std::vector<bool> fileAtPush;
    void assetCollectionViewController_didFinishPickingAsset(ZVImagePickerAssetViewController&, const sdk::PhotoAsset&,
                                                             long index) override {
        log.push_back("picked " + std::to_string(index));
    }
    void assetConllectionViewController_shouldSendPushImageCommendWithIndex(ZVImagePickerAssetViewController&,
                                                                            long index) override {
        log.push_back("push " + std::to_string(index));
        fileAtPush.push_back(
            core::files::exists(core::files::join(ZVPushImageUtil::imageDir(), ZVPushImageUtil::pageFileName(index))));
    }
};

// Counts picture files by their name ending, so anything else in the directory does not disturb
// the checks for emptiness.
std::vector<std::string> servedFiles() {
    std::vector<std::string> out;
    for (const auto& name : core::files::list(ZVPushImageUtil::imageDir()))
        if (name.find("_imagePush.jpg") != std::string::npos) out.push_back(name);
    return out;
}

class GridTest : public MediaLibTest {
protected:
    // Every call replaces nav, grid and gridDelegate, so a test that opens several grids sees the
    // latest one through these members.
    std::shared_ptr<ZVImagePickerAssetViewController> openGrid(
        const std::string& name, bool cameraRoll = false, int filter = ZVPickerFilterPhotos,
        const std::function<void(ZVImagePickerAssetViewController&)>& configure = {}) {
        nav = present(ui::create<ui::ViewController>());
        grid = ui::create<ZVImagePickerAssetViewController>();
        gridDelegate = std::make_shared<GridDelegate>();
        // The grid keeps a weak reference; the fixture member is what keeps the delegate alive
        // during the test.
        grid->delegate = gridDelegate;
        grid->assetsGroup = album(name, filter);
        grid->assetsLibrary = &sdk::PhotoLibrary::shared();
        grid->filterType = filter;
        grid->isDefaultPhotoGroup = cameraRoll;
        // Runs after the defaults, so it can override them, and before the push, so the settings
        // are in place when the view loads.
        if (configure) configure(*grid);
        nav->pushViewController(grid, false);
        settle();
        return grid;
    }
    // Photo rows live in section 2. The result is null when the table has no photo cell for that
    // row, so callers check it where that can happen.
    std::shared_ptr<ZVImagePickerAssetCell> row(int r) {
        return std::dynamic_pointer_cast<ZVImagePickerAssetCell>(grid->tvAssets()->cellForRow({2, r}));
    }
    std::shared_ptr<ZVUINavigationController> nav;
    std::shared_ptr<ZVImagePickerAssetViewController> grid;
    std::shared_ptr<GridDelegate> gridDelegate;
};

TEST(GridGeometryTest, ColumnsAndMarginsFollowTheWidthWithAtLeastOneColumn) {
    // The expected margins fit the leftover width shared among one more gap than there are
    // columns, rounded to a whole number. Width 320 leaves 320 - 4 * 75 = 20 for 5 gaps, so 4;
    // width 768 leaves 18 for 11 gaps, about 1.6, so 2. Width 50 still gets its one column and
    // lacks 25 over 2 gaps, so -12.5 becomes -13.
    struct Case {
        double width;
        unsigned columns;
        double margin;
    } cases[] = {{320, 4, 4}, {768, 10, 2}, {75, 1, 0}, {50, 1, -13}, {0, 1, -38}};
    for (const auto& c : cases) {
        EXPECT_EQ(ZVImagePickerAssetViewController::columnsFor(c.width, 75), c.columns) << c.width;
        EXPECT_EQ(ZVImagePickerAssetViewController::marginFor(c.width, 75), c.margin) << c.width;
    }
}

TEST_F(GridTest, NinePhotosMakeThreeRowsAndTheSixthOpensTheGalleryWithoutPublishingAnything) {
    addPhotos("Trip", 9);
    openGrid("Trip");
    auto tv = grid->tvAssets();
    EXPECT_EQ(tv->numberOfSections(), 3);
    EXPECT_EQ(tv->numberOfRows(0), 0);
    EXPECT_EQ(tv->numberOfRows(1), 0);
    ASSERT_EQ(tv->numberOfRows(2), 3);
    // A thumbnail of 75 plus a margin of 4.
    EXPECT_EQ(tv->rectForRow({2, 1}).size.height, 79);
    auto last = row(2);
    ASSERT_TRUE(last);
    // Two full rows take eight photos, so the last row shows one and hides its other three views.
    EXPECT_FALSE(last->assetViewAt(0)->isHidden());
    for (unsigned i = 1; i < 4; ++i) EXPECT_TRUE(last->assetViewAt(i)->isHidden());
    // The gallery hangs in the window, not in the grid's own view, so it exists hidden from the
    // start and must be taken out separately when the grid closes.
    EXPECT_EQ(grid->photoGallery()->superview().get(), window.get());
    EXPECT_TRUE(grid->photoGallery()->isHidden());

    // Row 1, slot 1 with four columns is asset 1 * 4 + 1 = 5, counted from zero. The gallery's
    // label counts from one and therefore reads 6/9.
    ASSERT_TRUE(driver.tap(row(1)->assetViewAt(1)));
    pump();
    EXPECT_EQ(gridDelegate->log, (std::vector<std::string>{"picked 5"}));
    auto gallery = grid->photoGallery();
    EXPECT_FALSE(gallery->isHidden());
    EXPECT_EQ(gallery->labImageIndex->text(), "6/9");
    std::vector<long> pages;
    for (const auto& p : gallery->visiblePages()) {
        // A page's tag is its picture index plus 100. Around index 5 the gallery keeps two
        // neighbours on each side, which gives 3 to 7.
        pages.push_back(p->tag() - 100);
        EXPECT_TRUE(p->imgvCurrent->image()) << p->tag();
    }
    // Sorting makes the check independent of the order in which the gallery returns its pages.
    std::sort(pages.begin(), pages.end());
    EXPECT_EQ(pages, (std::vector<long>{3, 4, 5, 6, 7}));
    EXPECT_TRUE(servedFiles().empty());  // viewing alone serves nothing
    driver.writePng(medialibtest::pngPath("medialib_gallery.png"));

    driver.tap(gallery->btBack);
    EXPECT_TRUE(gallery->isHidden());
}

TEST_F(GridTest, APushWritesThatPictureFirstAndClosingTheGridRemovesIt) {
    addPhotos("Trip", 3);
    openGrid("Trip");
    driver.tap(row(0)->assetViewAt(2));
    pump();
    driver.tap(grid->photoGallery()->btPush);
    EXPECT_TRUE(gridDelegate->fileAtPush.empty());  // the file is written off the main thread first
    pump();
    EXPECT_EQ(gridDelegate->log.back(), "push 2");
    EXPECT_EQ(gridDelegate->fileAtPush, (std::vector<bool>{true}));
    auto served = ui::Image::fromFile(core::files::join(ZVPushImageUtil::imageDir(), ZVPushImageUtil::pageFileName(2)));
    ASSERT_TRUE(served);
    // Comparing widths with the full-screen image shows that this size is served and not the
    // thumbnail.
    auto full = sdk::PhotoLibrary::fullScreenImage(grid->arrAssets()[2]);
    EXPECT_EQ(served->pixelWidth(), full->pixelWidth());

    driver.tap(grid->photoGallery()->btBack);
    grid->backAction();
    settle();
    // Closing the grid clears the served pictures and also detaches the gallery from the window,
    // which would otherwise outlive its grid there.
    EXPECT_TRUE(servedFiles().empty());
    EXPECT_FALSE(grid->photoGallery()->window());
}

TEST_F(GridTest, AutoPushStartsOnPersistsAndPushesRestingPicturesOnlyToAPairedBox) {
    addPhotos("Trip", 3);
    // With the key gone the grid meets a preference that was never set. It must then choose on and
    // store that choice, not just display it.
    ZVPreferenceUtil::removeGlobalKey(ZVImagePickerAssetViewController::kAutoPushKey);
    openGrid("Trip");
    auto gallery = grid->photoGallery();
    EXPECT_TRUE(gallery->btAutoPush->isSelected());
    EXPECT_TRUE(ZVPreferenceUtil::getGlobalBoolKey(ZVImagePickerAssetViewController::kAutoPushKey));

    // No box: shown pictures go nowhere and nothing is prompted.
    driver.tap(row(0)->assetViewAt(0));
    pump();
    EXPECT_TRUE(pushes.empty());
    EXPECT_TRUE(servedFiles().empty());

    // From here on a box counts as paired. The picture shown before is not sent late: the one push
    // that follows is for index 1, the page the fling comes to rest on.
    ZVBoxInUse::shared()->setAddress(std::string("192.168.1.20"));
    driver.fling(gallery->scrvGallery, {-160, 0});
    // Lets the scrolling come to rest, since a picture is pushed when it rests and not while it
    // moves past.
    driver.advance(1.0);
    pump();
    EXPECT_EQ(gallery->indexCurrent(), 1);
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_EQ(pushes[0].hostIp, "192.168.1.20");
    EXPECT_NE(pushes[0].url.find("1_imagePush.jpg"), std::string::npos);
    EXPECT_FALSE(ZVHudNotify::sharedSingleton()->currentHud());  // silently

    driver.tap(gallery->btAutoPush);
    EXPECT_FALSE(gallery->btAutoPush->isSelected());
    // The page still changes to index 2, but with the switch off the number of pushes stays at
    // one.
    driver.fling(gallery->scrvGallery, {-160, 0});
    driver.advance(1.0);
    pump();
    EXPECT_EQ(gallery->indexCurrent(), 2);
    EXPECT_EQ(pushes.size(), 1u);
    driver.tap(gallery->btBack);
    grid->backAction();
    settle();

    // Another grid (and another launch) keeps the choice.
    auto again = ui::create<ZVImagePickerAssetViewController>();
    // Neither delegate nor library is set here; the album alone is enough to load a grid and read
    // the switch.
    again->assetsGroup = album("Trip");
    nav->pushViewController(again, false);
    settle();
    EXPECT_FALSE(again->photoGallery()->btAutoPush->isSelected());
    core::Preferences::shared().reload();  // as after a restart
    // The key must be present as well as false. If turning the switch off merely removed it, the
    // next grid would take the preference as never set and switch auto push on again.
    EXPECT_TRUE(ZVPreferenceUtil::hasGlobalKey(ZVImagePickerAssetViewController::kAutoPushKey));
    EXPECT_FALSE(ZVPreferenceUtil::getGlobalBoolKey(ZVImagePickerAssetViewController::kAutoPushKey));
}

TEST_F(GridTest, TheWindowsPushToastIsMutedWhileAGridIsShownWhicheverWayItLeaves) {
    addPhotos("Trip", 2);
    std::vector<std::string> notices;
    // Captures the toast texts in a list, so a muted toast shows as an empty list.
    window->setNoticePresenter([&](const std::string& t, double) { notices.push_back(t); });
    window->addPushScreenNotificationObserver();
    auto post = [] {
        core::NotificationCenter::defaultCenter().post(ZVUdpUtil::kPushScreenResp, {},
                                                       {{"result", std::string("YES")}});
    };
    // The lambdas capture the fixture, not the objects, so each route acts on the grid and nav
    // that openGrid has just created for that round.
    struct Route {
        const char* name;
        std::function<void()> leave;
    } routes[] = {
        {"back button", [this] { grid->backAction(); }},
        {"pop", [this] { nav->popViewControllerAnimated(true); }},
        {"dismissal", [this] { presenter->dismissViewControllerAnimated(true); }},
    };
    for (const auto& r : routes) {
        openGrid("Trip");
        // Drops the toast that the previous round expected, so the check below sees this round's
        // post alone.
        notices.clear();
        post();
        EXPECT_TRUE(notices.empty()) << r.name;
        EXPECT_EQ(ZVImagePickerAssetViewController::mutedGrids(), 1);
        r.leave();
        settle();
        EXPECT_EQ(ZVImagePickerAssetViewController::mutedGrids(), 0) << r.name;
        // The same notification now yields exactly one toast, which shows that the mute was lifted
        // and the observer is still registered.
        post();
        EXPECT_EQ(notices, (std::vector<std::string>{"切屏成功"})) << r.name;
    }
}

// The button needs both conditions, so the test opens the camera roll without a camera, then
// another album with one, and last the camera roll with one.
TEST_F(GridTest, OnlyTheCameraRollWithACameraOffersTheCameraAndAShotOpensTheGalleryOnIt) {
    addPhotos("", 2);
    addPhotos("Trip", 1);
    openGrid(sdk::PhotoLibrary::savedPhotosName(), true);
    EXPECT_FALSE(grid->navigationItem().rightBarButtonItem());  // no camera on this device
    grid->backAction();
    settle();

    core::settings::set(sdk::CameraPicker::kCameraAvailableSetting, true);
    openGrid("Trip");
    EXPECT_FALSE(grid->navigationItem().rightBarButtonItem());
    grid->backAction();
    settle();

    openGrid(sdk::PhotoLibrary::savedPhotosName(), true);
    ASSERT_TRUE(grid->navigationItem().rightBarButtonItem());
    ASSERT_TRUE(driver.tapText("拍照"));
    settle();
    auto camera = grid->cameraPicker();
    ASSERT_TRUE(camera);
    camera->takePicture(ui::Image::solid(40, 30, {0, 0, 200, 255}));
    settle();
    pump();
    // Two photos in the camera roll plus the new shot.
    EXPECT_EQ(grid->arrAssets().size(), 3u);
    EXPECT_FALSE(grid->photoGallery()->isHidden());
    // The shot is listed last, so the gallery opens at index 2 and shows 3/3.
    EXPECT_EQ(grid->photoGallery()->labImageIndex->text(), "3/3");
}

TEST_F(GridTest, AVideoPlaysFullScreenAndTheGalleryStaysHidden) {
    // Skips instead of failing on machines without ffmpeg, which the video part depends on.
    if (!haveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
    addVideo("Clips/a.mp4", 1);
    addPhotos("Clips", 2);
    openGrid("Clips", false, ZVPickerFilterAll);
    ASSERT_EQ(grid->arrAssets().size(), 3u);
    auto video = row(0)->assetViewAt(0);
    ASSERT_EQ(video->asset().type, sdk::PhotoAssetType::Video);
    EXPECT_FALSE(video->viewVideoInfo->isHidden());
    driver.writePng(medialibtest::pngPath("medialib_photo_grid.png"));
    ASSERT_TRUE(driver.tap(video));
    pump();
    ASSERT_EQ(recorder->assetPresenters.size(), 1u);
    // The grid itself is handed over as the controller that presents the player.
    EXPECT_EQ(recorder->assetPresenters[0], grid);
    EXPECT_EQ(recorder->calls.back(), "playAsset " + grid->arrAssets()[0].url());
    EXPECT_TRUE(grid->photoGallery()->isHidden());
    EXPECT_TRUE(pushes.empty());
}

TEST_F(GridTest, TheSelectAllRowSelectsEveryAssetThenNoneAndNamesWhatItWillDo) {
    addPhotos("Trip", 6);
    openGrid("Trip", false, ZVPickerFilterPhotos, [](ZVImagePickerAssetViewController& g) {
        g.allowsMultipleSelection = true;
        g.showsHeaderButton = true;
    });
    auto tv = grid->tvAssets();
    // The rows exist but the sections report none, so the grid shows neither.
    EXPECT_EQ(tv->numberOfRows(0), 0);
    EXPECT_EQ(tv->numberOfRows(1), 0);
    // Asks the grid directly, because a table whose sections report no rows never requests these
    // cells or heights.
    EXPECT_EQ(grid->heightForRow(*tv, {0, 0}), 44.0);
    EXPECT_EQ(grid->heightForRow(*tv, {1, 0}), 1.0);
    auto separator = grid->cellForRow(*tv, {1, 0});
    EXPECT_EQ(separator->reuseIdentifier(), ZVImagePickerAssetViewController::kSeparatorCellId);

    auto header = [&] { return grid->cellForRow(*tv, {0, 0}); };
    // Reads the sign from the first subview of the accessory view. A missing view or label gives
    // "?", so the comparison fails with a readable value instead of a null access.
    auto mark = [&](const ui::TableViewCellPtr& cell) {
        auto mark = cell->accessoryView();
        EXPECT_EQ(mark ? mark->shadowOpacity : 0, 0.7);
        auto label =
            mark && !mark->subviews().empty() ? std::dynamic_pointer_cast<ui::Label>(mark->subviews()[0]) : nullptr;
        return label ? label->text() : std::string("?");
    };
    // Counts the selected thumbnails on screen. The inner loop stops at the cell's own number of
    // assets: six photos in four columns fill one row with four and the next with two, and the
    // empty slots are not asked.
    auto selectedViews = [&] {
        int n = 0;
        for (int r = 0; r < tv->numberOfRows(2); ++r)
            if (auto cell = row(r))
                for (unsigned i = 0; i < cell->arrAssets().size(); ++i) n += cell->assetViewAt(i)->selected();
        return n;
    };
    EXPECT_EQ(header()->reuseIdentifier(), ZVImagePickerAssetViewController::kHeaderCellId);
    EXPECT_EQ(header()->textLabel()->text(), "全选");
    EXPECT_EQ(mark(header()), "+");

    // The first tap selects everything and turns the row into its opposite; the same tap again
    // clears the selection, so the action depends on whether all assets are selected already.
    grid->didSelectRow(*tv, {0, 0});
    settle();
    EXPECT_EQ(grid->selectedAssets().size(), 6u);
    EXPECT_EQ(selectedViews(), 6);
    EXPECT_EQ(header()->textLabel()->text(), "取消全选");
    EXPECT_EQ(mark(header()), "−");

    grid->didSelectRow(*tv, {0, 0});
    settle();
    EXPECT_TRUE(grid->selectedAssets().empty());
    EXPECT_EQ(selectedViews(), 0);
    EXPECT_EQ(header()->textLabel()->text(), "全选");
}

TEST_F(GridTest, AFullScreenGridLiesUnderBothBarsAndInsetsItsRows) {
    struct Case {
        bool fullScreen;
        double inset;
    };
    for (const Case c : {Case{false, 0}, Case{true, 64}}) {
        SCOPED_TRACE(c.fullScreen);
        addPhotos("Trip", 2);
        // Resets the style before each round, so a value left over from earlier cannot satisfy or
        // spoil the check for style 2.
        ui::Application::shared().setStatusBarStyle(0, false);
        openGrid("Trip", false, ZVPickerFilterPhotos,
                 [&](ZVImagePickerAssetViewController& g) { g.fullScreenLayoutEnabled = c.fullScreen; });
        EXPECT_EQ(grid->tvAssets()->contentInset().top, c.inset);
        EXPECT_EQ(grid->tvAssets()->scrollIndicatorInsets().top, c.inset);
        EXPECT_EQ(grid->wantsFullScreenLayout(), c.fullScreen);
        EXPECT_EQ(nav->navigationBar()->isTranslucent(), c.fullScreen);
        EXPECT_EQ(ui::Application::shared().statusBarStyle() == 2, c.fullScreen);
        // Takes the whole navigation controller down before the next round opens its own.
        nav->dismissViewControllerAnimated(false, nullptr);
        settle();
    }
}

}  // namespace
