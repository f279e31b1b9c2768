#pragma once
// The back button of every screen: always 53 × 41 whatever frame it is given.
// The screen adds its own touch-up-inside action; installBackButton() below
// is the one way screens do it.
#include <functional>
#include <memory>

#include "platform/ui/Controls.h"
#include "platform/ui/ViewController.h"

class ZVBackButton : public ui::Button {
public:
    static constexpr double kWidth = 53;
    static constexpr double kHeight = 41;
    using Button::Button;
    void init() override;
    std::string className() const override { return "ZVBackButton"; }
    void setFrame(const ui::Rect& frame) override;
};

// Puts a back button on the left of the screen's navigation item; a tap runs
// `onTap` (which must hold the screen weakly). Returns the button.
std::shared_ptr<ZVBackButton> installBackButton(ui::ViewController& screen, std::function<void()> onTap);

// The usual case: a tap calls the screen's own back action while the screen lives.
template <class Screen, class Base>
std::shared_ptr<ZVBackButton> installBackButton(Screen& screen, void (Base::*action)()) {
    std::weak_ptr<Screen> weak = std::static_pointer_cast<Screen>(screen.sharedController());
    return installBackButton(static_cast<ui::ViewController&>(screen), [weak, action] {
        if (auto s = weak.lock()) ((*s).*action)();
    });
}

template <class Screen>
std::shared_ptr<ZVBackButton> installBackButton(Screen& screen) {
    return installBackButton(screen, &Screen::backAction);
}
