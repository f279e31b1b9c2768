#include "playerui/ZVSingletonMessageHandlerUtil.h"

namespace {
std::shared_ptr<ZVSingletonMessageHandlerUtil>& instance() {
    static std::shared_ptr<ZVSingletonMessageHandlerUtil> p;
    return p;
}
}  // namespace

std::shared_ptr<ZVSingletonMessageHandlerUtil> ZVSingletonMessageHandlerUtil::sharedSingleton() {
    auto& p = instance();
    if (!p) p = std::shared_ptr<ZVSingletonMessageHandlerUtil>(new ZVSingletonMessageHandlerUtil());
    return p;
}
void ZVSingletonMessageHandlerUtil::resetForTests() { instance().reset(); }
ZVSingletonMessageHandlerUtil::~ZVSingletonMessageHandlerUtil() = default;
void ZVSingletonMessageHandlerUtil::setShowLoginDialog(std::function<void()>) {}
void ZVSingletonMessageHandlerUtil::addObserverForPurchase() {}
void ZVSingletonMessageHandlerUtil::playerCheckRightShowLogin(const core::Notification&) {}
void ZVSingletonMessageHandlerUtil::showLogin() {}
void ZVSingletonMessageHandlerUtil::playerCheckRightShowRelogin(const core::Notification&) {}
void ZVSingletonMessageHandlerUtil::playerCheckRightBuy(const core::Notification&) {}
void ZVSingletonMessageHandlerUtil::showPurchaseAlerView(const core::UserInfo&) {}
void ZVSingletonMessageHandlerUtil::playerCheckRightError(const core::Notification&) {}
void ZVSingletonMessageHandlerUtil::showNotify(const std::string&) {}
void ZVSingletonMessageHandlerUtil::playerCheckRightAnotherAreaLoginNotification(const core::Notification&) {}
void ZVSingletonMessageHandlerUtil::showPlayerCheckRightAnotherAreaLoginNotification() {}
void ZVSingletonMessageHandlerUtil::alertViewDidDismissWithButtonIndex(int, int, const core::UserInfo&) {}
std::shared_ptr<ui::ViewController> ZVSingletonMessageHandlerUtil::getCurrentRootViewController() { return nullptr; }
void ZVSingletonMessageHandlerUtil::playNowWithPurchaseSuccess(const core::Notification&) {}
void ZVSingletonMessageHandlerUtil::playNow() {}
void ZVSingletonMessageHandlerUtil::showAlert(int, const std::string&, const std::string&, core::UserInfo) {}
