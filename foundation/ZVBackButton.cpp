/*
 * Keeps the button at one fixed size by overriding setFrame, and puts it on a screen's navigation
 * item with the tap wired as a target action.
 */
#include "foundation/ZVBackButton.h"

#include "platform/ui/Theme.h"

void ZVBackButton::init() {
    Button::init();
    // Passes the current frame through the override, so the fixed size holds from creation.
    setFrame(frame());
    setImage(ui::theme::image("commen_button_back.png"), ui::StateNormal);
}

void ZVBackButton::setFrame(const ui::Rect& f) { Button::setFrame({f.x(), f.y(), kWidth, kHeight}); }

std::shared_ptr<ZVBackButton> installBackButton(ui::ViewController& screen, std::function<void()> onTap) {
    auto back = ui::create<ZVBackButton>();
    back->addTarget(
        &screen, [onTap = std::move(onTap)](ui::Control&) { onTap(); }, ui::TouchUpInside);
    screen.navigationItem().setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(back));
    return back;
}
