#pragma once
// Scroll views: content size and offset, paging, bounce, and the delegate
// sequence of a drag (its own pan recogniser) and the deceleration after it,
// stepped on the main loop's clock.
#include <memory>

#include "platform/core/RunLoop.h"
#include "platform/ui/Gesture.h"
#include "platform/ui/View.h"

namespace ui {

class ScrollView;

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView&) {}
    virtual void scrollViewWillBeginDragging(ScrollView&) {}
    // Velocity in points per millisecond, in offset direction; the target may be changed.
    virtual void scrollViewWillEndDragging(ScrollView&, Point /*velocity*/, Point* /*targetOffset*/) {}
    virtual void scrollViewDidEndDragging(ScrollView&, bool /*willDecelerate*/) {}
    virtual void scrollViewWillBeginDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
    virtual bool scrollViewShouldScrollToTop(ScrollView&) { return true; }
    virtual void scrollViewDidScrollToTop(ScrollView&) {}
};

class ScrollView : public View {
public:
    using View::View;
    ~ScrollView() override;
    void init() override;
    std::string className() const override { return "ScrollView"; }

    Size contentSize() const { return contentSize_; }
    void setContentSize(Size s) { contentSize_ = s; }
    Point contentOffset() const { return bounds().origin; }
    void setContentOffset(Point p);
    // Animated: the offset takes its end value at once and the delegate hears
    // didEndScrollingAnimation when the scrolling time is over.
    void setContentOffset(Point p, bool animated);
    void scrollRectToVisible(const Rect& r, bool animated);
    EdgeInsets contentInset() const { return inset_; }
    void setContentInset(EdgeInsets e) { inset_ = e; }
    // Where the indicators run; kept for the caller, the indicators are not drawn.
    EdgeInsets scrollIndicatorInsets() const { return indicatorInsets_; }
    void setScrollIndicatorInsets(EdgeInsets e) { indicatorInsets_ = e; }
    // The offsets the content may rest at.
    Point minimumOffset() const;
    Point maximumOffset() const;

    bool pagingEnabled = false;
    bool bounces = true;
    bool alwaysBounceVertical = false;
    bool alwaysBounceHorizontal = false;
    bool directionalLockEnabled = false;
    bool showsHorizontalScrollIndicator = true;
    bool showsVerticalScrollIndicator = true;
    bool scrollsToTop = true;
    bool delaysContentTouches = true;
    bool canCancelContentTouches = true;
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool e);
    double minimumZoomScale = 1, maximumZoomScale = 1, zoomScale = 1;
    // How long a still finger waits before content touches count as the content's own.
    static constexpr double kContentTouchDelay = 0.15;
    // Asked when a drag starts on content that already has the touch: true
    // lets the scroll take it over. Controls keep their touches by default.
    virtual bool touchesShouldCancelInContentView(View& view);

    bool isDragging() const { return dragging_; }
    bool isDecelerating() const { return decelerating_; }
    bool isTracking() const { return tracking_; }

    std::weak_ptr<ScrollViewDelegate> delegate;
    std::shared_ptr<PanGestureRecognizer> panGestureRecognizer() const { return pan_; }

    // Whether the content is larger than the view that way (or always bounces).
    bool canScrollHorizontally() const;
    bool canScrollVertically() const;

    // Stops any deceleration or scrolling animation where it is.
    void stopScrolling();
    // Scrolls to the top as a status-bar tap does.
    void scrollToTop();

    std::string describe() const override;

protected:
    // Subclasses (tables) tile their content here.
    virtual void contentOffsetChanged() {}
    std::shared_ptr<ScrollViewDelegate> scrollDelegate() const { return delegate.lock(); }

private:
    void handlePan(PanGestureRecognizer& g);
    bool mayTakeContentTouches(PanGestureRecognizer& g);
    void animateOffset(Point target, double duration, bool deceleration);

    Size contentSize_;
    EdgeInsets inset_;
    EdgeInsets indicatorInsets_;
    bool scrollEnabled_ = true;
    bool dragging_ = false, decelerating_ = false, tracking_ = false;
    std::shared_ptr<PanGestureRecognizer> pan_;
    Point dragStartOffset_;
    int lockAxis_ = 0;  // 0 free, 1 horizontal only, 2 vertical only
    core::TimerPtr stepTimer_;
    core::TimerPtr endAnimationTimer_;
};

}  // namespace ui
