#pragma once
// The full-screen photo viewer: pages through one album's pictures, keeping
// only the shown page and two on each side, with a counter, a top bar (back,
// slideshow) and a side panel (help, push, auto push). Pictures come from the
// delegate on a background queue; every control is passed on to it.
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/core/RunLoop.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Gesture.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"

class ZVPhotoGalleryEachImageScrollView;

class ZVEachImageScrollViewDelegate {
public:
    virtual ~ZVEachImageScrollViewDelegate() = default;
    virtual void eachImageScrollView_oneTapTouchWithGesture(ZVPhotoGalleryEachImageScrollView&,
                                                            ui::GestureRecognizer&) {}
    virtual void eachImageScrollView_doubleTapTouchWithGesture(ZVPhotoGalleryEachImageScrollView&,
                                                               ui::GestureRecognizer&) {}
};

// One page: the picture inset on either side, single tap forwarded.
class ZVPhotoGalleryEachImageScrollView : public ui::ScrollView {
public:
    ZVPhotoGalleryEachImageScrollView(ui::Rect frame, double space) : ui::ScrollView(frame), spaceImageBet_(space) {}
    void init() override;
    std::string className() const override { return "ZVPhotoGalleryEachImageScrollView"; }

    void oneTapTouch(ui::GestureRecognizer& g);
    void doubleTapTouch(ui::GestureRecognizer& g);

    std::shared_ptr<ui::ImageView> imgvCurrent;
    std::weak_ptr<ZVEachImageScrollViewDelegate> delegateEachIamge;
    std::shared_ptr<ui::TapGestureRecognizer> singleTap, doubleTap;
    // Raised whenever the page is given another index, so a picture asked for
    // the earlier index is recognised as stale.
    uint64_t generation = 0;

private:
    double spaceImageBet_;
};
using ZVPhotoGalleryPagePtr = std::shared_ptr<ZVPhotoGalleryEachImageScrollView>;

class ZVPhotoGalleryViewDelegate {
public:
    virtual ~ZVPhotoGalleryViewDelegate() = default;
    virtual void imageAtIndexIsShowing(long index) = 0;
    virtual void onHitBackButtonInGalleryView(long index) = 0;
    // Called on a background queue.
    virtual ui::ImagePtr getImageNearByWithReadyImageViewIndex(long index) {
        (void)index;
        return nullptr;
    }
    virtual void oneTapInPhotoGalleryView(long) {}
    virtual void doubleTapInPhotoGalleryView(long) {}
    virtual void scrvImageInPhotoGalleryViewDidRemove(long) {}
    // A page of the nearby builder got no picture.
    virtual void scrvAndImgvAtIndexIsReady(long) {}
    virtual void onHitPushImageButtonInPhotoGalleryView(long) {}
    virtual void onHitPushImageHelpButtonInPhotoGalleryView(long) {}
    virtual void onHitAutoPushImageButtonInPhotoGalleryView(long) {}
    virtual void onHitAutoPlayImageButtonInPhotoGalleryView(long) {}
};

class ZVPhotoGalleryView : public ui::View, public ui::ScrollViewDelegate, public ZVEachImageScrollViewDelegate {
public:
    static constexpr double kSpace = 13;
    static constexpr int kGalleryTag = 65536;
    static constexpr int kPageTagBase = 100;
    static constexpr double kAutoPlayInterval = 5.0;
    static constexpr double kFadeDuration = 1.2;
    static constexpr double kBarsDuration = 0.5;
    static constexpr size_t kMaxRecycled = 5;

    using ui::View::View;
    ~ZVPhotoGalleryView() override;
    void init() override;
    std::string className() const override { return "ZVPhotoGalleryView"; }

    std::weak_ptr<ZVPhotoGalleryViewDelegate> delegatePhotoGalleryView;

    void setCountImage(long n);
    long countImage() const { return countImage_; }
    long indexCurrent() const { return indexCurrent_; }
    void setLableImageWithIndex(long n);
    void fullViewShowImageWithIndexSelect(long index);
    void tilePagesWithWillShowingPageIndex(long showing);
    bool isDisplayingPageForIndex(unsigned long index) const;
    ZVPhotoGalleryPagePtr dequeueRecycledPage();
    const std::set<ZVPhotoGalleryPagePtr>& visiblePages() const { return visible_; }
    size_t recycledCount() const { return recycled_.size(); }

    void showStatusBarAndNavBar();
    void hideStatusBarAndNavBar();
    void startAutoPlayTimer();
    void stopAutoPlayTimer();
    void autoPlayImageOneByOne();
    bool isAutoPlaying() const { return timerAutoPlay_ != nullptr; }
    bool isSwiping() const { return scrvGalleryIsSwipping_; }

    // The nearby builder: plain pages from index - 4 to index + 4, each
    // picture with its own single tap.
    static constexpr int kNearbyPictureTagBase = 1000;
    static constexpr long kNearbyReach = 4;
    void setNearbyImagesReadyForShow(long index);
    void handleOneTap(ui::GestureRecognizer& g);
    void handleDoubleTap(ui::GestureRecognizer& g);
    // The picture of the page tagged 100 + index, then the spinner hidden.
    void setImageFullViewWithIndex(const ui::ImagePtr& image, long index);
    // The page tagged 100 + index taken out, and the delegate told.
    void removeImageWithIndex(long index);
    void showStrMesgWithJuHua(const std::string& text, const std::shared_ptr<ui::View>& view);
    void hideJuHua();

    void onHitPushImageButton();
    void onHitPushImageHelpButton();
    void onHitAutoPushImageButton();
    void onHitNavBarBackButton();
    void onHitNavBarAutoPlayImage();

    // Hidden or taken out of its window, the gallery ends its slideshow.
    void setHidden(bool hidden) override;
    void willMoveToWindow(ui::Window* newWindow) override;

    void scrollViewDidScroll(ui::ScrollView& sv) override;
    void scrollViewWillBeginDragging(ui::ScrollView& sv) override;
    void scrollViewDidEndDragging(ui::ScrollView& sv, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& sv) override;
    void scrollViewDidEndScrollingAnimation(ui::ScrollView& sv) override;

    void eachImageScrollView_oneTapTouchWithGesture(ZVPhotoGalleryEachImageScrollView& page,
                                                    ui::GestureRecognizer& g) override;
    void eachImageScrollView_doubleTapTouchWithGesture(ZVPhotoGalleryEachImageScrollView& page,
                                                       ui::GestureRecognizer& g) override;

    std::shared_ptr<ui::ScrollView> scrvGallery;
    std::shared_ptr<ui::Button> btAutoPush, btPush, btHelp, btBack, btAutoPlay;
    std::shared_ptr<ui::ImageView> imgvHelp, imgvButtonsBg, imgvNavBar;
    std::shared_ptr<ui::Label> labImageIndex;
    std::shared_ptr<ui::SwipeGestureRecognizer> swipePush;

private:
    double pitch() const { return width_ + 2 * kSpace; }
    void settleAtRest(ui::ScrollView& sv);
    void requestPicture(const ZVPhotoGalleryPagePtr& page, long index, long showing);
    void requestNearbyPicture(const std::shared_ptr<ui::ScrollView>& page, long index);
    void tappedPage(ui::ScrollView& page, long index);
    void doubleTappedPage(ui::ScrollView& page, long index);
    // The page a picture view belongs to, by its tag.
    static long indexOfTap(const ui::GestureRecognizer& g);
    std::shared_ptr<ZVPhotoGalleryViewDelegate> galleryDelegate() const { return delegatePhotoGalleryView.lock(); }

    double width_ = 0, height_ = 0;
    long countImage_ = 1;
    long indexCurrent_ = 0;
    core::TimerPtr timerAutoPlay_;
    std::set<ZVPhotoGalleryPagePtr> visible_, recycled_;
    bool isShowingHitImage_ = false;
    double offsetXscrvGallery_ = 0;
    bool scrvGalleryIsSwipping_ = false;
    uint64_t nextGeneration_ = 0;
    // Guards the pages the picture list builds and removes.
    std::mutex lockImgeList_;
};
