/*
 * Drives the gallery view through simulated touches and a simulated clock, and checks which pages
 * it lays, which pictures it asks for and what it reports. Each test calls open(), which puts a
 * new gallery with its own GalleryDelegate in the fixture's window. pump() then runs the queued
 * picture work, and the delegate's two logs are compared with exact lists. Pages are found by tag,
 * 100 plus the picture index. Tests that look at one step only empty the logs first, because
 * opening already leaves requests and a "showing" line in them.
 */
#include "medialib/ZVPhotoGalleryView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "foundation/ZVHudNotify.h"
#include "medialib/testing/MediaLibTestSupport.h"

namespace {

using medialibtest::MediaLibTest;

// Answers each picture with a 4 × 4 image named after its index and logs every call.
struct GalleryDelegate : ZVPhotoGalleryViewDelegate {
    // Reports in the order they came, one line each. Tests compare the whole vector, so an extra
    // or repeated report fails them just as a missing one does.
    std::vector<std::string> log;
    std::vector<long> requested;
    std::mutex mutex;
    void imageAtIndexIsShowing(long i) override { log.push_back("showing " + std::to_string(i)); }
    void onHitBackButtonInGalleryView(long i) override { log.push_back("back " + std::to_string(i)); }
    ui::ImagePtr getImageNearByWithReadyImageViewIndex(long i) override {
        {
            // Picture requests may come from a worker thread, so the list of requests and the
            // lookup of missing indices share one lock. A missing index is still recorded as
            // requested before null is returned.
            std::lock_guard lock(mutex);
            requested.push_back(i);
            if (missing.count(i)) return nullptr;
        }
        auto image = ui::Image::solid(4, 4, {10, 10, 10, 255});
        image->setName(std::to_string(i));
        return image;
    }
    void oneTapInPhotoGalleryView(long i) override { log.push_back("tap " + std::to_string(i)); }
    void scrvImageInPhotoGalleryViewDidRemove(long i) override { log.push_back("removed " + std::to_string(i)); }
    void scrvAndImgvAtIndexIsReady(long i) override { log.push_back("no picture " + std::to_string(i)); }
    // Indices whose picture is missing.
    std::set<long> missing;
    void onHitPushImageButtonInPhotoGalleryView(long i) override { log.push_back("push " + std::to_string(i)); }
    void onHitPushImageHelpButtonInPhotoGalleryView(long i) override { log.push_back("help " + std::to_string(i)); }
    void onHitAutoPushImageButtonInPhotoGalleryView(long i) override { log.push_back("auto " + std::to_string(i)); }
    void onHitAutoPlayImageButtonInPhotoGalleryView(long i) override { log.push_back("play " + std::to_string(i)); }
    // Hands over the requests made since the last call and forgets them. They are sorted because
    // the order in which pictures are asked for is not part of what the tests check.
    std::vector<long> takeRequested() {
        std::lock_guard lock(mutex);
        auto out = requested;
        std::sort(out.begin(), out.end());
        requested.clear();
        return out;
    }
};

class GalleryTest : public MediaLibTest {
protected:
    // The count goes in before the index, because an index outside the album is ignored. Nothing
    // is pumped here, so a test can still look at the gallery before any picture has arrived.
    void open(long count, long index) {
        gallery = ui::create<ZVPhotoGalleryView>(ui::Rect{0, 0, 320, 568});
        delegate = std::make_shared<GalleryDelegate>();
        gallery->delegatePhotoGalleryView = delegate;
        window->addSubview(gallery);
        gallery->setCountImage(count);
        gallery->fullViewShowImageWithIndexSelect(index);
    }
    // Turns page tags back into picture indices, so a page tagged 105 counts as 5. Sorting makes
    // the result independent of the order in which pages were laid or reused.
    std::vector<long> visibleIndices() const {
        std::vector<long> out;
        for (const auto& p : gallery->visiblePages()) out.push_back(p->tag() - 100);
        std::sort(out.begin(), out.end());
        return out;
    }
    // Gives null when the index has no tiled page at the moment. Pages made by the nearby builder
    // are looked up by tag in the scroll view instead.
    ZVPhotoGalleryPagePtr page(long index) const {
        for (const auto& p : gallery->visiblePages())
            if (p->tag() == 100 + index) return p;
        return nullptr;
    }
    // Flings by half the 320 point screen width, gives the scrolling a second to come to rest,
    // then runs the picture work that the new page has queued.
    void swipeLeft() {
        driver.fling(gallery->scrvGallery, {-160, 0});
        driver.advance(1.0);
        pump();
    }
    std::shared_ptr<ZVPhotoGalleryView> gallery;
    std::shared_ptr<GalleryDelegate> delegate;
};

TEST_F(GalleryTest, LayoutOfTheBarsPanelAndPages) {
    open(3, 0);
    // The scroll view is wider than the screen by 13 points on both sides: 13 + 320 + 13 = 346.
    // One page is one such width, and the picture sits 13 points inside its page, so it fills the
    // screen at rest and neighbours show a gap of 26 points while scrolling.
    EXPECT_EQ(gallery->scrvGallery->frame(), (ui::Rect{-13, 0, 346, 568}));
    EXPECT_EQ(gallery->scrvGallery->contentSize(), (ui::Size{346 * 3, 568}));
    EXPECT_EQ(gallery->scrvGallery->tag(), 65536);
    EXPECT_EQ(gallery->imgvButtonsBg->frame(), (ui::Rect{0, 284 - 85, 52, 170}));
    EXPECT_EQ(gallery->btPush->center(), (ui::Point{21, 85}));
    EXPECT_EQ(gallery->imgvNavBar->frame(), (ui::Rect{0, 20, 320, 44}));
    EXPECT_EQ(gallery->btAutoPlay->currentTitle(), "幻灯片播放");
    EXPECT_EQ(gallery->imgvHelp->image()->name(), "media_pic_help_1136.png");
    EXPECT_TRUE(gallery->imgvHelp->isHidden());
    ASSERT_TRUE(page(1));
    EXPECT_EQ(page(1)->frame(), (ui::Rect{346, 0, 346, 568}));
    EXPECT_EQ(page(1)->imgvCurrent->frame(), (ui::Rect{13, 0, 320, 568}));
    // A count of 0 is raised to 1.
    gallery->setCountImage(0);
    EXPECT_EQ(gallery->countImage(), 1);
}

// The window of pages is the index plus and minus two, cut off at the ends of the album. Index 5
// of 9 gives 3 to 7, while index 8 of 9 gives only 6 to 8. The label counts from one, so index 5
// reads "6/9".
TEST_F(GalleryTest, OpeningKeepsTheShownPageAndTwoOnEachSide) {
    struct Case {
        long count, index;
        std::vector<long> pages;
        const char* counter;
    } cases[] = {{3, 0, {0, 1, 2}, "1/3"}, {9, 5, {3, 4, 5, 6, 7}, "6/9"}, {9, 8, {6, 7, 8}, "9/9"}};
    for (const auto& c : cases) {
        open(c.count, c.index);
        EXPECT_EQ(visibleIndices(), c.pages) << c.index;
        EXPECT_EQ(gallery->labImageIndex->text(), c.counter);
        EXPECT_TRUE(delegate->log.empty());  // no report before the picture is there
        pump();
        // Exactly the laid pages were asked for, each of them once, and only the shown one is
        // reported although its neighbours received pictures too.
        EXPECT_EQ(delegate->takeRequested(), c.pages);
        EXPECT_EQ(delegate->log, (std::vector<std::string>{"showing " + std::to_string(c.index)}));
        EXPECT_EQ(page(c.index)->imgvCurrent->image()->name(), std::to_string(c.index));
        gallery->removeFromSuperview();
    }
    open(3, 0);
    // With three pictures the valid indices are 0 to 2, so 3 is the first one past the end. Both
    // calls must leave the label as it was.
    gallery->fullViewShowImageWithIndexSelect(3);  // outside the album: stays
    gallery->fullViewShowImageWithIndexSelect(-1);
    EXPECT_EQ(gallery->labImageIndex->text(), "1/3");
}

// Starting at 5 the pages are 3 to 7. One swipe shows 6, so the window becomes 4 to 8: page 3 is
// given up, 8 is the only new request, and the four pages in between keep their pictures without
// being asked for again.
TEST_F(GalleryTest, SwipingRequestsTheNextPageRecyclesTheFarOneAndReportsOnce) {
    open(9, 5);
    pump();
    delegate->takeRequested();
    delegate->log.clear();
    swipeLeft();
    EXPECT_EQ(gallery->labImageIndex->text(), "7/9");
    EXPECT_EQ(visibleIndices(), (std::vector<long>{4, 5, 6, 7, 8}));
    EXPECT_EQ(delegate->takeRequested(), (std::vector<long>{8}));
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"showing 6"}));
    // Jumping far recycles every page; at most five wait for reuse.
    gallery->setCountImage(40);
    // The old window 4 to 8 and the new one 28 to 32 share no page, so all five old pages have to
    // be given up in one step.
    gallery->fullViewShowImageWithIndexSelect(30);
    EXPECT_LE(gallery->recycledCount(), 5u);
    EXPECT_EQ(visibleIndices(), (std::vector<long>{28, 29, 30, 31, 32}));
}

// Requests for 0, 1 and 2 are still outstanding when their pages are given to 6, 7 and 8. Each
// page must end up with the picture of its new index, and picture 0 must not be reported as
// showing when it comes in late.
TEST_F(GalleryTest, ALatePictureForARecycledPageIsDropped) {
    open(9, 0);
    // Before any picture arrives, the three pages are reused for 6, 7 and 8.
    gallery->fullViewShowImageWithIndexSelect(8);
    pump();
    for (long i : {6L, 7L, 8L}) {
        ASSERT_TRUE(page(i));
        ASSERT_TRUE(page(i)->imgvCurrent->image()) << i;
        EXPECT_EQ(page(i)->imgvCurrent->image()->name(), std::to_string(i));
    }
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"showing 8"}));
}

// Starts at index 1 of 3, so the first step reaches the last picture and the second has to wrap to
// the first. The idle timer is checked along with the slideshow because it must be released on
// each way out: a tap, hiding, and removal from the window.
TEST_F(GalleryTest, SlideshowStepsEveryFiveSecondsWrapsWithAFadeAndStopsOnTapOrHiding) {
    open(3, 1);
    pump();
    delegate->log.clear();
    driver.tap(gallery->btAutoPlay);
    EXPECT_TRUE(gallery->isAutoPlaying());
    EXPECT_TRUE(ui::Application::shared().isIdleTimerDisabled());
    driver.advance(0.5);
    EXPECT_EQ(gallery->imgvNavBar->alpha(), 0);
    // Together with the half second before, this makes 5.4 s: the step at 5 s plus its 0.3 s of
    // scrolling have passed, and the next step is still well ahead.
    driver.advance(4.9);  // the step's scrolling takes 0.3 s
    pump();
    EXPECT_EQ(gallery->labImageIndex->text(), "3/3");
    driver.advance(5.0);
    pump();
    EXPECT_EQ(gallery->labImageIndex->text(), "1/3");
    auto fade = gallery->scrvGallery->animationForKey("animation");
    ASSERT_TRUE(fade);
    EXPECT_EQ(fade->keyPath, "fade");
    EXPECT_DOUBLE_EQ(fade->duration, 1.2);
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"play 1", "showing 2", "showing 0"}));

    // A tap on the picture brings the bars back and ends the slideshow.
    driver.tap(page(0)->imgvCurrent);
    driver.advance(0.5);
    EXPECT_FALSE(gallery->isAutoPlaying());
    EXPECT_FALSE(ui::Application::shared().isIdleTimerDisabled());
    EXPECT_EQ(gallery->imgvNavBar->alpha(), 1);

    // Hiding the gallery mid-slideshow lets the device lock again.
    gallery->startAutoPlayTimer();
    gallery->setHidden(true);
    EXPECT_FALSE(gallery->isAutoPlaying());
    EXPECT_FALSE(ui::Application::shared().isIdleTimerDisabled());
    gallery->setHidden(false);
    gallery->startAutoPlayTimer();
    gallery->removeFromSuperview();
    EXPECT_FALSE(gallery->isAutoPlaying());
}

// The log is compared as a whole at the end, so the tap that closes the help overlay must leave no
// line of its own. The swipe up counts as a push, which is why "push 2" appears twice.
TEST_F(GalleryTest, ControlsReportTheShownIndexAndTheHelpOverlayTakesTheNextTap) {
    open(3, 2);
    pump();
    delegate->log.clear();
    driver.tap(gallery->btHelp);
    EXPECT_FALSE(gallery->imgvHelp->isHidden());
    driver.tapAt(ui::TestDriver::centerInWindow(*gallery));
    driver.advance(0.5);
    EXPECT_TRUE(gallery->imgvHelp->isHidden());
    EXPECT_EQ(gallery->imgvNavBar->alpha(), 1);  // the tap only hid the overlay
    driver.tap(gallery->btPush);
    driver.tap(gallery->btAutoPush);
    driver.swipe(gallery, ui::SwipeUp, 2);
    driver.tap(gallery->btBack);
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"help 2", "push 2", "auto 2", "push 2", "back 2"}));
}

// Holds a drag open with the finger still down: five moves of 20 points, 0.1 s in all. The push
// handler is called directly, so the result depends on the gallery's own check and not on whether
// a button could be touched.
TEST_F(GalleryTest, PushIsIgnoredWhileSwipingAndWorksOnceScrollingRests) {
    open(3, 0);
    pump();
    delegate->log.clear();
    auto sv = gallery->scrvGallery;
    ui::Point c = ui::TestDriver::centerInWindow(*sv);
    driver.touchDown({c});
    for (int i = 1; i <= 5; ++i) {
        driver.advance(0.02);
        driver.touchMove({{c.x - 20.0 * i, c.y}});
    }
    EXPECT_TRUE(gallery->isSwiping());
    gallery->onHitPushImageButton();
    EXPECT_TRUE(delegate->log.empty());
    driver.touchUp();
    driver.advance(1.0);
    pump();
    EXPECT_FALSE(gallery->isSwiping());
    gallery->onHitPushImageButton();
    ASSERT_FALSE(delegate->log.empty());
    // The expected index is read from the gallery, because the check holds whether or not a drag
    // of 100 points turned the page.
    EXPECT_EQ(delegate->log.back(), "push " + std::to_string(gallery->indexCurrent()));
}

// Index 7 with four on each side gives 3 to 11, which just fits an album of 12. Pages 0 to 2 were
// laid by opening at 0, so after both ways of making pages each of the twelve tags must occur
// exactly once.
TEST_F(GalleryTest, TheNearbyBuilderMakesPagesFourEachSideWithTheirOwnTap) {
    open(12, 0);
    pump();
    delegate->log.clear();
    delegate->takeRequested();
    delegate->missing = {9};
    gallery->setNearbyImagesReadyForShow(7);
    pump();
    // 3 … 11; the tiler's pages 0 … 2 stand as they were, and none is doubled.
    EXPECT_EQ(delegate->takeRequested(), (std::vector<long>{3, 4, 5, 6, 7, 8, 9, 10, 11}));
    for (long i = 0; i < 12; ++i) {
        int pages = 0;
        for (const auto& v : gallery->scrvGallery->subviews()) pages += v->tag() == 100 + i;
        EXPECT_EQ(pages, 1) << i;
    }
    // Looks a picture up by two tags, the page at 100 plus the index and the image view inside it
    // at 1000 plus the index. It gives null if either is absent, for built and tiled pages alike.
    auto picture = [&](long i) {
        auto page = gallery->scrvGallery->viewWithTag(100 + static_cast<int>(i));
        return page ? std::dynamic_pointer_cast<ui::ImageView>(page->viewWithTag(1000 + static_cast<int>(i))) : nullptr;
    };
    ASSERT_TRUE(picture(8));
    EXPECT_EQ(picture(8)->image()->name(), "8");
    EXPECT_EQ(picture(8)->frame(), (ui::Rect{13, 0, 320, 568}));
    EXPECT_EQ(picture(9)->image(), nullptr);
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"no picture 9"}));

    // A picture set from outside, then the page taken out.
    auto late = ui::Image::solid(4, 4, {1, 2, 3, 255});
    late->setName("late");
    gallery->setImageFullViewWithIndex(late, 9);
    EXPECT_EQ(picture(9)->image()->name(), "late");
    gallery->setImageFullViewWithIndex(late, 1);  // a tiled page takes it too
    EXPECT_EQ(page(1)->imgvCurrent->image()->name(), "late");
    // Both kinds of page can be removed by index and each removal is reported. Index 40 has no
    // page, so the log must not grow for it.
    gallery->removeImageWithIndex(9);
    gallery->removeImageWithIndex(1);
    gallery->removeImageWithIndex(40);  // no such page: nothing to tell
    EXPECT_EQ(gallery->scrvGallery->viewWithTag(109), nullptr);
    EXPECT_EQ(page(1), nullptr);
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"no picture 9", "removed 9", "removed 1"}));

    // The builder's single tap toggles the bars like a tiled page's.
    // Moved to page 8 without a scroll report, so the tiler lays no page over it.
    ui::Rect at = gallery->scrvGallery->bounds();
    // Page 8 begins at 346 × 8 = 2768 points in the scroll view's content.
    at.origin.x = 346 * 8;
    gallery->scrvGallery->setBounds(at);
    pump();
    ASSERT_TRUE(driver.tap(picture(8)));
    driver.advance(1.0);
    EXPECT_EQ(gallery->imgvNavBar->alpha(), 0);
    EXPECT_EQ(delegate->log.back(), "tap 8");
}

// The spinner is attached to the view it was given, and setting a picture by index is enough to
// dismiss it. The clock is moved on by a second before checking that no HUD is current any more.
TEST_F(GalleryTest, TheSpinnerShowsOverTheGivenViewUntilAPictureArrives) {
    open(3, 0);
    pump();
    gallery->showStrMesgWithJuHua("图片加载中...", gallery);
    auto hud = ZVHudNotify::sharedSingleton()->currentHud();
    ASSERT_TRUE(hud);
    EXPECT_EQ(hud->superview().get(), gallery.get());
    gallery->setImageFullViewWithIndex(ui::Image::solid(4, 4, {1, 2, 3, 255}), 0);
    driver.advance(1.0);
    EXPECT_EQ(ZVHudNotify::sharedSingleton()->currentHud(), nullptr);
}

}  // namespace
