/*
 * Turns taps and swipes on a clear control that covers the upper part of the view into calls on a
 * weakly held delegate. init builds the pictures, the two buttons and the recognizers, then loads
 * the themed pictures, which needs those views to exist. A swipe lights its arrow, books a reset
 * on the main run loop and then tells the delegate; a tap moves the ripple to the finger and plays
 * it first. With no delegate alive, the picture feedback still runs and the command is dropped.
 */
#include "remoteui/ZVRemoteTouchModeView.h"

#include "platform/ui/Theme.h"
#include "shell/UIColor+ZVThemeManager.h"
#include "shell/UIImage+ZVThemeManager.h"

namespace {
ui::ImagePtr themeImage(const std::string& name) { return UIImage_ZVThemeManager::ZVimageNamed(name); }
}  // namespace

void ZVRemoteTouchModeView::init() {
    ui::View::init();
    const double W = bounds().width(), H = bounds().height();
    // The view owns the controls and recognizers, and their handlers refer back to the view. A
    // weak pointer avoids a cycle that would keep it alive, and a handler that runs late finds
    // null and does nothing.
    std::weak_ptr<ZVRemoteTouchModeView> weak = std::static_pointer_cast<ZVRemoteTouchModeView>(shared());

    imgvArrows_ = ui::create<ui::ImageView>(ui::Rect(0, 0, 189.5, 189.5));
    // The centre is given as half the picture's height plus 49, so the arrows' top edge lies at y
    // = 49 whatever the view's size.
    imgvArrows_->setCenter({W / 2, 189.5 / 2 + 69 - 20});
    imgvHelp_ = ui::create<ui::ImageView>(
        ui::Rect(imgvArrows_->frame().x() - 31.5, imgvArrows_->frame().y() - 20, 248.5, 267.5));
    imgvTouchPoint_ = ui::create<ui::ImageView>(ui::Rect(0, 0, 85, 85));
    imgvTouchPoint_->animationDuration = 0.3;
    imgvTouchPoint_->animationRepeatCount = 1;
    imgvTouchPoint_->setHidden(true);

    btBack_ = ui::create<ui::Button>(ui::Rect(38, H - 57.5, 103, 40));
    btBack_->setTitle(ui::localized("返回"));
    btBack_->addTarget(
        this,
        [weak](ui::Control&) {
            if (auto s = weak.lock()) s->onHitBack();
        },
        ui::TouchUpInside);
    btHome_ = ui::create<ui::Button>(ui::Rect(W - 38 - 103, H - 57.5, 103, 40));
    btHome_->setTitle(ui::localized("主页"));
    btHome_->addTarget(
        this,
        [weak](ui::Control&) {
            if (auto s = weak.lock()) s->onHitHome();
        },
        ui::TouchUpInside);

    // The page ends where the buttons begin, so a press on a button is not also a tap on the page.
    // With H = 480 both edges are at 422.5.
    ctrSwipePage_ = ui::create<ui::Control>(ui::Rect(0, 0, W, H - 57.5));
    ctrSwipePage_->setBackgroundColor(ui::Color::clear());
    auto tap = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        auto s = weak.lock();
        if (s && g.state() == ui::GestureState::Ended) s->oneTouchHit(g.locationInView(s->ctrSwipePage_.get()));
    });
    ctrSwipePage_->addGestureRecognizer(tap);
    recognizers_.push_back(tap);
    // Pairs each direction with the method it runs, so that one loop can build the four
    // recognizers.
    const std::pair<unsigned, void (ZVRemoteTouchModeView::*)()> swipes[] = {
        {ui::SwipeUp, &ZVRemoteTouchModeView::swipeUp},
        {ui::SwipeDown, &ZVRemoteTouchModeView::swipeDown},
        {ui::SwipeLeft, &ZVRemoteTouchModeView::swipeLeft},
        {ui::SwipeRight, &ZVRemoteTouchModeView::swipeRight},
    };
    for (const auto& entry : swipes) {
        const unsigned direction = entry.first;
        // The method pointer is copied into the handler, as the table itself is gone once init
        // returns.
        const auto action = entry.second;
        auto swipe = std::make_shared<ui::SwipeGestureRecognizer>([weak, action](ui::GestureRecognizer& g) {
            auto s = weak.lock();
            if (s && g.state() == ui::GestureState::Ended) ((*s).*action)();
        });
        swipe->direction = direction;
        ctrSwipePage_->addGestureRecognizer(swipe);
        recognizers_.push_back(swipe);
    }

    addSubview(imgvHelp_);
    addSubview(imgvArrows_);
    // The order of adding is the stacking order: the gesture page lies over the arrows and the
    // help picture, and the ripple and buttons lie over the page.
    addSubview(ctrSwipePage_);
    addSubview(imgvTouchPoint_);
    addSubview(btBack_);
    addSubview(btHome_);
    setTouchModeViewImageAndColor();
}

void ZVRemoteTouchModeView::setTouchModeViewImageAndColor() {
    imgvArrows_->setImage(themeImage("remote_gesture_arrow_normal.png"));
    // The file name itself goes through the string lookup, so a language can name its own help
    // picture.
    imgvHelp_->setImage(themeImage(ui::localized("remote_touch_word.png")));
    std::vector<ui::ImagePtr> frames;
    // Frames that don't load are left out, so the animation holds no null picture. If only number
    // 3 were missing, it would run 1, 2, 4, 5.
    for (int i = 1; i <= 5; ++i)
        if (auto img = themeImage("remote_gesture_tap_" + std::to_string(i) + ".png")) frames.push_back(img);
    imgvTouchPoint_->setAnimationImages(frames);
    // Outside the animation the view holds the last frame that loaded; with none loaded, the image
    // is left as it was.
    if (!frames.empty()) imgvTouchPoint_->setImage(frames.back());
    btBack_->setBackgroundImage(themeImage("remote_touch_btn.png"));
    btHome_->setBackgroundImage(themeImage("remote_touch_btn.png"));
    setBackgroundColor(UIColor_ZVThemeManager::colorwithZVDefine("remote_bgcolor_1"));
}

void ZVRemoteTouchModeView::lightArrow(const char* image) {
    imgvArrows_->setImage(themeImage(image));
    recoverDefaultImageInDelay();
}

void ZVRemoteTouchModeView::swipeUp() {
    lightArrow("remote_gesture_arrow_up.png");
    if (auto d = delegateTouchMode.lock()) d->swipeUpInTouchMode();
}
void ZVRemoteTouchModeView::swipeDown() {
    lightArrow("remote_gesture_arrow_down.png");
    if (auto d = delegateTouchMode.lock()) d->swipeDownInTouchMode();
}
void ZVRemoteTouchModeView::swipeLeft() {
    lightArrow("remote_gesture_arrow_left.png");
    if (auto d = delegateTouchMode.lock()) d->swipeLeftInTouchMode();
}
void ZVRemoteTouchModeView::swipeRight() {
    lightArrow("remote_gesture_arrow_right.png");
    if (auto d = delegateTouchMode.lock()) d->swipeRightInTouchMode();
}

void ZVRemoteTouchModeView::oneTouchHit(ui::Point p) {
    // Stopping first lets a quick second tap start the ripple again from its first frame at the
    // new place.
    imgvTouchPoint_->stopAnimating();
    imgvTouchPoint_->setCenter(ctrSwipePage_->convertPointToView(p, this));
    imgvTouchPoint_->setHidden(false);
    imgvTouchPoint_->startAnimating();
    // The delegate gets the point in the gesture page's coordinates, not the converted one. Both
    // are equal as long as the page sits at the view's origin.
    if (auto d = delegateTouchMode.lock()) d->oneHitInTouchMode(p);
}

void ZVRemoteTouchModeView::onHitBack() {
    if (auto d = delegateTouchMode.lock()) d->onHitBackButtonInTouchMode();
}

void ZVRemoteTouchModeView::onHitHome() {
    if (auto d = delegateTouchMode.lock()) d->onHitHomeButtonInTouchMode();
}

void ZVRemoteTouchModeView::recoverDefaultImageInDelay() {
    // Each swipe's own reset, as a delayed call: an earlier one may put the
    // normal picture back before a later swipe's.
    std::weak_ptr<ZVRemoteTouchModeView> weak = std::static_pointer_cast<ZVRemoteTouchModeView>(shared());
    // The timer does not repeat and holds the view weakly, so a view closed before it fires is not
    // kept alive for it.
    core::RunLoop::main().schedule(kArrowReset, false, [weak](core::Timer&) {
        if (auto s = weak.lock()) s->recoverDefaultImage();
    });
}

void ZVRemoteTouchModeView::recoverDefaultImage() {
    imgvArrows_->setImage(themeImage("remote_gesture_arrow_normal.png"));
}
