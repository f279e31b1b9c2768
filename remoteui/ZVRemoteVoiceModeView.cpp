/*
 * Lays out the voice page from top to bottom, each part placed from the one above, and passes a
 * tap on the button to the delegate. Pictures and colours are set apart from the layout, so they
 * can be applied again without building new subviews.
 */
#include "remoteui/ZVRemoteVoiceModeView.h"

#include "platform/ui/Theme.h"
#include "shell/UIColor+ZVThemeManager.h"
#include "shell/UIImage+ZVThemeManager.h"

// At a width of 320 the picture spans 19 to 169, the button 192 to 259, and the caption starts at
// 276.
void ZVRemoteVoiceModeView::init() {
    ui::View::init();
    const double W = bounds().width();
    help_ = ui::create<ui::ImageView>(ui::Rect((W - 320) / 2, 19, 320, 150));
    addSubview(help_);
    button_ = ui::create<ui::Button>(ui::Rect((W - 67) / 2, help_->frame().maxY() + 23, 67, 67));
    // The button keeps this handler and the page keeps the button; a strong pointer here would
    // stop the page from being freed.
    std::weak_ptr<ZVRemoteVoiceModeView> weak = std::static_pointer_cast<ZVRemoteVoiceModeView>(shared());
    button_->addTarget(
        this,
        [weak](ui::Control& c) {
            auto s = weak.lock();
            if (!s) return;
            if (auto d = s->delegateVoiceModeView.lock())
                d->onHitVoiceButtonInVoiceModeView(static_cast<ui::Button&>(c));
        },
        ui::TouchUpInside);
    addSubview(button_);
    caption_ = ui::create<ui::Label>(ui::Rect((W - 70) / 2, button_->frame().maxY() + 17, 70, 20));
    caption_->setText(ui::localized("点击说话"));
    caption_->setTextAlignment(ui::TextAlignment::Center);
    addSubview(caption_);
    // Comes last because it uses all three subviews.
    setVoiceModeViewImageAndColor();
}

void ZVRemoteVoiceModeView::setVoiceModeViewImageAndColor() {
    help_->setImage(UIImage_ZVThemeManager::ZVimageNamed(ui::localized("remote_voice_word.png")));
    button_->setBackgroundImage(UIImage_ZVThemeManager::ZVimageNamed("remote_voice_btn_1.png"), ui::StateNormal);
    button_->setBackgroundImage(UIImage_ZVThemeManager::ZVimageNamed("remote_voice_btn_2.png"), ui::StateHighlighted);
    caption_->setTextColor(UIColor_ZVThemeManager::colorwithZVDefine("remote_textcolor_1"));
    setBackgroundColor(UIColor_ZVThemeManager::colorwithZVDefine("remote_bgcolor_1"));
}
