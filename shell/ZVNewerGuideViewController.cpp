/*
 * Shows a status line at launch while a worker looks for a reachable portal and, if one is found,
 * makes sure a region is stored. The result returns to the main queue, which updates the label,
 * posts the notification and then calls onChecked. The page is held only weakly in the meantime,
 * so it may close before the checks end.
 */
#include "shell/ZVNewerGuideViewController.h"

#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/ImageView.h"
#include "shell/UIColor+ZVThemeManager.h"
#include "shell/UIImage+ZVThemeManager.h"
#include "shell/ZVPreferenceUtil.h"
#include "shell/ZVShellNotifications.h"
#include "shell/ZVSystemUtil.h"

void ZVNewerGuideViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    auto root = view();
    root->setBackgroundColor(UIColor_ZVThemeManager::colorwithZVDefine("bgcolor_1"));
    double w = root->bounds().size.width, h = root->bounds().size.height;
    auto logo = ui::create<ui::ImageView>(ui::Rect((w - 101) / 2, h / 2 - 80, 101, 32));
    logo->setImage(UIImage_ZVThemeManager::ZVimageNamed("commen_logo.png"));
    root->addSubview(logo);
    status_ = ui::create<ui::Label>(ui::Rect(20, h / 2 - 20, w - 40, 24));
    status_->setTextAlignment(ui::TextAlignment::Center);
    status_->setTextColor(UIColor_ZVThemeManager::colorwithZVDefine("textcolor_1"));
    status_->setText("正在连接服务器...");
    root->addSubview(status_);
    checkPortalAndRegion();
}

void ZVNewerGuideViewController::checkPortalAndRegion() {
    // Unlike checking_, started_ is not reset, so a second call does nothing even after a failed
    // check; another try needs a new page.
    if (started_) return;
    started_ = true;
    checking_ = true;
    std::weak_ptr<ui::ViewController> weak = sharedController();
    core::dispatch::global().async([weak] {
        core::ErrorPtr error;
        std::string portal = ZVSystemUtil::sharedSingleton().checkPortalAddressWithFailover(&error);
        bool region = false;
        // Without a portal there is no region list to choose from.
        if (!portal.empty()) region = ZVSystemUtil::sharedSingleton().ensureLocationStored(nullptr);
        core::log::infof(
            "start page: portal %s, region %s", portal.empty() ? "unreachable" : portal.c_str(),
            region ? ZVPreferenceUtil::getGlobalKey(zvpref::kUserLocationCode).value_or("").c_str() : "not stored");
        core::dispatch::main().async([weak, found = !portal.empty(), region] {
            auto self = std::static_pointer_cast<ZVNewerGuideViewController>(weak.lock());
            if (self) {
                self->checking_ = false;
                // The label is missing when the checks were started before the view loaded.
                if (self->status_) {
                    std::string name = ZVPreferenceUtil::getGlobalKey(zvpref::kUserLocationName).value_or("");
                    self->status_->setText(!found ? "无法连接服务器" : region ? "当前地区：" + name : "未能获取地区");
                }
            }
            // Posted whatever the checks found, and even when the page is gone, so its arrival
            // does not prove that a region is stored.
            core::NotificationCenter::defaultCenter().post(kNotiLocationSelectOk);
            if (self && self->onChecked) self->onChecked(found, region);
        });
    });
}
