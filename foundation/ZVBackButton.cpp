#include "foundation/ZVBackButton.h"

#include "platform/ui/Theme.h"

void ZVBackButton::init() {
    Button::init();
    setFrame(frame());
    setImage(ui::theme::image("commen_button_back.png"), ui::StateNormal);
}

void ZVBackButton::setFrame(const ui::Rect& f) { Button::setFrame({f.x(), f.y(), kWidth, kHeight}); }
