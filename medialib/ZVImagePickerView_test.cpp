/*
 * Drives the photo and video album pickers against a photo library made of files, and checks rows,
 * headers, opened grids and what reaches the delegates. PickerTest shows the photo list on a
 * navigation controller, and VideoPickerTest builds on it for the video list. The library
 * enumerates through the run loop, so a refresh is followed by pump() before rows are read, and a
 * tap that may push a screen by settle(). Both fixtures take the navigation controller away from
 * their picker before letting it go.
 */
#include "medialib/ZVImagePickerView.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string_view>

#include "medialib/ZVImagePickerGroupCell.h"
#include "medialib/ZVVideoPickerView.h"
#include "medialib/testing/MediaLibTestSupport.h"
#include "platform/core/Log.h"

namespace {

using medialibtest::MediaLibTest;

// Stands in for the media library as delegate of both pickers. Calls become lines in log, so a
// test can compare the exact sequence, while downloadAsks counts how often the downloads view is
// requested.
struct PickerDelegate : ZVImagePickerViewDelegate, ZVVideoPickerViewDelegate {
    std::vector<std::string> log;
    std::shared_ptr<ui::View> downloads;
    int downloadAsks = 0;
    void imagePickerView_shouleSendPushImageCommendWithIndex(ZVImagePickerView&, long index) override {
        log.push_back("push " + std::to_string(index));
    }
    std::shared_ptr<ui::View> videoPickeViewGetDownloadScrollView(ZVVideoPickerView&) override {
        ++downloadAsks;
        // Null unless a test sets downloads, which is how the case of no downloads view is
        // produced.
        return downloads;
    }
    void videoPickerView_onHitEditButtonForDownloadVod(ZVVideoPickerView&,
                                                       const std::shared_ptr<ui::Button>& b) override {
        log.push_back(std::string("trash ") + (b->isSelected() ? "selected" : "plain"));
    }
};

// Owns the delegate for the length of a test. The pickers' delegate member is weak, so without
// this owner the calls would reach nobody.
class PickerTest : public MediaLibTest {
protected:
    void SetUp() override {
        MediaLibTest::SetUp();
        pickerDelegate = std::make_shared<PickerDelegate>();
    }
    // Builds the list in the order the screen needs: delegate and navigation controller first,
    // then the refresh, then a layout so that cells and headers exist when the test asks for them.
    std::shared_ptr<ZVImagePickerView> showAlbums() {
        nav = present(ui::create<ui::ViewController>());
        albums = ui::create<ZVImagePickerView>(ui::Rect{0, 0, 320, 419});
        albums->delegateImagePickerView = pickerDelegate;
        albums->setNavControllerPresent(nav);
        nav->topViewController()->view()->addSubview(albums);
        albums->refreshGroupTableView();
        pump();
        albums->tableView()->layoutIfNeeded();
        return albums;
    }
    void TearDown() override {
        // The list holds its navigation controller as the library screen's pickers do; let go of it.
        if (albums) albums->setNavControllerPresent(nullptr);
        albums.reset();
        MediaLibTest::TearDown();
    }
    // Null when the row has no cell or the cell is of another type, so callers assert on the
    // result.
    std::shared_ptr<ZVImagePickerGroupCell> albumRow(ui::TableView& tv, int section, int row) {
        return std::dynamic_pointer_cast<ZVImagePickerGroupCell>(tv.cellForRow({section, row}));
    }
    std::shared_ptr<PickerDelegate> pickerDelegate;
    std::shared_ptr<ZVUINavigationController> nav;
    std::shared_ptr<ZVImagePickerView> albums;
};

TEST_F(PickerTest, AlbumRowsShowNameCountAndNewestThumbnailAndOpenTheirGrid) {
    addPhotos("", 2);
    addPhotos("Trip", 3);
    // The name sorts last and the colour is green, so the thumbnail's middle pixel tells whether
    // the newest picture was chosen.
    addPhoto("Trip/zz_newest.png", 30, 30, {0, 200, 0, 255});
    showAlbums();
    auto tv = albums->tableView();
    ASSERT_EQ(tv->numberOfSections(), 1);
    // Two rows: the two loose photos form the camera roll, and the folder forms the album Trip.
    ASSERT_EQ(tv->numberOfRows(0), 2);
    auto header = std::dynamic_pointer_cast<ZVColumnTitleView>(tv->headerViewForSection(0));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->labColumnName->text(), "本地图片");
    EXPECT_TRUE(header->btInTitleView->isHidden());
    EXPECT_EQ(tv->rectForRow({0, 0}).size.height, 56);
    // The rows are recognised by title, so the test does not depend on the order in which the
    // library lists them.
    for (int r = 0; r < 2; ++r) {
        auto cell = albumRow(*tv, 0, r);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->reuseIdentifier(), "Cell");
        if (cell->labTitle->text() == "Trip") {
            // Three photos from addPhotos and the green one make 4.
            EXPECT_EQ(cell->labCount->text(), "(4图片)");
            auto thumb = cell->imageView()->image();
            ASSERT_TRUE(thumb);
            EXPECT_GT(thumb->pixel(thumb->pixelWidth() / 2, thumb->pixelHeight() / 2).g, 150);  // the newest: green
            EXPECT_EQ(cell->labTitle->frame().origin.x, 86);
            EXPECT_EQ(cell->labCount->frame().origin.x, cell->labTitle->frame().maxX() + 10);
        } else {
            EXPECT_EQ(cell->labTitle->text(), sdk::PhotoLibrary::savedPhotosName());
            EXPECT_EQ(cell->labCount->text(), "(2图片)");
        }
    }
    driver.writePng(medialibtest::pngPath("medialib_albums.png"));

    // The camera roll opens the grid that may offer the camera; the album's grid never does.
    int rollRow = albumRow(*tv, 0, 0)->labTitle->text() == "Trip" ? 1 : 0;
    // With two rows, 1 - rollRow further down is the other album.
    tv->userSelectRow({0, rollRow});
    settle();
    auto grid = std::dynamic_pointer_cast<ZVImagePickerAssetViewController>(nav->topViewController());
    ASSERT_TRUE(grid);
    EXPECT_TRUE(grid->isDefaultPhotoGroup);
    EXPECT_EQ(grid->filterType, ZVPickerFilterPhotos);
    auto title = std::dynamic_pointer_cast<ui::Label>(grid->navigationItem().titleView());
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), sdk::PhotoLibrary::savedPhotosName());
    // Back to the list first, so that the next top controller can only come from the second tap.
    grid->backAction();
    settle();
    tv->userSelectRow({0, 1 - rollRow});
    settle();
    grid = std::dynamic_pointer_cast<ZVImagePickerAssetViewController>(nav->topViewController());
    ASSERT_TRUE(grid);
    EXPECT_FALSE(grid->isDefaultPhotoGroup);
    // The grid got the tapped album: 3 + 1 pictures, not the camera roll's 2.
    EXPECT_EQ(grid->assetsGroup->numberOfAssets(), 4u);

    // A push from that grid's gallery reaches the list's delegate with the photo's index.
    grid->onHitPushImageButtonInPhotoGalleryView(3);
    pump();
    EXPECT_EQ(pickerDelegate->log, (std::vector<std::string>{"push 3"}));
}

// Goes from an empty library through refusals to granted access with one list, because the hint is
// created once and then only shown or hidden.
TEST_F(PickerTest, NoPhotosLeaveOnlyTheHeaderAndARefusalShowsOneHint) {
    showAlbums();
    EXPECT_EQ(albums->tableView()->numberOfRows(0), 0);
    EXPECT_TRUE(albums->tableView()->headerViewForSection(0));
    // An empty library is not a refusal, so no hint has been made yet.
    EXPECT_FALSE(albums->deniedHint());

    sdk::PhotoLibrary::shared().setAuthorizationStatus(sdk::PhotoAuthorization::Denied);
    // Repeated refusals must reuse the label; a new one each time would pile up over the table.
    for (int i = 0; i < 3; ++i) {
        albums->refreshGroupTableView();
        pump();
    }
    auto hint = albums->deniedHint();
    ASSERT_TRUE(hint);
    EXPECT_FALSE(hint->isHidden());
    EXPECT_EQ(hint->text(), "请到设置-隐私-照片里设置\n允许本应用访问");
    EXPECT_EQ(hint->frame().size, (ui::Size{240, 120}));
    // The list is 320 by 419, so the centre lies at half its width and 60 above its bottom edge.
    EXPECT_EQ(hint->center(), (ui::Point{160, 419 - 60}));
    // Counted by text among the table's subviews, since deniedHint() would return a single label
    // even if more had been added.
    int hints = 0;
    for (const auto& v : albums->tableView()->subviews())
        if (auto l = std::dynamic_pointer_cast<ui::Label>(v); l && l->text() == hint->text()) ++hints;
    EXPECT_EQ(hints, 1);
    driver.writePng(medialibtest::pngPath("medialib_albums_denied.png"));

    sdk::PhotoLibrary::shared().setAuthorizationStatus(sdk::PhotoAuthorization::Authorized);
    addPhotos("Trip", 1);
    albums->refreshGroupTableView();
    pump();
    // The hint taken before is checked, which shows that the same label was hidden when the
    // enumeration ended.
    EXPECT_TRUE(hint->isHidden());
    EXPECT_EQ(albums->tableView()->numberOfRows(0), 1);
}

// Uses real movies, hence the skip without ffmpeg. The folder holding only photos must not appear
// among the video albums.
TEST_F(PickerTest, VideoPickerListsVideoAlbumsAsEnumerationsEndAndHostsTheDownloadsRow) {
    if (!haveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
    addVideo("roll.mp4", 1);
    addVideo("Clips/a.mp4", 1);
    addPhotos("Photos only", 2);
    auto picker = ui::create<ZVVideoPickerView>(ui::Rect{0, 0, 320, 419});
    // The height of 186 is the value the downloads row has to take over.
    pickerDelegate->downloads = ui::create<ui::View>(ui::Rect{0, 0, 320, 186});
    picker->delegateVideoPickerView = pickerDelegate;
    window->addSubview(picker);
    picker->refreshGroupTableView();
    pump();
    // The camera roll with roll.mp4 and the album Clips.
    ASSERT_EQ(picker->arrGroupsVideo.size(), 2u);
    EXPECT_EQ(picker->arrGroupsVideo[0]->name(), sdk::PhotoLibrary::savedPhotosName());

    auto tv = picker->tableView();
    tv->layoutIfNeeded();
    ASSERT_EQ(tv->numberOfSections(), 2);
    EXPECT_EQ(tv->numberOfRows(0), 2);
    EXPECT_EQ(tv->numberOfRows(1), 1);
    EXPECT_EQ(tv->rectForRow({1, 0}).size.height, 186);
    auto downloadsCell = tv->cellForRow({1, 0});
    ASSERT_TRUE(downloadsCell);
    EXPECT_EQ(downloadsCell->reuseIdentifier(), "DownloadCell");
    // The delegate's view itself sits in the cell, not a copy of it.
    EXPECT_EQ(pickerDelegate->downloads->superview(), downloadsCell->contentView());
    auto albumCell = std::dynamic_pointer_cast<ZVImagePickerGroupCell>(tv->cellForRow({0, 1}));
    ASSERT_TRUE(albumCell);
    EXPECT_EQ(albumCell->reuseIdentifier(), "Cell");
    EXPECT_EQ(albumCell->labCount->text(), "(1视频)");
    EXPECT_EQ(pickerDelegate->downloadAsks, 1);  // asked once, then kept

    auto header = std::dynamic_pointer_cast<ZVColumnTitleView>(tv->headerViewForSection(1));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->labColumnName->text(), "下载视频");
    auto trash = picker->trashButton();
    ASSERT_TRUE(trash);
    // Flush with the right edge: 320 - 41 puts it at x 279, and 28 is the header's full height.
    EXPECT_EQ(trash->frame(), (ui::Rect{320 - 41, 0, 41, 28}));
    // Selected is the resting state; the screen clears it while tiles are being deleted.
    EXPECT_TRUE(trash->isSelected());
    ASSERT_TRUE(driver.tap(trash));
    EXPECT_EQ(pickerDelegate->log, (std::vector<std::string>{"trash selected"}));
    EXPECT_TRUE(trash->isSelected());  // the picker changes nothing itself
}

// Shows the video list on a navigation controller. The inherited albums member stays null here, so
// the base TearDown passes over it.
class VideoPickerTest : public PickerTest {
protected:
    // A file the library takes for a video by its name; its time reads as 0.
    void addUnreadableVideo(const std::string& relPath) {
        std::string path = core::files::join(library, relPath);
        // A path such as Clips/a.mp4 needs its folder before the file can be written.
        core::files::makeDirs(std::filesystem::path(path).parent_path().string());
        ASSERT_TRUE(core::files::writeFileAtomic(path, "not a movie"));
    }
    // The same order as showAlbums: delegate and navigation controller, then refresh, pump and
    // layout.
    std::shared_ptr<ZVVideoPickerView> showVideos() {
        nav = present(ui::create<ui::ViewController>());
        videos = ui::create<ZVVideoPickerView>(ui::Rect{0, 0, 320, 419});
        videos->delegateVideoPickerView = pickerDelegate;
        videos->setNavControllerPresent(nav);
        nav->topViewController()->view()->addSubview(videos);
        videos->refreshGroupTableView();
        pump();
        videos->tableView()->layoutIfNeeded();
        return videos;
    }
    void TearDown() override {
        // Done before the base TearDown, so the picker no longer holds the navigation controller
        // when the window and library are taken down.
        if (videos) videos->setNavControllerPresent(nullptr);
        videos.reset();
        PickerTest::TearDown();
    }
    std::shared_ptr<ZVVideoPickerView> videos;
};

// Photos alone give no video rows, yet the downloads section keeps its one row.
TEST_F(VideoPickerTest, WithoutVideosBothSectionsStandAndTapsOutsideTheListOpenNothing) {
    addPhotos("", 2);
    addPhotos("Photos only", 2);
    showVideos();  // and the media library supplies no downloads view
    auto tv = videos->tableView();
    EXPECT_TRUE(videos->arrGroupsVideo.empty());
    ASSERT_EQ(tv->numberOfSections(), 2);
    EXPECT_EQ(tv->numberOfRows(0), 0);
    auto header = std::dynamic_pointer_cast<ZVColumnTitleView>(tv->headerViewForSection(0));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->labColumnName->text(), "本地视频");
    EXPECT_EQ(tv->numberOfRows(1), 1);
    // The delegate supplies no view, so the row takes no height.
    EXPECT_EQ(tv->rectForRow({1, 0}).size.height, 0);
    EXPECT_TRUE(videos->cellForRow(*tv, {1, 0}));  // a row of no height, still there

    auto top = nav->topViewController();
    // With an empty list these are the first index, one below it and one past it, and then the
    // downloads row, which is no album.
    for (ui::IndexPath ip : {ui::IndexPath{0, 0}, ui::IndexPath{0, -1}, ui::IndexPath{0, 3}, ui::IndexPath{1, 0}}) {
        videos->didSelectRow(*tv, ip);
        settle();
        EXPECT_EQ(nav->topViewController(), top) << ip.section << "/" << ip.row;
    }
}

// A refusal must not empty a list that was already filled. Unreadable files are enough, because
// only the listing matters, so this test runs without ffmpeg.
TEST_F(VideoPickerTest, ARefusedLibraryLeavesTheListedVideoAlbumsAndLogsEachEnumeration) {
    addUnreadableVideo("roll.mp4");
    addUnreadableVideo("Clips/a.mp4");
    showVideos();
    ASSERT_EQ(videos->arrGroupsVideo.size(), 2u);

    std::vector<std::string> lines;
    // The sink writes into the local vector by reference, so it has to be reset before the test
    // ends.
    core::log::setSink(std::function<void(std::string_view)>([&lines](std::string_view l) { lines.emplace_back(l); }));
    sdk::PhotoLibrary::shared().setAuthorizationStatus(sdk::PhotoAuthorization::Denied);
    videos->refreshGroupTableView();
    pump();
    EXPECT_EQ(videos->arrGroupsVideo.size(), 2u);
    EXPECT_EQ(videos->tableView()->numberOfRows(0), 2);
    size_t errors = 0;
    // Each matching line adds 1, as true converts to 1.
    for (const auto& l : lines) errors += l.find("Error: ") != std::string::npos;
    EXPECT_EQ(errors, 5u);  // camera roll, photo stream, albums, events, faces
    core::log::resetSink();
}

// Follows a video from its album row through the grid to playback, and checks that nothing is
// pushed to the box on the way.
TEST_F(VideoPickerTest, AGridOpenedHereListsOnlyVideosAndPlaysThemWithoutTellingTheBox) {
    if (!haveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
    addVideo("roll.mp4", 1);
    addPhoto("roll.jpg");
    showVideos();
    ASSERT_EQ(videos->arrGroupsVideo.size(), 1u);

    // Without a navigation controller the tap has nowhere to open a grid, so the top screen stays
    // as it was.
    videos->setNavControllerPresent(nullptr);  // not yet handed the library's navigation
    videos->tableView()->userSelectRow({0, 0});
    settle();
    EXPECT_FALSE(std::dynamic_pointer_cast<ZVImagePickerAssetViewController>(nav->topViewController()));

    videos->setNavControllerPresent(nav);
    videos->tableView()->userSelectRow({0, 0});
    settle();
    auto grid = std::dynamic_pointer_cast<ZVImagePickerAssetViewController>(nav->topViewController());
    ASSERT_TRUE(grid);
    EXPECT_TRUE(grid->isDefaultPhotoGroup);
    // The filter reads as photos although the grid lists only the video.
    EXPECT_EQ(grid->filterType, ZVPickerFilterPhotos);
    ASSERT_EQ(grid->arrAssets().size(), 1u);  // the camera roll's photo stays out
    ASSERT_EQ(grid->arrAssets()[0].type, sdk::PhotoAssetType::Video);
    // The grid's first asset sits in section 2, row 0.
    auto row = std::dynamic_pointer_cast<ZVImagePickerAssetCell>(grid->tvAssets()->cellForRow({2, 0}));
    ASSERT_TRUE(row);
    ASSERT_TRUE(driver.tap(row->assetViewAt(0)));
    pump();
    ASSERT_FALSE(recorder->calls.empty());
    // The last recorded call carries the URL of the tapped asset, so playback got this very video.
    EXPECT_EQ(recorder->calls.back(), "playAsset " + grid->arrAssets()[0].url());
    // A video bypasses the photo gallery, and neither the box nor the list's delegate hears of it.
    EXPECT_TRUE(grid->photoGallery()->isHidden());
    EXPECT_TRUE(pushes.empty());
    EXPECT_TRUE(pickerDelegate->log.empty());
}

}  // namespace
