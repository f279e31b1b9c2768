#pragma once
// The application-wide answer to play-right refusals: from launch to the end
// of the process it turns the engine's refusal notifications into the login
// dialog, the purchase offer or an error toast, wherever the refusal happens.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/NotificationCenter.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ViewController.h"

class ZVVideoPlayer;

class ZVSingletonMessageHandlerUtil : public std::enable_shared_from_this<ZVSingletonMessageHandlerUtil> {
public:
    static constexpr int kPurchaseAlertTag = 1001;
    static constexpr int kOtherAreaAlertTag = 1002;
    static constexpr double kLoginDelay = 1.0;
    static constexpr double kAlertDelay = 1.5;
    static constexpr double kToastSeconds = 1.5;
    static constexpr double kReplayDelay = 1.0;
    static constexpr const char* kErrorText = "认证发生错误，请稍后重试";
    static constexpr const char* kPurchaseText = "此节目需要购买后观看";
    static constexpr const char* kPurchaseButton = "购买";
    static constexpr const char* kOtherAreaText = "您的账号已在别处登录，请您重新登录";

    // The one handler; the first call creates it and starts observing.
    static std::shared_ptr<ZVSingletonMessageHandlerUtil> sharedSingleton();
    // Stops observing and forgets the handler (tests). The login dialog and
    // the purchase screen are reached through ZVScreens.
    static void resetForTests();
    ~ZVSingletonMessageHandlerUtil();

    void addObserverForPurchase();
    void playerCheckRightShowLogin(const core::Notification& n);
    void showLogin();
    void playerCheckRightShowRelogin(const core::Notification& n);
    void playerCheckRightBuy(const core::Notification& n);
    // Each purchase alert carries the user info it was scheduled with.
    void showPurchaseAlerView(const core::UserInfo& payingUserInfo);
    void playerCheckRightError(const core::Notification& n);
    void showNotify(const std::string& text);
    void playerCheckRightAnotherAreaLoginNotification(const core::Notification& n);
    void showPlayerCheckRightAnotherAreaLoginNotification();
    void alertViewDidDismissWithButtonIndex(int tag, int index, const core::UserInfo& payingUserInfo);

    // The controller to present on: the first view controller among the
    // normal-level application window's subviews that is not the side-reveal
    // container, else the first subview's controller, else the root.
    static std::shared_ptr<ui::ViewController> getCurrentRootViewController();

    // Replay after purchase (nothing triggers it at present): playNow 1.0 s
    // later on the main run loop.
    void playNowWithPurchaseSuccess(const core::Notification& n);
    void playNow();

    const core::UserInfo& dicPayingUserInfo() const { return dicPayingUserInfo_; }
    std::shared_ptr<ZVVideoPlayer> player;
    std::shared_ptr<ui::ViewController> rootViewController;

private:
    ZVSingletonMessageHandlerUtil() = default;
    class AlertAnswer;
    void showAlert(int tag, const std::string& message, const std::string& otherButton, core::UserInfo info);

    core::UserInfo dicPayingUserInfo_;
    bool observing_ = false;
    // Each alert's own answer, kept while the alert is up.
    std::vector<std::shared_ptr<AlertAnswer>> answers_;
};
