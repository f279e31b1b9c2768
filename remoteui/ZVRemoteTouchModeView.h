/*
 * Declares the view and the delegate interface through which it reports. The view changes only its
 * own pictures and leaves the meaning of a gesture to the delegate. The swipe, tap and button
 * methods are public, so they can also be run directly, with the same effect as the gesture.
 */
#pragma once
// The gesture page of the remote: swipes stand for the arrow keys and a tap
// for OK, with a lit arrow and a ripple to show what was taken.
#include <memory>

#include "platform/core/RunLoop.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Gesture.h"
#include "platform/ui/ImageView.h"

// Each method has an empty body, so a delegate overrides just the commands it handles.
class ZVRemoteTouchModeDelegate {
public:
    virtual ~ZVRemoteTouchModeDelegate() = default;
    virtual void swipeUpInTouchMode() {}
    virtual void swipeDownInTouchMode() {}
    virtual void swipeLeftInTouchMode() {}
    virtual void swipeRightInTouchMode() {}
    // The point is in the coordinates of the view's swipe page.
    virtual void oneHitInTouchMode(ui::Point p) { (void)p; }
    virtual void doubleHitInTouchMode(ui::Point p) { (void)p; }
    virtual void onHitBackButtonInTouchMode() {}
    virtual void onHitHomeButtonInTouchMode() {}
};

class ZVRemoteTouchModeView : public ui::View {
public:
    // Delay before the arrows return to normal. With swipes at 0 and 0.2, the first reset comes at
    // 0.3, so the second arrow stays lit for only 0.1.
    static constexpr double kArrowReset = 0.3;

    using ui::View::View;
    void init() override;
    std::string className() const override { return "ZVRemoteTouchModeView"; }

    // Held weakly and locked for each call, so the delegate may go away first and must be owned
    // elsewhere.
    std::weak_ptr<ZVRemoteTouchModeDelegate> delegateTouchMode;
    void setDelegateTouchMode(std::weak_ptr<ZVRemoteTouchModeDelegate> d) { delegateTouchMode = std::move(d); }

    void setTouchModeViewImageAndColor();
    void swipeUp();
    void swipeDown();
    void swipeLeft();
    void swipeRight();
    void oneTouchHit(ui::Point p);
    // Nothing calls it; a double tap has no command of its own.
    void doubleTouchHit() {}
    void onHitBack();
    void onHitHome();
    void recoverDefaultImageInDelay();
    void recoverDefaultImage();

    std::shared_ptr<ui::ImageView> imgvArrows() const { return imgvArrows_; }
    std::shared_ptr<ui::ImageView> imgvHelp() const { return imgvHelp_; }
    std::shared_ptr<ui::ImageView> imgvTouchPoint() const { return imgvTouchPoint_; }
    std::shared_ptr<ui::Button> btBack() const { return btBack_; }
    std::shared_ptr<ui::Button> btHome() const { return btHome_; }
    std::shared_ptr<ui::Control> ctrSwipePage() const { return ctrSwipePage_; }

private:
    void lightArrow(const char* image);
    std::shared_ptr<ui::ImageView> imgvArrows_, imgvHelp_, imgvTouchPoint_;
    std::shared_ptr<ui::Button> btBack_, btHome_;
    std::shared_ptr<ui::Control> ctrSwipePage_;
    // Holds the tap and the four swipe recognizers for as long as the view lives.
    std::vector<std::shared_ptr<ui::GestureRecognizer>> recognizers_;
};
