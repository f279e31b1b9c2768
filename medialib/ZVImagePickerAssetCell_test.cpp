/*
 * Checks the video bar, the single slot and the whole row, from plain text formatting up to
 * touches driven through a window. Tests that need real pictures build an album with the
 * MediaLibTest fixture, while the bar's rounding is tested with hand-made assets. Touch tests put
 * the row in the fixture's window, press a slot through the driver, then compare the slot's
 * picture, its overlay and the changes recorded by SlotDelegate. The row is given its selection
 * mode and assets before slots are marked or tapped, since both decide what a mark or a tap does.
 */
#include "medialib/ZVImagePickerAssetCell.h"

#include <gtest/gtest.h>

#include <functional>

#include "medialib/testing/MediaLibTestSupport.h"

namespace {

using medialibtest::MediaLibTest;

// Stands in for the grid: it gives one fixed answer to whether a slot may be selected and records
// each reported change as a pair of state and slot index, in order of arrival.
struct SlotDelegate : ZVImagePickerAssetCellDelegate {
    bool canSelect = true;
    std::vector<std::pair<bool, unsigned>> changes;
    bool assetCell_canSelectAssetAtIndex(ZVImagePickerAssetCell&, unsigned) override { return canSelect; }
    void assetCell_didChangeAssetSelectionState(ZVImagePickerAssetCell&, bool s, unsigned i) override {
        changes.emplace_back(s, i);
    }
};

// The cases sit on both sides of the format's steps: 3599 is still "59:59" and 3600 turns to
// "1:00:00". For 216125, 60 hours take 216000 and the remaining 125 seconds give "02:05", so hours
// are not wrapped at 24.
TEST(ImagePickerVideoInfoViewTest, DurationsShowMinutesOrHoursAndNeverAnotherVideosTime) {
    struct Case {
        double seconds;
        const char* text;
    } cases[] = {{0, "0:00"},       {59, "0:59"}, {125, "2:05"},        {3599, "59:59"},     {3600, "1:00:00"},
                 {3725, "1:02:05"}, {-1, ""},     {216000, "60:00:00"}, {216125, "60:02:05"}};
    for (const auto& c : cases) EXPECT_EQ(ZVImagePickerVideoInfoView::durationText(c.seconds), c.text) << c.seconds;

    auto bar = ui::create<ZVImagePickerVideoInfoView>(ui::Rect{0, 0, 75, 17});
    bar->setDuration(125);
    bar->setDuration(-3);  // a reused bar drops the earlier video's time
    EXPECT_EQ(bar->labDuration->text(), "");
    // The label starts at 26 and is 43 wide, so it ends at 69 and leaves 6 points free in a bar 75
    // wide.
    EXPECT_EQ(bar->labDuration->frame(), (ui::Rect{26, 0, 43, 17}));
}

TEST_F(MediaLibTest, RowHidesSlotsItHasNoAssetForAndShowsThemAgain) {
    addPhotos("Trip", 4);
    auto assets = album("Trip")->assets();
    auto cell = ui::create<ZVImagePickerAssetCell>("AssetCell", ui::Size{75, 75}, 4u, 4.0);
    size_t slots = 0;
    // The content view may hold other subviews, so the cast counts just the slots.
    for (const auto& v : cell->contentView()->subviews())
        slots += std::dynamic_pointer_cast<ZVImagePickerAssetView>(v) != nullptr;
    ASSERT_EQ(slots, 4u);
    EXPECT_EQ(cell->assetViewAt(0)->frame(), (ui::Rect{4, 4, 75, 75}));
    // Slots are 75 + 4 = 79 apart, so the fourth starts at x = 4 + 237 = 241 and ends at 316,
    // which leaves the same margin of 4 in a row 320 wide.
    EXPECT_EQ(cell->assetViewAt(3)->frame(), (ui::Rect{4 + 3 * 79, 4, 75, 75}));

    cell->setAssets({assets[0]});
    EXPECT_FALSE(cell->assetViewAt(0)->isHidden());
    for (unsigned i = 1; i < 4; ++i) EXPECT_TRUE(cell->assetViewAt(i)->isHidden()) << i;
    EXPECT_TRUE(cell->assetViewAt(0)->viewVideoInfo->isHidden());  // a photo has no video bar

    // Filling the same row again checks that hiding is undone, as happens when a short last row is
    // reused for a full one.
    cell->setAssets(assets);
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_FALSE(cell->assetViewAt(i)->isHidden()) << i;
        EXPECT_EQ(cell->assetViewAt(i)->asset().id, assets[i].id);
    }
}

TEST_F(MediaLibTest, VideoThumbnailShowsItsRoundedDuration) {
    // The clip has to be made by ffmpeg, so without it the test is skipped, not failed.
    if (!haveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
    addVideo("Clips/clip.mp4", 2);
    auto clips = album("Clips", ZVPickerFilterVideos);
    ASSERT_EQ(clips->numberOfAssets(), 1u);
    auto view = ui::create<ZVImagePickerAssetView>(ui::Rect{0, 0, 75, 75});
    view->setAsset(clips->assets()[0]);
    EXPECT_FALSE(view->viewVideoInfo->isHidden());
    EXPECT_EQ(view->viewVideoInfo->frame(), (ui::Rect{0, 58, 75, 17}));
    EXPECT_EQ(view->viewVideoInfo->labDuration->text(), "0:02");
}

TEST_F(MediaLibTest, TouchesDarkenTheThumbnailAndReportTapsAsTheSelectionMode) {
    addPhotos("Trip", 2);
    auto assets = album("Trip")->assets();
    auto cell = ui::create<ZVImagePickerAssetCell>("AssetCell", ui::Size{75, 75}, 4u, 4.0);
    // The row holds its delegate weakly, so this local pointer is what keeps the recorder alive
    // during the test.
    auto slots = std::make_shared<SlotDelegate>();
    cell->delegate = slots;
    cell->setFrame({0, 0, 320, 79});
    window->addSubview(cell);
    cell->setAssets(assets);
    auto slot = cell->assetViewAt(1);
    // The untouched picture is kept to compare pointers: a press must put a different image in the
    // view and a cancel must put this very one back.
    auto plain = slot->thumbnail();
    ASSERT_TRUE(plain);

    // Pressed look: the picture's own pixels at half strength.
    ui::Point centre = ui::TestDriver::centerInWindow(*slot);
    driver.touchDown({centre});
    auto pressed = slot->imgvThumbnail->image();
    ASSERT_NE(pressed, plain);
    // Integer division matches the halved byte: a red of 201 must become 100. Alpha has to stay as
    // it was, or the picture would turn translucent instead of dark.
    EXPECT_EQ(pressed->pixel(10, 10).r, plain->pixel(10, 10).r / 2);
    EXPECT_EQ(pressed->pixel(10, 10).a, plain->pixel(10, 10).a);
    driver.touchCancel();
    EXPECT_EQ(slot->imgvThumbnail->image(), plain);
    EXPECT_TRUE(slots->changes.empty());  // a cancelled touch reports nothing

    // Single selection: every tap is a state-NO change at its slot; no overlay.
    driver.tap(slot);
    EXPECT_EQ(slots->changes, (std::vector<std::pair<bool, unsigned>>{{false, 1}}));
    EXPECT_TRUE(slot->imgvOverlay->isHidden());
    // Marking from code is held to the same rule as a tap: without multiple selection it leaves
    // the overlay hidden.
    cell->selectAssetAtIndex(1);
    EXPECT_FALSE(slot->selected());

    // Multiple selection toggles the overlay.
    cell->setAllowsMultipleSelection(true);
    driver.tap(slot);
    driver.tap(cell->assetViewAt(0));
    EXPECT_TRUE(slot->selected());
    driver.tap(slot);
    EXPECT_FALSE(slot->selected());
    // The record still starts with the single-selection tap. After it come slot 1 on, slot 0 on
    // and slot 1 off, which shows that marking one slot does not clear another.
    EXPECT_EQ(slots->changes, (std::vector<std::pair<bool, unsigned>>{{false, 1}, {true, 1}, {true, 0}, {false, 1}}));
}

// A video asset as the library describes it; no file is needed for the bar.
sdk::PhotoAsset videoAsset(const std::string& id, double seconds) {
    sdk::PhotoAsset a;
    a.id = id;
    a.type = sdk::PhotoAssetType::Video;
    a.filePath = "/nonexistent/" + id;
    a.duration = seconds;
    return a;
}

// Reads the marks back through the slots in ascending order, so the expected lists must be
// ascending too.
std::vector<unsigned> overlaid(const ZVImagePickerAssetCell& cell) {
    std::vector<unsigned> out;
    for (unsigned i = 0; i < cell.numberOfAssets(); ++i)
        if (cell.assetViewAt(i)->selected()) out.push_back(i);
    return out;
}

// Halves round up: 2.5 gives "0:03", and 3599.5 becomes 3600, which also moves the text into the
// hour format. Rounding has to come before the split into minutes, or 59.6 would show as "0:60"
// instead of "1:00".
TEST(ImagePickerAssetViewTest, AVideosBarShowsItsTimeToTheNearestSecondAndAPhotoInTheSameSlotHidesIt) {
    struct Case {
        double seconds;
        const char* text;
    } cases[] = {{59.6, "1:00"}, {59.4, "0:59"}, {2.5, "0:03"}, {0.4, "0:00"}, {3600, "1:00:00"}, {3599.5, "1:00:00"}};
    auto view = ui::create<ZVImagePickerAssetView>(ui::Rect{0, 0, 75, 75});
    for (const auto& c : cases) {
        view->setAsset(videoAsset("v" + std::to_string(c.seconds), c.seconds));
        EXPECT_FALSE(view->viewVideoInfo->isHidden()) << c.seconds;
        EXPECT_EQ(view->viewVideoInfo->labDuration->text(), c.text) << c.seconds;
    }
    sdk::PhotoAsset photo;
    photo.id = "p.jpg";
    view->setAsset(photo);  // the slot is reused for a photo
    EXPECT_TRUE(view->viewVideoInfo->isHidden());
}

// Three photos in four slots leave slot 3 empty, so marking the whole row must give 0, 1 and 2.
// Each case gets a new row, as marks left by one would spoil the next.
TEST_F(MediaLibTest, SelectingSlotsMarksOnlyVisibleOnesAndOnlyWithMultipleSelection) {
    addPhotos("Trip", 3);
    auto assets = album("Trip")->assets();
    struct Case {
        const char* name;
        bool multiple;
        std::function<void(ZVImagePickerAssetCell&)> act;
        std::vector<unsigned> overlays;
    };
    const std::vector<Case> cases = {
        {"single: one slot", false, [](auto& c) { c.selectAssetAtIndex(1); }, {}},
        {"single: all", false, [](auto& c) { c.selectAllAssets(); }, {}},
        {"multiple: one slot", true, [](auto& c) { c.selectAssetAtIndex(1); }, {1}},
        {"multiple: select then deselect",
         true,
         [](auto& c) {
             c.selectAssetAtIndex(0);
             c.selectAssetAtIndex(2);
             c.deselectAssetAtIndex(0);
         },
         {2}},
        {"multiple: all leaves the empty slot alone", true, [](auto& c) { c.selectAllAssets(); }, {0, 1, 2}},
        {"multiple: all then none",
         true,
         [](auto& c) {
             c.selectAllAssets();
             c.deselectAllAssets();
         },
         {}},
        {"multiple: a slot the row has not", true, [](auto& c) { c.selectAssetAtIndex(7); }, {}},
        {"switched off after marking",
         true,
         [](auto& c) {
             // Turning the mode off neither clears an existing mark nor lets a later call clear
             // it, so slot 1 stays marked.
             c.selectAssetAtIndex(1);
             c.setAllowsMultipleSelection(false);
             c.deselectAllAssets();  // changes nothing now
         },
         {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cell = ui::create<ZVImagePickerAssetCell>("AssetCell", ui::Size{75, 75}, 4u, 4.0);
        cell->setAllowsMultipleSelection(c.multiple);
        for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(cell->assetViewAt(i)->allowsMultipleSelection, c.multiple) << i;
        cell->setAssets(assets);  // three assets in four slots
        c.act(*cell);
        EXPECT_EQ(overlaid(*cell), c.overlays);
    }
}

// A refusal concerns the look and the mark, not the report: in each case the tap still comes
// through as false with slot index 1.
TEST_F(MediaLibTest, ATapTheGridRefusesNeitherDarkensNorMarksAndStillReachesTheGrid) {
    addPhotos("Trip", 2);
    auto assets = album("Trip")->assets();
    struct Case {
        const char* name;
        bool multiple;
        bool markedBefore;
        std::vector<std::pair<bool, unsigned>> reported;
    };
    const Case cases[] = {
        {"single selection", false, false, {{false, 1}}},
        {"multiple, not marked", true, false, {{false, 1}}},
        {"multiple, marked: the mark goes", true, true, {{false, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cell = ui::create<ZVImagePickerAssetCell>("AssetCell", ui::Size{75, 75}, 4u, 4.0);
        auto slots = std::make_shared<SlotDelegate>();
        slots->canSelect = false;
        cell->delegate = slots;
        cell->setFrame({0, 0, 320, 79});
        window->addSubview(cell);
        cell->setAllowsMultipleSelection(c.multiple);
        cell->setAssets(assets);
        if (c.markedBefore) cell->selectAssetAtIndex(1);
        auto slot = cell->assetViewAt(1);
        driver.touchDown({ui::TestDriver::centerInWindow(*slot)});
        EXPECT_EQ(slot->imgvThumbnail->image(), slot->thumbnail());  // no pressed look
        driver.touchUp();
        EXPECT_FALSE(slot->selected());
        EXPECT_EQ(slots->changes, c.reported);
        // The next case puts its row at the same place in the same window, so this one has to go
        // first or the two would overlap under the touch.
        cell->removeFromSuperview();
    }

    // A row whose grid has gone answers every question with NO and reports nothing.
    auto cell = ui::create<ZVImagePickerAssetCell>("AssetCell", ui::Size{75, 75}, 4u, 4.0);
    cell->setFrame({0, 0, 320, 79});
    window->addSubview(cell);
    cell->setAssets(assets);
    {
        // The recorder's one owner ends with this block, which leaves the row with an expired
        // delegate.
        auto gone = std::make_shared<SlotDelegate>();
        cell->delegate = gone;
    }
    EXPECT_FALSE(cell->assetViewCanBeSelected(*cell->assetViewAt(0)));
    EXPECT_TRUE(driver.tap(cell->assetViewAt(0)));
    EXPECT_FALSE(cell->assetViewAt(0)->selected());
}

}  // namespace
