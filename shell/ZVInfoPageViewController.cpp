/*
 * Lays out the texts from lines() as labels, one below the other, when the view loads.
 */
#include "shell/ZVInfoPageViewController.h"

#include "shell/UIColor+ZVThemeManager.h"

void ZVInfoPageViewController::viewDidLoad() {
    ZVLogoAndRemoteViewController::viewDidLoad();
    double w = view()->bounds().size.width;
    // Rows start 28 points apart, at 20, 48, 76, leaving 6 between labels 22 high.
    double y = 20;
    for (const std::string& line : lines()) {
        auto label = ui::create<ui::Label>(ui::Rect(15, y, w - 30, 22));
        label->setText(line);
        label->setTextColor(UIColor_ZVThemeManager::colorwithZVDefine("textcolor_1"));
        label->setFont(ui::Font::systemFont(15));
        view()->addSubview(label);
        labels_.push_back(label);
        y += 28;
    }
}
