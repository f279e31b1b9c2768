/*
 * Lays out the pad page and passes one finger's touches to a weakly held delegate. The touch
 * handlers share tracked_, the finger being followed, and lastOnPad_, its latest place on the pad.
 * Following starts with a touch that begins on the pad and stops when that finger ends, is
 * cancelled or leaves the pad. In each of these cases tracked_ is cleared before the delegate
 * hears of it, and the delegate gets a closing touch for every start it was given. The keys and
 * the sensor switch go straight to the delegate and don't touch this state.
 */
#include "remoteui/ZVRemoteTouchPadModeView.h"

#include <algorithm>

#include "platform/ui/Theme.h"
#include "shell/UIColor+ZVThemeManager.h"
#include "shell/UIImage+ZVThemeManager.h"

namespace {
ui::Color themeColor(const char* name) { return UIColor_ZVThemeManager::colorwithZVDefine(name); }
ui::ImagePtr themeImage(const char* name) { return UIImage_ZVThemeManager::ZVimageNamed(name); }
}  // namespace

void ZVRemoteTouchPadModeView::init() {
    ui::View::init();
    const double W = bounds().width(), H = bounds().height();
    std::weak_ptr<ZVRemoteTouchPadModeView> weak = std::static_pointer_cast<ZVRemoteTouchPadModeView>(shared());
    setBackgroundColor(themeColor("remote_bgcolor_1"));

    holder_ = ui::create<ui::ImageView>(ui::Rect(W - 108 - 10, 10, 108, 24));
    holder_->setUserInteractionEnabled(true);
    addSubview(holder_);
    labSensor_ = ui::create<ui::Label>(ui::Rect(holder_->frame().x() - 88, 10, 88, 24));
    labSensor_->setText(ui::localized("重力感应"));
    labSensor_->setTextAlignment(ui::TextAlignment::Center);
    labSensor_->setTextColor(themeColor("remote_textcolor_1"));
    addSubview(labSensor_);
    // Builds one half of the switch. Two halves of 54 fill the 108-wide holder, and the tag tells
    // the shared handler which half was pressed.
    auto makeHalf = [&](double x, int tag, const char* title) {
        auto b = ui::create<ui::Button>(ui::Rect(x, 0, 54, 24));
        b->setTag(tag);
        b->setTitle(title);
        b->setBackgroundImage(themeImage("commen_Classification_bg.png"), ui::StateSelected);
        b->setTitleColor(themeColor("remote_textcolor_5"), ui::StateNormal);
        b->setTitleColor(themeColor("remote_textcolor_3"), ui::StateSelected);
        b->addTarget(
            this,
            [weak](ui::Control& c) {
                if (auto s = weak.lock()) s->onHitSensorSwitcher(static_cast<ui::Button&>(c));
            },
            ui::TouchUpInside);
        holder_->addSubview(b);
        return b;
    };
    btSensorOn_ = makeHalf(0, kSensorOnTag, "ON");
    btSensorOff_ = makeHalf(54, kSensorOffTag, "OFF");
    // Matches the initial false of isSensorTurnOn_; the delegate is not told of this starting
    // state.
    btSensorOff_->setSelected(true);

    // Builds one bottom key. The delegate is looked up at the press, not here, so one set after
    // init still gets the call.
    auto makeKey = [&](double x, const char* title, void (ZVRemoteTouchPadModeDelegate::*op)(ui::Button&)) {
        auto b = ui::create<ui::Button>(ui::Rect(x, H - 12 - 36, 78, 36));
        b->setTitle(ui::localized(title));
        b->setBackgroundImage(themeImage("remote_touch_btn.png"));
        b->setTitleColor(themeColor("remote_textcolor_1"));
        b->addTarget(
            this,
            [weak, op](ui::Control& c) {
                auto s = weak.lock();
                if (!s) return;
                if (auto d = s->delegateTouchPadMod.lock()) ((*d).*op)(static_cast<ui::Button&>(c));
            },
            ui::TouchUpInside);
        addSubview(b);
        return b;
    };
    // The menu key is centred and the others stand 32 away on either side. With W = 320 the keys
    // start at 11, 121 and 231, which leaves 11 free at both edges.
    const double menuX = W / 2 - 39;
    btMenu_ = makeKey(menuX, "菜单", &ZVRemoteTouchPadModeDelegate::onHitMenuButtonInTouchPadMode);
    btBack_ = makeKey(menuX - 32 - 78, "返回", &ZVRemoteTouchPadModeDelegate::onHitBackButtonInTouchPadMode);
    btHome_ = makeKey(menuX + 78 + 32, "主页", &ZVRemoteTouchPadModeDelegate::onHitHomeButtonInTouchPadMode);

    // The pad fills the space between the switch and the keys, with 12 free above and below, so
    // both must be built first. With H = 400 the switch ends at 34 and the keys start at 352: T is
    // 46, L is 294, and the pad ends at 340.
    const double T = holder_->frame().maxY() + 12;
    const double L = btMenu_->frame().y() - 12 - 12 - holder_->frame().maxY();
    imgvTouchLine_ = ui::create<ui::ImageView>(ui::Rect(W - 9 - 20, T, 20, L));
    imgvTouchLine_->setBackgroundColor(themeColor("remote_bgcolor_2"));
    imgvTouchLine_->setCornerRadius(7);
    imgvTouchLine_->setUserInteractionEnabled(true);
    auto up = ui::create<ui::Button>(ui::Rect(0, 0, 12, 7));
    up->setImage(themeImage("remote_touch_up.png"));
    up->setCenter({10, 10});
    auto down = ui::create<ui::Button>(ui::Rect(0, 0, 12, 7));
    down->setImage(themeImage("remote_touch_down.png"));
    down->setCenter({10, L - 10});
    imgvTouchLine_->addSubview(up);
    imgvTouchLine_->addSubview(down);
    addSubview(imgvTouchLine_);

    // Leaves 9 on each side of the pad. With W = 320 the line starts at 291, and the pad runs from
    // 9 to 282.
    imgvTouchPad_ = ui::create<ui::ImageView>(ui::Rect(9, T, imgvTouchLine_->frame().x() - 18, L));
    imgvTouchPad_->setBackgroundColor(themeColor("remote_bgcolor_2"));
    imgvTouchPad_->setCornerRadius(9);
    imgvTouchPad_->setClipsToBounds(true);
    addSubview(imgvTouchPad_);
}

void ZVRemoteTouchPadModeView::onHitSensorSwitcher(ui::Button& sender) {
    const bool on = sender.tag() == kSensorOnTag;
    // The delegate is told before the state changes, so isSensorTurnOn() still gives the old value
    // during the call. Pressing the half that is already selected reports again.
    if (auto d = delegateTouchPadMod.lock()) d->onHitSensorSwitcherInTouchPadMode(on);
    btSensorOn_->setSelected(on);
    btSensorOff_->setSelected(!on);
    isSensorTurnOn_ = on;
}

bool ZVRemoteTouchPadModeView::onPad(ui::Point windowPoint) const {
    // The null view stands for the window, so the point comes out relative to the pad's own
    // corner. The edges count as on the pad.
    const auto p = imgvTouchPad_->convertPointFromView(windowPoint, nullptr);
    const auto size = imgvTouchPad_->frame().size;
    return p.x >= 0 && p.x <= size.width && p.y >= 0 && p.y <= size.height;
}

bool ZVRemoteTouchPadModeView::isTouchInTouchPad(const ui::TouchSet& touches) const {
    return !touches.empty() && touches.front() && onPad(touches.front()->locationInWindow);
}

bool ZVRemoteTouchPadModeView::tracks(const ui::TouchSet& touches) const {
    // Also false once the followed touch object is gone, as the weak pointer has then expired. The
    // next touch to begin on the pad can take its place.
    auto t = tracked_.lock();
    return t && std::find(touches.begin(), touches.end(), t) != touches.end();
}

ui::TouchSet ZVRemoteTouchPadModeView::trackedFirst(const ui::TouchSet& touches) const {
    ui::TouchSet out;
    auto t = tracked_.lock();
    // The delegate can rely on the first entry being the followed finger; the others keep their
    // order and may lie off the pad.
    if (t) out.push_back(t);
    for (const auto& x : touches)
        if (x != t) out.push_back(x);
    return out;
}

void ZVRemoteTouchPadModeView::forward(const ui::TouchSet& touches, const ui::Event& event) {
    if (auto d = delegateTouchPadMod.lock()) d->onTouchInTouchPadMode(touches, event, *imgvTouchPad_);
}

void ZVRemoteTouchPadModeView::liftAtLastPosition(const ui::Touch& touch, const ui::Event& event) {
    // Works on a copy, so the platform's own touch keeps its phase and position. The set that goes
    // out holds this one touch and no other finger.
    auto lift = std::make_shared<ui::Touch>(touch);
    lift->phase = ui::TouchPhase::Ended;
    lift->locationInWindow = lastOnPad_;
    tracked_.reset();
    forward(ui::TouchSet{lift}, event);
}

void ZVRemoteTouchPadModeView::touchesBegan(const ui::TouchSet& touches, const ui::Event& event) {
    if (tracked_.lock()) {
        // A further finger while one is tracked: the tracked one stays first.
        return;
    }
    // Takes the first touch on the pad and skips null entries. Its place is stored at once, so a
    // finger that leaves with its first move still has a point to be lifted at.
    for (const auto& t : touches) {
        if (t && onPad(t->locationInWindow)) {
            tracked_ = t;
            lastOnPad_ = t->locationInWindow;
            break;
        }
    }
    if (tracked_.lock()) forward(trackedFirst(touches), event);
}

void ZVRemoteTouchPadModeView::touchesMoved(const ui::TouchSet& touches, const ui::Event& event) {
    if (!tracks(touches)) return;
    auto t = tracked_.lock();
    // Leaving the pad counts as a lift. As tracked_ is then empty, the finger is not picked up
    // again when it slides back; it has to be put down anew.
    if (!onPad(t->locationInWindow)) {
        liftAtLastPosition(*t, event);
        return;
    }
    lastOnPad_ = t->locationInWindow;
    forward(trackedFirst(touches), event);
}

void ZVRemoteTouchPadModeView::touchesEnded(const ui::TouchSet& touches, const ui::Event& event) {
    if (!tracks(touches)) return;
    auto t = tracked_.lock();
    if (!onPad(t->locationInWindow)) {
        liftAtLastPosition(*t, event);
        return;
    }
    // The set has to be built before the reset, because trackedFirst reads tracked_.
    auto set = trackedFirst(touches);
    tracked_.reset();
    forward(set, event);
}

void ZVRemoteTouchPadModeView::touchesCancelled(const ui::TouchSet& touches, const ui::Event& event) {
    if (!tracks(touches)) return;
    // A cancelled touch reaches the delegate as an ended one. The temporary shared pointer lives
    // to the end of the statement, so the touch stays valid after tracked_ is cleared inside the
    // call.
    liftAtLastPosition(*tracked_.lock(), event);
}
