/*
 * Lays pictures out as equal pages in one paging scroll view and builds pages only around the
 * visible spot. A scroll event leads to the tiler, which recycles pages out of range, places
 * missing ones and asks the delegate for their pictures off the main thread; results come back to
 * the main queue. When scrolling comes to rest, settleAtRest updates the current index, the
 * counter and the delegate. The slideshow goes through the same path, driven by a timer. A second
 * builder adds plain pages with the same tag scheme, 100 + index, so lookups by tag find either
 * kind. init must run before other calls, since it creates the views they use.
 */
#include "medialib/ZVPhotoGalleryView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/ZVHudNotify.h"
#include "medialib/ZVMediaTheme.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/ui/Window.h"

// ---- page ----------------------------------------------------------------------

void ZVPhotoGalleryEachImageScrollView::init() {
    // The content size equals the bounds, so a page has nothing to scroll by itself and a sideways
    // drag is left to the gallery's scroll view.
    ui::ScrollView::init();
    ui::Rect b = bounds();
    setContentSize(b.size);
    showsHorizontalScrollIndicator = false;
    showsVerticalScrollIndicator = false;
    zoomScale = 1;
    setBackgroundColor(ui::Color::clear());
    // The picture is inset by the spacing on both sides: a page 346 wide with spacing 13 holds a
    // picture 320 wide at x = 13. Two neighbouring pages thus show a gap of 26 between their
    // pictures.
    imgvCurrent =
        ui::create<ui::ImageView>(ui::Rect{spaceImageBet_, 0, b.size.width - 2 * spaceImageBet_, b.size.height});
    imgvCurrent->setContentMode(ui::ContentMode::ScaleAspectFit);
    // The tap recognizer sits on the picture and not on the page, so the picture itself has to
    // accept touches.
    imgvCurrent->setUserInteractionEnabled(true);
    addSubview(imgvCurrent);
    // The page owns its recognizers, so a handler holding a strong reference to the page would
    // form a cycle and keep both alive.
    std::weak_ptr<ZVPhotoGalleryEachImageScrollView> weak =
        std::static_pointer_cast<ZVPhotoGalleryEachImageScrollView>(shared_from_this());
    singleTap = std::make_shared<ui::TapGestureRecognizer>();
    singleTap->addTarget(this, [weak](ui::GestureRecognizer& g) {
        if (auto self = weak.lock()) self->oneTapTouch(g);
    });
    imgvCurrent->addGestureRecognizer(singleTap);
    // Made as the page always had it, but attached to nothing.
    doubleTap = std::make_shared<ui::TapGestureRecognizer>();
    doubleTap->numberOfTapsRequired = 2;
    doubleTap->addTarget(this, [weak](ui::GestureRecognizer& g) {
        if (auto self = weak.lock()) self->doubleTapTouch(g);
    });
}

// The page passes itself along because the delegate works out the index from the page's tag. With
// the delegate gone, the tap is dropped.
void ZVPhotoGalleryEachImageScrollView::oneTapTouch(ui::GestureRecognizer& g) {
    if (auto d = delegateEachIamge.lock()) d->eachImageScrollView_oneTapTouchWithGesture(*this, g);
}

void ZVPhotoGalleryEachImageScrollView::doubleTapTouch(ui::GestureRecognizer& g) {
    if (auto d = delegateEachIamge.lock()) d->eachImageScrollView_doubleTapTouchWithGesture(*this, g);
}

// ---- gallery -------------------------------------------------------------------

ZVPhotoGalleryView::~ZVPhotoGalleryView() {
    // The idle timer setting belongs to the whole application, so it is restored only if this
    // gallery's slideshow is still running. Without this the device would stay awake after the
    // gallery is gone.
    if (timerAutoPlay_) {
        timerAutoPlay_->invalidate();
        ui::Application::shared().setIdleTimerDisabled(false);
    }
}

// shared_from_this needs an owning shared_ptr, which does not exist yet during construction, so
// this setup cannot move to the constructor.
void ZVPhotoGalleryView::init() {
    ui::View::init();
    // The size is read once here, and pitch() and page positions derive from it. It must be set
    // before P is computed: a width of 320 gives a pitch of 320 + 2 * 13 = 346.
    width_ = frame().size.width;
    height_ = frame().size.height;
    const double W = width_, H = height_, P = pitch();
    auto self = std::static_pointer_cast<ZVPhotoGalleryView>(shared_from_this());
    std::weak_ptr<ZVPhotoGalleryView> weak = self;
    setBackgroundColor(ui::Color::black());

    // The scroll view is one pitch wide, so paging stops at multiples of the pitch. Starting at
    // -13 cancels the inset inside each page, and a page at rest shows its picture from x = 0
    // across the full width.
    scrvGallery = ui::create<ui::ScrollView>(ui::Rect{-kSpace, 0, P, H});
    scrvGallery->pagingEnabled = true;
    scrvGallery->setScrollEnabled(true);
    scrvGallery->setBackgroundColor(ui::Color::clear());
    scrvGallery->setTag(kGalleryTag);
    scrvGallery->delegate = std::static_pointer_cast<ui::ScrollViewDelegate>(self);
    scrvGallery->setContentSize({P * countImage_, H});
    addSubview(scrvGallery);

    // The panel is centred vertically: 85 is half of its height of 170.
    imgvButtonsBg = ui::create<ui::ImageView>(ui::Rect{0, H / 2 - 85, 52, 170});
    imgvButtonsBg->setImage(medialib::image("play_bg_sidebar.png"));
    imgvButtonsBg->setUserInteractionEnabled(true);
    addSubview(imgvButtonsBg);
    // Builds one panel button around a centre line. The centres 29, 85 and 141 are 56 apart, the
    // same as the button height, so the buttons cover 1 to 57, 57 to 113 and 113 to 169 without
    // overlapping.
    auto sideButton = [&](double centreY, const char* normal, const char* other, unsigned otherState,
                          std::function<void(ZVPhotoGalleryView&)> action) {
        auto b = ui::create<ui::Button>(ui::Rect{21 - 26, centreY - 28, 52, 56});
        b->setImage(medialib::image(normal), ui::StateNormal);
        b->setImage(medialib::image(other), otherState);
        // The action receives the gallery as an argument and the handler holds it weakly, because
        // the gallery owns the buttons and a strong capture would be a cycle.
        b->addTarget(
            this,
            [weak, action](ui::Control&) {
                if (auto s = weak.lock()) action(*s);
            },
            ui::TouchUpInside);
        imgvButtonsBg->addSubview(b);
        return b;
    };
    btHelp = sideButton(29, "play_sidebar_help_1.png", "play_sidebar_help_2.png", ui::StateHighlighted,
                        [](ZVPhotoGalleryView& g) { g.onHitPushImageHelpButton(); });
    btPush = sideButton(85, "play_sidebar_throwpic_1.png", "play_sidebar_throwpic_2.png", ui::StateHighlighted,
                        [](ZVPhotoGalleryView& g) { g.onHitPushImageButton(); });
    // The second image here is tied to the selected state, not to a press, so it stays for as long
    // as the button is selected. The gallery's own methods do not change that state.
    btAutoPush = sideButton(141, "play_sidebar_hand_1.png", "play_sidebar_auto_1.png", ui::StateSelected,
                            [](ZVPhotoGalleryView& g) { g.onHitAutoPushImageButton(); });

    // A two-finger swipe up ends in the same method as the push button, so both obey its check for
    // a swipe in progress.
    swipePush = std::make_shared<ui::SwipeGestureRecognizer>();
    swipePush->direction = ui::SwipeUp;
    swipePush->numberOfTouchesRequired = 2;
    swipePush->addTarget(this, [weak](ui::GestureRecognizer&) {
        if (auto s = weak.lock()) s->onHitPushImageButton();
    });
    addGestureRecognizer(swipePush);

    // Added after the gallery and the side panel but before the top bar, so the help picture
    // covers the first two and leaves the bar, with its back button, on top.
    imgvHelp = ui::create<ui::ImageView>(bounds());
    auto device = core::device();
    imgvHelp->setImage(medialib::image(medialib::helpImageName(device.screenHeight, device.scale)));
    imgvHelp->setHidden(true);
    addSubview(imgvHelp);

    imgvNavBar = ui::create<ui::ImageView>(ui::Rect{0, 20, W, 44});
    imgvNavBar->setImage(medialib::image("commen_head_titlebg.png"));
    imgvNavBar->setUserInteractionEnabled(true);
    addSubview(imgvNavBar);
    // Centred in the bar's height of 44: (44 - 41) / 2 gives y = 1.5. The same formula puts the
    // slideshow button, 32 high, at y = 6.
    btBack = ui::create<ui::Button>(ui::Rect{5, (44 - 41) / 2.0, 53, 41});
    btBack->setImage(medialib::image("commen_button_back.png"));
    btBack->addTarget(
        this,
        [weak](ui::Control&) {
            if (auto s = weak.lock()) s->onHitNavBarBackButton();
        },
        ui::TouchUpInside);
    imgvNavBar->addSubview(btBack);
    // Ends 5 short of the right edge (W - 85 + 80), matching the margin of 5 left of the back
    // button.
    btAutoPlay = ui::create<ui::Button>(ui::Rect{W - 85, (44 - 32) / 2.0, 80, 32});
    // The 26 points at the left and right ends keep their shape and only the middle stretches. The
    // check is needed because the image is dereferenced to make the resizable copy.
    if (auto bg = medialib::image("commen_button_lockscreen.png"))
        btAutoPlay->setBackgroundImage(bg->resizable(ui::EdgeInsets{0, 26, 0, 26}));
    btAutoPlay->setTitle(ui::localized("幻灯片播放"));
    btAutoPlay->titleLabel()->setFont(ui::Font::systemFont(13));
    btAutoPlay->addTarget(
        this,
        [weak](ui::Control&) {
            if (auto s = weak.lock()) s->onHitNavBarAutoPlayImage();
        },
        ui::TouchUpInside);
    imgvNavBar->addSubview(btAutoPlay);
    labImageIndex = ui::create<ui::Label>(ui::Rect{W / 2 - 40, 0, 80, 44});
    labImageIndex->setTextColor(medialib::color("color_title_txt_2"));
    labImageIndex->setFont(ui::Font::withName("Helvetica-Bold", 17));
    labImageIndex->setTextAlignment(ui::TextAlignment::Center);
    labImageIndex->setBackgroundColor(ui::Color::clear());
    imgvNavBar->addSubview(labImageIndex);
}

// The count is held at 1 or more, so countImage_ - 1 is a valid last index for the clamps in the
// tiler. Only the scrollable width changes here; pages are tiled at the next scroll or selection.
void ZVPhotoGalleryView::setCountImage(long n) {
    countImage_ = std::max(n, 1L);
    scrvGallery->setContentSize({pitch() * static_cast<double>(countImage_), height_});
}

// Takes a number counted from 1, unlike the indexes elsewhere: callers pass index + 1, so index 2
// of 12 reads "3/12".
void ZVPhotoGalleryView::setLableImageWithIndex(long n) {
    labImageIndex->setText(std::to_string(n) + "/" + std::to_string(countImage_));
}

// Jumps to a picture without animation. An index outside 0 to countImage_ - 1 is ignored and
// leaves everything as it was.
void ZVPhotoGalleryView::fullViewShowImageWithIndexSelect(long index) {
    if (index < 0 || index >= countImage_) return;
    // Keeps scrollViewDidScroll from tiling while the offset is set. Otherwise the pages could be
    // made with -1 as the shown index, the call below would find them already present, and the
    // delegate would not hear that this picture is showing.
    isShowingHitImage_ = true;
    indexCurrent_ = index;
    setLableImageWithIndex(index + 1);
    scrvGallery->setContentOffset({static_cast<double>(index) * pitch(), 0});
    // Records the new rest position, so that settleAtRest takes a later stop at this same offset
    // as no change.
    offsetXscrvGallery_ = static_cast<double>(index) * pitch();
    tilePagesWithWillShowingPageIndex(index);
    isShowingHitImage_ = false;
}

// Keeps the pages in view plus two on either side. The argument is the index whose picture must be
// reported to the delegate on arrival; -1 matches no page, so scrolling loads pictures without a
// report.
void ZVPhotoGalleryView::tilePagesWithWillShowingPageIndex(long showing) {
    ui::Point offset = scrvGallery->contentOffset();
    core::log::infof("tilePages_contentOffset:%f", offset.x);
    const float P = static_cast<float>(pitch());
    const float minX = static_cast<float>(offset.x);
    const float maxX = static_cast<float>(offset.x + pitch());
    // The 26 of spacing is trimmed from both ends so a neighbour's margin does not count as
    // visible. With a pitch of 346 and an offset of 1038, first is floor(1064 / 346) = 3 and last
    // is floor(1357 / 346) = 3, giving pages 1 to 5. Halfway to the next page, at 1211, first is 3
    // and last is 4, giving 1 to 6.
    long first = static_cast<long>(std::floor((minX + 26.0f) / P));
    long last = static_cast<long>(std::floor((maxX - 26.0f - 1.0f) / P));
    // Both ends are clamped to existing indexes, because a bounce past either edge gives offsets
    // below zero or beyond the last page.
    long from = std::min(std::max(first - 2, 0L), countImage_ - 1);
    long to = std::min(last < -2 ? 0L : last + 2, countImage_ - 1);

    for (auto it = visible_.begin(); it != visible_.end();) {
        const auto& page = *it;
        long index = page->tag() - kPageTagBase;
        if (index < from || index > to) {
            // The picture is released here so that waiting pages do not hold on to image memory.
            page->imgvCurrent->setImage(nullptr);
            page->removeFromSuperview();
            core::log::infof("Removed page at index %i", static_cast<int>(index));
            // Must come before the erase: page is a reference into visible_, and erasing the
            // element ends it. erase then returns the next valid iterator.
            recycled_.insert(page);
            it = visible_.erase(it);
        } else {
            ++it;
        }
    }
    while (recycled_.size() > kMaxRecycled) recycled_.erase(recycled_.begin());

    auto self = std::static_pointer_cast<ZVPhotoGalleryView>(shared_from_this());
    for (long i = from; i <= to; ++i) {
        // Pages already in place are skipped, so they keep their picture and are not requested
        // again.
        if (isDisplayingPageForIndex(static_cast<unsigned long>(i))) continue;
        auto page = dequeueRecycledPage();
        if (!page) {
            // Only a new page needs its delegate set; a recycled one still has it from when it was
            // made.
            page = ui::create<ZVPhotoGalleryEachImageScrollView>(ui::Rect{0, 0, pitch(), height_}, kSpace);
            page->delegateEachIamge = std::static_pointer_cast<ZVEachImageScrollViewDelegate>(self);
        }
        ui::Rect f = page->frame();
        // Only the origin moves, since all tiled pages share one size. Index 3 goes to x = 3 * 346
        // = 1038.
        f.origin = {static_cast<double>(i) * pitch(), 0};
        page->setFrame(f);
        // Tag and generation must both be set before the request: the request copies the
        // generation, and its result is checked against both.
        page->setTag(static_cast<int>(kPageTagBase + i));
        // The counter is shared by the whole gallery and only goes up, so no two placements get
        // the same number, even when a page returns to an index it had before.
        page->generation = ++nextGeneration_;
        requestPicture(page, i, showing);
        visible_.insert(page);
        scrvGallery->addSubview(page);
        core::log::infof("Added page at index %i", static_cast<int>(i));
    }
}

// Fetches one picture in two hops: the delegate is asked on a global queue, and the view is
// touched only back on the main queue. Weak references let the gallery, page and delegate go away
// in the meantime. If no picture comes back, the page stays as it is and the delegate gets no
// showing report.
void ZVPhotoGalleryView::requestPicture(const ZVPhotoGalleryPagePtr& page, long index, long showing) {
    std::weak_ptr<ZVPhotoGalleryView> weakSelf = std::static_pointer_cast<ZVPhotoGalleryView>(shared_from_this());
    std::weak_ptr<ZVPhotoGalleryEachImageScrollView> weakPage = page;
    uint64_t generation = page->generation;
    std::weak_ptr<ZVPhotoGalleryViewDelegate> weakDelegate = delegatePhotoGalleryView;
    core::dispatch::global().async([weakSelf, weakPage, weakDelegate, generation, index, showing] {
        auto d = weakDelegate.lock();
        ui::ImagePtr image = d ? d->getImageNearByWithReadyImageViewIndex(index) : nullptr;
        // The delegate is a screen: its last reference, if this is it, goes on the main thread.
        core::dispatch::main().async([weakSelf, weakPage, generation, index, showing, image, d] {
            auto self = weakSelf.lock();
            auto page = weakPage.lock();
            if (!self || !page || !image) return;
            // A page recycled for another picture meanwhile keeps that one.
            if (page->generation != generation || page->tag() != kPageTagBase + index) return;
            page->imgvCurrent->setImage(image);
            if (index == showing)
                if (auto del = self->galleryDelegate()) del->imageAtIndexIsShowing(showing);
        });
    });
}

bool ZVPhotoGalleryView::isDisplayingPageForIndex(unsigned long index) const {
    for (const auto& p : visible_)
        if (p->tag() == static_cast<int>(index + kPageTagBase)) return true;
    return false;
}

ZVPhotoGalleryPagePtr ZVPhotoGalleryView::dequeueRecycledPage() {
    if (recycled_.empty()) return nullptr;
    auto page = *recycled_.begin();
    recycled_.erase(recycled_.begin());
    return page;
}

// Runs throughout a drag or an animated move, so pages are ready before they come into view.
void ZVPhotoGalleryView::scrollViewDidScroll(ui::ScrollView& sv) {
    if (&sv != scrvGallery.get() || isShowingHitImage_) return;
    tilePagesWithWillShowingPageIndex(-1);
}

// Set until the gallery comes to rest; meanwhile onHitPushImageButton does nothing.
void ZVPhotoGalleryView::scrollViewWillBeginDragging(ui::ScrollView& sv) {
    if (&sv == scrvGallery.get()) scrvGalleryIsSwipping_ = true;
}

void ZVPhotoGalleryView::scrollViewDidEndDragging(ui::ScrollView& sv, bool willDecelerate) {
    // A drag let go where it began never decelerates; the push works again.
    if (&sv == scrvGallery.get() && !willDecelerate) scrvGalleryIsSwipping_ = false;
}

void ZVPhotoGalleryView::scrollViewDidEndDecelerating(ui::ScrollView& sv) {
    if (&sv != scrvGallery.get()) return;
    settleAtRest(sv);
}

// Common end of a swipe and of a slideshow step. The early exit covers a stop before the first
// page, at the last recorded offset, or past the last page: with 5 pages of 346 the last valid
// offset is 1730 - 346 = 1384.
void ZVPhotoGalleryView::settleAtRest(ui::ScrollView& sv) {
    double x = sv.contentOffset().x;
    core::log::infof("scrvGallery_offset_x:%f", x);
    if (x < 0 || x == offsetXscrvGallery_ || x > sv.contentSize().width - pitch()) {
        // Come to rest where it was: the swipe is over all the same.
        scrvGalleryIsSwipping_ = false;
        return;
    }
    // Puts the pages back to the layout their init gave them: unzoomed, with the picture inset by
    // the spacing.
    for (const auto& p : visible_) {
        p->zoomScale = 1;
        p->imgvCurrent->setFrame(ui::Rect{kSpace, 0, width_, height_});
    }
    // The offset is divided by the pitch and the fraction dropped: 692 / 346 gives index 2, shown
    // as 3 in the counter.
    indexCurrent_ = static_cast<long>(x / pitch());
    setLableImageWithIndex(indexCurrent_ + 1);
    // Cleared, with the index already updated, before the delegate is told, so a push made from
    // within that call is accepted and names the new picture.
    scrvGalleryIsSwipping_ = false;
    if (auto d = galleryDelegate()) d->imageAtIndexIsShowing(indexCurrent_);
    offsetXscrvGallery_ = x;
}

// An animated step of the slideshow has no drag or deceleration, so its end is caught here.
// Without a running timer the event is ignored.
void ZVPhotoGalleryView::scrollViewDidEndScrollingAnimation(ui::ScrollView& sv) {
    core::log::info("scrollViewDidEndScrollingAnimation");
    if (&sv == scrvGallery.get() && timerAutoPlay_) settleAtRest(sv);
}

void ZVPhotoGalleryView::showStatusBarAndNavBar() {
    ui::Application::shared().setStatusBarHidden(false, true);
    // The animation block holds the two views themselves, so it does not depend on the gallery
    // staying alive.
    auto side = imgvButtonsBg, bar = imgvNavBar;
    ui::View::animate(kBarsDuration, [side, bar] {
        side->setAlpha(1);
        bar->setAlpha(1);
    });
}

void ZVPhotoGalleryView::hideStatusBarAndNavBar() {
    ui::Application::shared().setStatusBarHidden(true, true);
    auto side = imgvButtonsBg, bar = imgvNavBar;
    // Starts the fade from full opacity even if an earlier fade left the bars partly transparent.
    // The bar's alpha also serves as the record of whether the bars are shown, which tappedPage
    // reads.
    side->setAlpha(1);
    bar->setAlpha(1);
    ui::View::animate(kBarsDuration, [side, bar] {
        side->setAlpha(0);
        bar->setAlpha(0);
    });
}

void ZVPhotoGalleryView::startAutoPlayTimer() {
    // Stopping first means a second start replaces the timer instead of running two. It must
    // precede the last line, because stopping also lets the device idle again.
    stopAutoPlayTimer();
    std::weak_ptr<ZVPhotoGalleryView> weak = std::static_pointer_cast<ZVPhotoGalleryView>(shared_from_this());
    timerAutoPlay_ = core::RunLoop::main().schedule(kAutoPlayInterval, true, [weak](core::Timer&) {
        if (auto s = weak.lock()) s->autoPlayImageOneByOne();
    });
    ui::Application::shared().setIdleTimerDisabled(true);
}

// The idle timer is enabled again even when no slideshow was running, so callers that must leave
// that setting alone check timerAutoPlay_ first.
void ZVPhotoGalleryView::stopAutoPlayTimer() {
    if (timerAutoPlay_) {
        timerAutoPlay_->invalidate();
        timerAutoPlay_.reset();
    }
    ui::Application::shared().setIdleTimerDisabled(false);
}

// Moves one page on, or back to the first after the last. With 5 pages the content is 1730 wide,
// and at offset 1384 the test 1730 <= 1384 + 346 holds, so the show wraps.
void ZVPhotoGalleryView::autoPlayImageOneByOne() {
    ui::Point offset = scrvGallery->contentOffset();
    if (scrvGallery->contentSize().width <= offset.x + pitch()) {
        ui::LayerAnimation fade;
        fade.keyPath = "fade";
        fade.duration = kFadeDuration;
        scrvGallery->setContentOffset({0, offset.y});
        // The jump back is not animated, so the rest handling is called directly here instead of
        // waiting for the end of an animation.
        settleAtRest(*scrvGallery);
        scrvGallery->addAnimation("animation", fade);
    } else {
        // Animated, so the index and counter change only when scrollViewDidEndScrollingAnimation
        // reports the end.
        scrvGallery->setContentOffset({offset.x + pitch(), offset.y}, true);
    }
}

// Ignored during a swipe, because indexCurrent_ still names the picture being left until the
// gallery comes to rest.
void ZVPhotoGalleryView::onHitPushImageButton() {
    if (scrvGalleryIsSwipping_) return;
    if (auto d = galleryDelegate()) d->onHitPushImageButtonInPhotoGalleryView(indexCurrent_);
}

// Only shows the help picture; a tap on a page takes it away again. The delegate is told on each
// press, even if the help is already up.
void ZVPhotoGalleryView::onHitPushImageHelpButton() {
    if (imgvHelp->isHidden()) imgvHelp->setHidden(false);
    if (auto d = galleryDelegate()) d->onHitPushImageHelpButtonInPhotoGalleryView(indexCurrent_);
}

void ZVPhotoGalleryView::onHitAutoPushImageButton() {
    if (auto d = galleryDelegate()) d->onHitAutoPushImageButtonInPhotoGalleryView(indexCurrent_);
}

void ZVPhotoGalleryView::onHitNavBarBackButton() {
    if (auto d = galleryDelegate()) d->onHitBackButtonInGalleryView(indexCurrent_);
}

// Hiding the bars is also what lets one tap end the show: tappedPage finds them hidden, brings
// them back and stops the timer.
void ZVPhotoGalleryView::onHitNavBarAutoPlayImage() {
    startAutoPlayTimer();
    hideStatusBarAndNavBar();
    if (auto d = galleryDelegate()) d->onHitAutoPlayImageButtonInPhotoGalleryView(indexCurrent_);
}

void ZVPhotoGalleryView::setHidden(bool hidden) {
    // A slideshow nobody sees must not keep the device from locking.
    if (hidden && timerAutoPlay_) stopAutoPlayTimer();
    ui::View::setHidden(hidden);
}

// A null window means the gallery is leaving the screen, so the slideshow ends here as it does on
// hiding.
void ZVPhotoGalleryView::willMoveToWindow(ui::Window* newWindow) {
    if (!newWindow && timerAutoPlay_) stopAutoPlayTimer();
    ui::View::willMoveToWindow(newWindow);
}

// The tag gives the index back: a page tagged 103 is picture 3.
void ZVPhotoGalleryView::eachImageScrollView_oneTapTouchWithGesture(ZVPhotoGalleryEachImageScrollView& page,
                                                                    ui::GestureRecognizer&) {
    tappedPage(page, page.tag() - kPageTagBase);
}

void ZVPhotoGalleryView::eachImageScrollView_doubleTapTouchWithGesture(ZVPhotoGalleryEachImageScrollView& page,
                                                                       ui::GestureRecognizer&) {
    doubleTappedPage(page, page.tag() - kPageTagBase);
}

// Shared by both kinds of page. While the help picture is up, a tap only dismisses it: the bars
// stay as they are and the delegate hears nothing.
void ZVPhotoGalleryView::tappedPage(ui::ScrollView& page, long index) {
    if (!imgvHelp->isHidden()) {
        imgvHelp->setHidden(true);
        return;
    }
    page.zoomScale = 1;
    if (imgvNavBar->alpha() != 1) {
        showStatusBarAndNavBar();
        // Bringing the bars back always ends the slideshow, so it does not run on with the
        // controls showing.
        stopAutoPlayTimer();
    } else {
        hideStatusBarAndNavBar();
    }
    if (auto d = galleryDelegate()) d->oneTapInPhotoGalleryView(index);
}

void ZVPhotoGalleryView::doubleTappedPage(ui::ScrollView&, long index) {
    // Pages do not zoom (both limits stay 1); only the report remains.
    if (auto d = galleryDelegate()) d->doubleTapInPhotoGalleryView(index);
}

// Picture views of the nearby builder are tagged 1000 + index, so 1003 means picture 3. A
// recognizer without a view gives -1.
long ZVPhotoGalleryView::indexOfTap(const ui::GestureRecognizer& g) {
    auto view = g.view();
    return view ? view->tag() - kNearbyPictureTagBase : -1;
}

// Builds up to nine pages around the index, cut off at the ends of the album: index 6 of 8
// pictures gives 2 to 7. These pages are not put in visible_, so the tiler neither counts nor
// recycles them; they stay until removeImageWithIndex takes them out.
void ZVPhotoGalleryView::setNearbyImagesReadyForShow(long index) {
    const long from = std::max(index - kNearbyReach, 0L);
    const long to = std::min(index + kNearbyReach, countImage_ - 1);
    const double W = width_, H = height_, P = pitch();
    std::weak_ptr<ZVPhotoGalleryView> weak = std::static_pointer_cast<ZVPhotoGalleryView>(shared_from_this());
    std::lock_guard lock(lockImgeList_);
    for (long i = from; i <= to; ++i) {
        // A page already standing for that picture is kept: two pages under
        // one tag would leave one that nothing can reach.
        if (scrvGallery->viewWithTag(kPageTagBase + static_cast<int>(i))) continue;
        auto page = ui::create<ui::ScrollView>(ui::Rect{i * P, 0, P, H});
        page->setTag(kPageTagBase + static_cast<int>(i));
        auto picture = ui::create<ui::ImageView>(ui::Rect{kSpace, 0, W, H});
        picture->setTag(kNearbyPictureTagBase + static_cast<int>(i));
        picture->setContentMode(ui::ContentMode::ScaleAspectFit);
        picture->setUserInteractionEnabled(true);
        auto tap = std::make_shared<ui::TapGestureRecognizer>();
        tap->addTarget(picture.get(), [weak](ui::GestureRecognizer& g) {
            if (auto self = weak.lock()) self->handleOneTap(g);
        });
        picture->addGestureRecognizer(tap);
        page->addSubview(picture);
        scrvGallery->addSubview(page);
        requestNearbyPicture(page, i);
    }
}

// Works like requestPicture but needs no generation check, since these pages are not reused for
// another index. A missing picture is reported to the delegate instead of being passed over.
void ZVPhotoGalleryView::requestNearbyPicture(const std::shared_ptr<ui::ScrollView>& page, long index) {
    std::weak_ptr<ZVPhotoGalleryView> weakSelf = std::static_pointer_cast<ZVPhotoGalleryView>(shared_from_this());
    std::weak_ptr<ui::ScrollView> weakPage = page;
    std::weak_ptr<ZVPhotoGalleryViewDelegate> weakDelegate = delegatePhotoGalleryView;
    core::dispatch::global().async([weakSelf, weakPage, weakDelegate, index] {
        auto d = weakDelegate.lock();
        ui::ImagePtr image = d ? d->getImageNearByWithReadyImageViewIndex(index) : nullptr;
        core::dispatch::main().async([weakSelf, weakPage, index, image, d] {
            auto self = weakSelf.lock();
            auto page = weakPage.lock();
            if (!self || !page) return;
            if (!image) {
                if (auto del = self->galleryDelegate()) del->scrvAndImgvAtIndexIsReady(index);
                return;
            }
            if (auto picture = std::dynamic_pointer_cast<ui::ImageView>(
                    page->viewWithTag(kNearbyPictureTagBase + static_cast<int>(index))))
                picture->setImage(image);
        });
    });
}

// The recognizer sits on the picture, whose parent is the page. If the picture has been taken out
// of its page, the tap is dropped.
void ZVPhotoGalleryView::handleOneTap(ui::GestureRecognizer& g) {
    const long index = indexOfTap(g);
    auto page = g.view() ? std::dynamic_pointer_cast<ui::ScrollView>(g.view()->superview()) : nullptr;
    if (page) tappedPage(*page, index);
}

void ZVPhotoGalleryView::handleDoubleTap(ui::GestureRecognizer& g) {
    const long index = indexOfTap(g);
    auto page = g.view() ? std::dynamic_pointer_cast<ui::ScrollView>(g.view()->superview()) : nullptr;
    if (page) doubleTappedPage(*page, index);
}

// Two kinds of page can carry the tag. The tiled type is tried first and holds its picture in a
// member; a plain page is searched for the picture view tagged 1000 + index. If no page has the
// tag, only the spinner is hidden.
void ZVPhotoGalleryView::setImageFullViewWithIndex(const ui::ImagePtr& image, long index) {
    {
        std::lock_guard lock(lockImgeList_);
        auto page = scrvGallery->viewWithTag(kPageTagBase + static_cast<int>(index));
        if (auto tiled = std::dynamic_pointer_cast<ZVPhotoGalleryEachImageScrollView>(page))
            tiled->imgvCurrent->setImage(image);
        else if (page)
            if (auto picture = std::dynamic_pointer_cast<ui::ImageView>(
                    page->viewWithTag(kNearbyPictureTagBase + static_cast<int>(index))))
                picture->setImage(image);
    }
    hideJuHua();
}

// If no page has the tag, it returns early and the delegate is not told. The picture count and the
// other pages' positions do not change.
void ZVPhotoGalleryView::removeImageWithIndex(long index) {
    {
        std::lock_guard lock(lockImgeList_);
        auto page = scrvGallery->viewWithTag(kPageTagBase + static_cast<int>(index));
        if (!page) return;
        // A tiled page leaves the visible set too, so the tiler makes it again.
        if (auto tiled = std::dynamic_pointer_cast<ZVPhotoGalleryEachImageScrollView>(page)) visible_.erase(tiled);
        // The local pointer keeps the page alive up to here, even after it has left visible_.
        page->removeFromSuperview();
    }
    // Called after the lock is released: std::mutex is not recursive, so a delegate that calls
    // back into a method taking lockImgeList_ would otherwise deadlock.
    if (auto d = galleryDelegate()) d->scrvImageInPhotoGalleryViewDidRemove(index);
}

// The spinner belongs to the shared ZVHudNotify object and not to the gallery.
// setImageFullViewWithIndex also takes it down once it has dealt with a picture.
void ZVPhotoGalleryView::showStrMesgWithJuHua(const std::string& text, const std::shared_ptr<ui::View>& view) {
    ZVHudNotify::sharedSingleton()->showStrMesgWithJuHuaInView(text, view, 0);
}

void ZVPhotoGalleryView::hideJuHua() { ZVHudNotify::sharedSingleton()->hideHudNotify(); }
