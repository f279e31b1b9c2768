#pragma once
// The touch-pad page of the remote: a pad whose finger touches go to the box,
// the gravity-sensor switch, and the menu, back and home keys.
#include <memory>

#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

class ZVRemoteTouchPadModeDelegate {
public:
    virtual ~ZVRemoteTouchPadModeDelegate() = default;
    virtual void onHitSensorSwitcherInTouchPadMode(bool on) { (void)on; }
    virtual void onHitBackButtonInTouchPadMode(ui::Button&) {}
    virtual void onHitMenuButtonInTouchPadMode(ui::Button&) {}
    virtual void onHitHomeButtonInTouchPadMode(ui::Button&) {}
    virtual void onTouchInTouchPadMode(const ui::TouchSet& touches, const ui::Event& event,
                                       const ui::View& detectView) {
        (void)touches, (void)event, (void)detectView;
    }
};

class ZVRemoteTouchPadModeView : public ui::View {
public:
    static constexpr int kSensorOnTag = 101;
    static constexpr int kSensorOffTag = 102;

    using ui::View::View;
    void init() override;
    std::string className() const override { return "ZVRemoteTouchPadModeView"; }

    std::weak_ptr<ZVRemoteTouchPadModeDelegate> delegateTouchPadMod;
    void setDelegateTouchPadMod(std::weak_ptr<ZVRemoteTouchPadModeDelegate> d) { delegateTouchPadMod = std::move(d); }
    bool isSensorTurnOn() const { return isSensorTurnOn_; }

    void onHitSensorSwitcher(ui::Button& sender);
    // Whether the first touch of the set lies on the pad.
    bool isTouchInTouchPad(const ui::TouchSet& touches) const;

    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesMoved(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesEnded(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesCancelled(const ui::TouchSet& touches, const ui::Event& event) override;

    std::shared_ptr<ui::ImageView> imgvTouchPad() const { return imgvTouchPad_; }
    std::shared_ptr<ui::ImageView> switchHolder() const { return holder_; }
    std::shared_ptr<ui::ImageView> imgvTouchLine() const { return imgvTouchLine_; }
    std::shared_ptr<ui::Label> labSensor() const { return labSensor_; }
    std::shared_ptr<ui::Button> btSensorOn() const { return btSensorOn_; }
    std::shared_ptr<ui::Button> btSensorOff() const { return btSensorOff_; }
    std::shared_ptr<ui::Button> btMenu() const { return btMenu_; }
    std::shared_ptr<ui::Button> btBack() const { return btBack_; }
    std::shared_ptr<ui::Button> btHome() const { return btHome_; }

private:
    bool onPad(ui::Point windowPoint) const;
    void forward(const ui::TouchSet& touches, const ui::Event& event);
    // Lifts the tracked finger where it last was on the pad.
    void liftAtLastPosition(const ui::Touch& touch, const ui::Event& event);
    ui::TouchSet trackedFirst(const ui::TouchSet& touches) const;
    bool tracks(const ui::TouchSet& touches) const;

    bool isSensorTurnOn_ = false;
    std::shared_ptr<ui::ImageView> holder_, imgvTouchLine_, imgvTouchPad_;
    std::shared_ptr<ui::Label> labSensor_;
    std::shared_ptr<ui::Button> btSensorOn_, btSensorOff_, btMenu_, btBack_, btHome_;
    // The one touch forwarded to the box: the first that began on the pad.
    std::weak_ptr<ui::Touch> tracked_;
    ui::Point lastOnPad_;
};
