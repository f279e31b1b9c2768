/*
 * Turns the touches of one finger into reports to the delegate. The first clear move along one
 * axis fixes the direction; after that horizontal moves add up to a jump, as a share of the
 * slider, and vertical moves to steps. Lifting the finger closes a swipe with a final jump or a
 * cancel, or counts as a tap if nothing moved. In a horizontal swipe point_ moves up to the finger
 * only when a move has been used, so small moves add up instead of getting lost.
 */
#include "playerui/ZVSwipGestureView.h"

#include <cmath>

#include "playerui/ZVPlayerUiSupport.h"

namespace {

// One finger on its first tap. The second touch of a double tap has a tap count of 2 and is
// therefore not followed as a swipe.
bool isSingle(const ui::TouchSet& touches, const ui::Event& event) {
    return !touches.empty() && touches.front()->tapCount == 1 && event.allTouches.size() == 1;
}

}  // namespace

template <class F>
void ZVSwipGestureView::tell(F&& f) {
    // The lock keeps the delegate alive for the length of the call. The mark is cleared first, so
    // that afterwards it speaks of this report alone.
    if (auto d = swipGestureViewDelegate.lock()) {
        d->clearAnswerMark();
        f(*d);
    }
}

// The share of the slider that a move of dx is worth at height y. On a view 400 wide, 40 points
// count 0.025 in the top third, 0.05 in the middle and 0.1 in the bottom third. Outside the view's
// height, or without a width, a move counts nothing.
double ZVSwipGestureView::bandStep(double dx, double y) const {
    const double h = bounds().height(), w = bounds().width();
    if (w <= 0 || y < 0 || y > h) return 0;
    if (y < h / 3) return dx / (4 * w);
    if (y < 2 * h / 3) return dx / (2 * w);
    return dx / w;
}

void ZVSwipGestureView::touchesBegan(const ui::TouchSet& touches, const ui::Event& event) {
    ui::Control::touchesBegan(touches, event);
    swipDirection = None;
    if (touches.empty()) return;
    if (isSingle(touches, event)) {
        point_ = beginPoint_ = touches.front()->locationInView(this);
        jumpPercent_ = 0;
        moveOfVer_ = 0;
        hasMoved_ = false;
    } else if (touches.front()->tapCount > 1) {
        tell([&](ZVSwipGestureViewDelegate& d) { d.tapGestureRecognizerCatched(*this); });
    }
}

void ZVSwipGestureView::touchesMoved(const ui::TouchSet& touches, const ui::Event& event) {
    ui::Control::touchesMoved(touches, event);
    if (!isSingle(touches, event)) return;
    // A view narrower than the screen follows no swipe.
    if (bounds().width() < zvplayerui::screenBounds().width()) return;
    const ui::Point p = touches.front()->locationInView(this);
    const double dx = p.x - point_.x, dy = p.y - point_.y;
    const double h = bounds().height();

    // A move of (36, 3) from the touch-down point is taken as Right; (36, 6) is not taken yet.
    // Until a direction is found point_ stays at the touch-down point, so slow moves still reach
    // the 35 points.
    if (swipDirection == None) {
        if (dx >= kTakeDistance && std::abs(dy) < kCrossTolerance) {
            swipDirection = Right;
        } else if (dx <= -kTakeDistance && std::abs(dy) < kCrossTolerance) {
            swipDirection = Left;
        } else if (dy <= -kTakeDistance && std::abs(dx) < kCrossTolerance) {
            swipDirection = Up;
        } else if (dy >= kTakeDistance && std::abs(dx) < kCrossTolerance) {
            swipDirection = Down;
        } else {
            return;
        }
        hasMoved_ = true;
        point_ = p;
        if (swipDirection == Right || swipDirection == Left) {
            jumpPercent_ += bandStep(dx, p.y);
            const double jump = jumpPercent_;
            if (swipDirection == Right) {
                tell([&](ZVSwipGestureViewDelegate& d) { d.swipeGestureRecognizerDirectionRight(*this, jump, p); });
            } else {
                tell([&](ZVSwipGestureViewDelegate& d) { d.swipeGestureRecognizerDirectionLeft(*this, jump, p); });
            }
        } else {
            // The distance spent on finding the direction does not count towards the first step.
            moveOfVer_ = 0;
        }
        return;
    }

    if (swipDirection == Left || swipDirection == Right) {
        // Ends nothing: the report comes again with each move for as long as the finger is more
        // than a sixth of the height off the last place used.
        if (std::abs(dy) > h / 6)
            tell([&](ZVSwipGestureViewDelegate& d) { d.swipeGestureRecognizerDidMoveOut(*this); });
        if (dx >= kStep && std::abs(dy) < kStep) {
            swipDirection = Right;
            point_ = p;
            jumpPercent_ += bandStep(dx, p.y);
            // Holds slider value plus jump between 0 and 1. At a value of 0.7 the jump stops at
            // 0.3 to the right and, below, at -0.7 to the left.
            if (jumpPercent_ >= 1 - currentSliderValue) jumpPercent_ = 1 - currentSliderValue;
            const double jump = jumpPercent_;
            tell([&](ZVSwipGestureViewDelegate& d) { d.swipeGestureRecognizerDirectionRight(*this, jump, p); });
        } else if (dx <= -kStep && std::abs(dy) < kStep) {
            swipDirection = Left;
            point_ = p;
            jumpPercent_ += bandStep(dx, p.y);
            if (jumpPercent_ <= -currentSliderValue) jumpPercent_ = -currentSliderValue;
            const double jump = jumpPercent_;
            tell([&](ZVSwipGestureViewDelegate& d) { d.swipeGestureRecognizerDirectionLeft(*this, jump, p); });
        }
        return;
    }

    // A vertical swipe: one report for each 1/32 of the height.
    if (dy > 0) {
        // Turning round drops what was gathered the other way. On a view 320 high a report needs
        // more than 10 points; after 6 down, a move of 2 up leaves -2, not 4.
        moveOfVer_ = moveOfVer_ > 0 ? moveOfVer_ + dy : dy;
        if (moveOfVer_ > h / 32) {
            const double margin = moveOfVer_;
            tell([&](ZVSwipGestureViewDelegate& d) { d.swipeGestureRecognizerDirectionDown(*this, margin, p); });
            moveOfVer_ = 0;
        }
    } else {
        moveOfVer_ = moveOfVer_ < 0 ? moveOfVer_ + dy : dy;
        if (moveOfVer_ < -h / 32) {
            // The margin is positive both ways; the method called tells the direction.
            const double margin = -moveOfVer_;
            tell([&](ZVSwipGestureViewDelegate& d) { d.swipeGestureRecognizerDirectionUp(*this, margin, p); });
            moveOfVer_ = 0;
        }
    }
    point_ = p;
}

void ZVSwipGestureView::touchesEnded(const ui::TouchSet& touches, const ui::Event& event) {
    ui::Control::touchesEnded(touches, event);
    if (touches.empty() || event.allTouches.size() != 1) return;
    const ui::Point p = touches.front()->locationInView(this);
    const double w = bounds().width(), h = bounds().height();
    if (hasMoved_) {
        hasMoved_ = false;
        // Lifting within 50 points of the left or right edge, or at or past the top or bottom,
        // gives up the jump. A jump of 0 ends the same way, and that includes vertical swipes,
        // which never add to it.
        const bool atEdge = p.x <= kEdge || p.y <= 0 || p.x >= w - kEdge || p.y >= h;
        const double jump = jumpPercent_;
        if (atEdge || jump == 0) {
            tell([&](ZVSwipGestureViewDelegate& d) { d.swipeGestureRecognizerDidCancelMove(*this); });
        } else if (jump > 0) {
            tell([&](ZVSwipGestureViewDelegate& d) { d.swipeGestureRecognizerDidMoveInDirectionRight(*this, jump); });
        } else {
            tell([&](ZVSwipGestureViewDelegate& d) { d.swipeGestureRecognizerDidMoveInDirectionLeft(*this, jump); });
        }
        return;
    }
    if (swipDirection == None && std::abs(p.x - beginPoint_.x) < kCrossTolerance &&
        std::abs(p.y - beginPoint_.y) < kCrossTolerance) {
        tell([&](ZVSwipGestureViewDelegate& d) { d.tapGestureRecognizerCatched(*this); });
    }
}

void ZVSwipGestureView::touchesCancelled(const ui::TouchSet& touches, const ui::Event& event) {
    ui::Control::touchesCancelled(touches, event);
    tell([&](ZVSwipGestureViewDelegate& d) { d.swipeGestureRecognizerDidCancelMove(*this); });
}
