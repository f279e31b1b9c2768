#pragma once
// The pieces the sheet's pages and the order screens are built from: theme
// lookups, plain labels and filled boxes, the row separator and the top bar
// with its back and cancel buttons.
#include <memory>
#include <string>

#include "foundation/ZVProgressHud.h"
#include "platform/core/Localization.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "shell/UIColor+ZVThemeManager.h"
#include "shell/UIImage+ZVThemeManager.h"

namespace zvpay {

inline ui::Color themeColor(const char* name) { return UIColor_ZVThemeManager::colorwithZVDefine(name); }
inline ui::ImagePtr themeImage(const char* name) { return UIImage_ZVThemeManager::ZVimageNamed(name); }
inline std::shared_ptr<ZVProgressHud> hud() { return ZVProgressHud::sharedSingleton(); }
inline void showError(const std::string& text, double seconds = ZVProgressHud::kDefaultDuration) {
    hud()->showErrorWithStatus(core::localized(text), seconds);
}

// A label on a clear background with the text looked up in the bundle.
inline std::shared_ptr<ui::Label> label(ui::Rect frame, const std::string& text, const char* color, double size) {
    auto l = ui::create<ui::Label>(frame);
    l->setText(core::localized(text));
    l->setTextColor(themeColor(color));
    l->setFont(ui::Font::systemFont(size));
    l->setBackgroundColor(ui::Color::clear());
    return l;
}

inline std::shared_ptr<ui::View> filled(ui::Rect frame, const char* color) {
    auto v = ui::create<ui::View>(frame);
    v->setBackgroundColor(themeColor(color));
    return v;
}

// The 1-point line along a row's bottom.
inline std::shared_ptr<ui::ImageView> rowLine(double y, double width) {
    auto line = ui::create<ui::ImageView>(ui::Rect(0, y, width, 1));
    line->setImage(themeImage("live_line_leftright_1.png"));
    return line;
}

inline std::shared_ptr<ui::Button> barButton(ui::Rect frame, const char* titleColor) {
    auto b = ui::Button::withType(ui::Button::Type::Custom);
    b->setFrame(frame);
    b->setBackgroundColor(ui::Color::clear());
    b->setTitleColor(themeColor(titleColor));
    b->titleLabel()->setFont(ui::Font::systemFont(15));
    return b;
}

struct TopBar {
    std::shared_ptr<ui::View> content;
    std::shared_ptr<ui::Button> back, cancel;
    std::shared_ptr<ui::Label> title;
};

// The page's content view ("bgcolor_10", 20 points shorter than the page
// as on the phone's later systems), a bar of `barHeight` with the back
// button, the centred title and, when asked, "取消", and the 2-point line.
inline TopBar makeTopBar(ui::View& page, const std::string& title, double barHeight, bool withCancel,
                         const char* buttonColor = "textcolor_12") {
    const double W = page.frame().size.width, H = page.frame().size.height;
    page.setBackgroundColor(ui::Color::clear());
    TopBar bar;
    bar.content = filled({0, 0, W, H - 20}, "bgcolor_10");
    page.addSubview(bar.content);
    bar.back = barButton({0, 0, 100, barHeight}, buttonColor);
    bar.back->setImage(themeImage("commen_button_back.png"));
    bar.content->addSubview(bar.back);
    bar.title = label({0, 0, 340, barHeight}, title, "textcolor_2", 18);
    bar.title->setCenter({W / 2, barHeight / 2});
    bar.title->setTextAlignment(ui::TextAlignment::Center);
    bar.content->addSubview(bar.title);
    if (withCancel) {
        bar.cancel = barButton({W - 100, 0, 100, barHeight}, buttonColor);
        bar.cancel->setTitle(core::localized("取消"));
        bar.content->addSubview(bar.cancel);
    }
    bar.content->addSubview(filled({0, barHeight, W, 2}, "othercolor_9"));
    return bar;
}

}  // namespace zvpay
