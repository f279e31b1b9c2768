/*
 * Turns notifications about pushes, pulls and failed sends into short notices, and a tap on the TV
 * button into a pull request. init subscribes under the window's address, which the destructor
 * uses to drop all of its subscriptions at once.
 */
#include "shell/ZVUIWindow.h"

#include <any>

#include "foundation/ZVHudNotify.h"
#include "platform/core/Log.h"
#include "shell/ZVShellNotifications.h"

namespace {

// The result travels as text ("YES"); a flag from a newer sender counts too.
bool resultIsYes(const core::Notification& n) {
    auto it = n.userInfo.find("result");
    if (it == n.userInfo.end()) return false;
    // any_cast on a pointer gives null for another type instead of throwing, so the types can be
    // tried in turn. A literal "YES" is stored as const char*, not std::string, hence its own
    // case.
    if (auto s = std::any_cast<std::string>(&it->second)) return *s == "YES";
    if (auto c = std::any_cast<const char*>(&it->second)) return *c && std::string(*c) == "YES";
    if (auto b = std::any_cast<bool>(&it->second)) return *b;
    return false;
}

}  // namespace

ZVUIWindow::~ZVUIWindow() { core::NotificationCenter::defaultCenter().removeObserver(this); }

void ZVUIWindow::init() {
    ui::Window::init();
    // Weak, so the handlers do not keep the window alive; once it is gone they do nothing.
    std::weak_ptr<ui::View> weak = shared();
    auto self = [weak] { return std::static_pointer_cast<ZVUIWindow>(weak.lock()); };
    auto& center = core::NotificationCenter::defaultCenter();
    center.addObserver(this, kNotiPullScreenResp, [self](const core::Notification& n) {
        if (auto w = self()) w->showNotice(resultIsYes(n) ? "拉屏成功" : "暂不支持拉屏");
    });
    center.addObserver(this, kNotiUdpSendFail, [self](const core::Notification&) {
        if (auto w = self()) w->showNotice(kSendFailText);
    });
    addPushScreenNotificationObserver();

    // Leaves 10 points on the right and 66 below: in a 375 × 667 window the button sits at (321,
    // 557).
    tvButton_ = ui::create<ui::Button>(ui::Rect(bounds().size.width - 54, bounds().size.height - 110, 44, 44));
    tvButton_->setTitle("TV");
    tvButton_->setHidden(true);
    tvButton_->addTarget(
        this,
        [self](ui::Control&) {
            if (auto w = self()) w->onHitTvButton();
        },
        ui::TouchUpInside);
    addSubview(tvButton_);
}

void ZVUIWindow::addPushScreenNotificationObserver() {
    std::weak_ptr<ui::View> weak = shared();
    ++pushObservers_;
    // Owned by the window's address: removeObserver(this, name) drops all of them at once.
    core::NotificationCenter::defaultCenter().addObserver(
        this, kNotiPushScreenResp, [weak](const core::Notification& n) {
            if (auto w = std::static_pointer_cast<ZVUIWindow>(weak.lock())) w->onPushResponse(n);
        });
}

void ZVUIWindow::removePushScreenNotificationObserver() {
    // Limited to this name, so the notices for pulls and failed sends go on.
    core::NotificationCenter::defaultCenter().removeObserver(this, kNotiPushScreenResp);
    pushObservers_ = 0;
}

void ZVUIWindow::onPushResponse(const core::Notification& n) {
    if (resultIsYes(n)) {
        showNotice("切屏成功");
        // Without a player the sound is only logged.
        if (sound_) sound_(kPushSuccessSound);
        else core::log::infof("system sound %d", kPushSuccessSound);
    } else {
        showNotice("暂不支持切屏");
    }
}

void ZVUIWindow::onHitTvButton() { core::NotificationCenter::defaultCenter().post(kSendPullScreenWholeApp); }

void ZVUIWindow::showNotice(const std::string& text) {
    if (presenter_) presenter_(text, kNoticeSeconds);
    else ZVHudNotify::sharedSingleton()->showStrMesgInTimes(text, kNoticeSeconds);
}
