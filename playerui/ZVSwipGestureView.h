/*
 * The control follows the touch and reports to a delegate it holds weakly: direction reports while
 * the finger moves, then a closing report with the final jump, or a cancel. Whoever uses it has to
 * keep currentSliderValue in step with the real slider, because the growing jump is limited by it.
 * The delegate's default methods leave a mark, which tells a handled report from one that fell
 * through.
 */
#pragma once
// A touch-tracking control: one-finger swipes become slider jumps
// (horizontal, finer in the upper part) and up/down steps (vertical).
#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

class ZVSwipGestureView;

// All optional; whether a delegate answers one stays observable.
class ZVSwipGestureViewDelegate {
public:
    virtual ~ZVSwipGestureViewDelegate() = default;
    virtual void tapGestureRecognizerCatched(ZVSwipGestureView&) { notAnswered(); }
    virtual void swipeGestureRecognizerDirectionDown(ZVSwipGestureView&, double /*margin*/, ui::Point) {
        notAnswered();
    }
    virtual void swipeGestureRecognizerDirectionUp(ZVSwipGestureView&, double /*margin*/, ui::Point) { notAnswered(); }
    virtual void swipeGestureRecognizerDirectionLeft(ZVSwipGestureView&, double /*margin*/, ui::Point) {
        notAnswered();
    }
    virtual void swipeGestureRecognizerDirectionRight(ZVSwipGestureView&, double /*margin*/, ui::Point) {
        notAnswered();
    }
    virtual void swipeGestureRecognizerDidMoveInDirectionLeft(ZVSwipGestureView&, double /*margin*/) { notAnswered(); }
    virtual void swipeGestureRecognizerDidMoveInDirectionRight(ZVSwipGestureView&, double /*margin*/) { notAnswered(); }
    virtual void swipeGestureRecognizerDidMoveOut(ZVSwipGestureView&) { notAnswered(); }
    virtual void swipeGestureRecognizerDidCancelMove(ZVSwipGestureView&) { notAnswered(); }

    // Called before each report; a default method then sets the mark again, so lastWasAnswered
    // refers to the latest report.
    void clearAnswerMark() const { unanswered_ = false; }
    bool lastWasAnswered() const { return !unanswered_; }

protected:
    void notAnswered() const { unanswered_ = true; }

private:
    mutable bool unanswered_ = false;
};

class ZVSwipGestureView : public ui::Control {
public:
    enum Direction : long { None = 0, Left = 1, Right = 2, Up = 3, Down = 4 };
    // In points: 35 along one axis fixes a direction if the other axis stays under 5, each further
    // 5 sideways makes a step, and 50 is the width of the side strips where lifting cancels.
    static constexpr double kTakeDistance = 35, kCrossTolerance = 5, kStep = 5, kEdge = 50;

    using ui::Control::Control;
    std::string className() const override { return "ZVSwipGestureView"; }

    long swipDirection = None;
    // The slider's position, from 0 to 1, at which the jump starts. The control reads it but does
    // not change it.
    double currentSliderValue = 0;
    std::weak_ptr<ZVSwipGestureViewDelegate> swipGestureViewDelegate;
    // Positive to the right, negative to the left; it keeps its last value until the next single
    // touch begins.
    double jumpPercent() const { return jumpPercent_; }

    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesMoved(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesEnded(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesCancelled(const ui::TouchSet& touches, const ui::Event& event) override;

private:
    double bandStep(double dx, double y) const;
    template <class F>
    void tell(F&& f);
    // point_ is the place the next move is measured from, beginPoint_ the touch-down point that
    // the tap check needs.
    ui::Point point_, beginPoint_;
    double jumpPercent_ = 0, moveOfVer_ = 0;
    bool hasMoved_ = false;
};
