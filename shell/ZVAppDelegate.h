#pragma once
// The application delegate: the start-up sequence, the automatic login of the
// stored user, the main screens after the first login, booking and payment
// returns, and what happens each time the application becomes active.
//
// The services of later subsystems (accounts, cloud sync, bookings, adverts,
// the play-right prompt handler, the payment and share SDKs) are reached
// through ZVAppServices, which the executable fills in; a service not given
// is a named no-op, so the order of the start-up stays visible in the log.
// The screens it opens (the login dialog, the personal centre, the media
// library) come through ZVScreens, like every other screen's.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/core/Json.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ViewController.h"
#include "shell/ZVUITabBarController.h"
#include "shell/ZVUIWindow.h"

struct ZVAppServices {
    // Start-up step by step.
    std::function<void()> requestNotificationPermission;
    std::function<void(const std::string& appKey)> registerShareSdk;
    std::function<void()> cleanApplicationIconBadgeNumber;
    // Runs on a global queue.
    std::function<void()> fetchStartupAdvert;
    std::function<void()> createPlayRightPromptHandler;

    // The account service's online check: 0 online with the operator, else 1
    // with the message to show ("网络超时，请稍后重试" for a time-out).
    std::function<int(std::string* message)> getOnLineInfo;
    // The edition login: 0 and the token on success, else a code and the message.
    std::function<int(const std::string& user, const std::string& password, std::string* token, const std::string& apIp,
                      const std::string& apMac, std::string* message)>
        login;
    std::function<void()> syncCloudData;

    // The push service: registers a device token for a user (done(true) on
    // success), and looks up a pushed resource (done(type, noticeInfo); type
    // -1 when there is none).
    std::function<void(const std::string& user, const std::string& deviceToken, const std::string& caCard,
                       std::function<void(bool success)> done)>
        registerDeviceToken;
    std::function<void(const std::string& resourceId, std::function<void(int type, const core::Json& noticeInfo)> done)>
        getPushResource;

    // The payment SDK's reading of a returned URL: the result dictionary, or nothing.
    std::function<std::optional<core::Json>(const std::string& url)> processPaymentResult;
};

class ZVAppDelegate : public std::enable_shared_from_this<ZVAppDelegate> {
public:
    static std::shared_ptr<ZVAppDelegate> sharedSingleton();
    static void resetForTests();
    ~ZVAppDelegate();

    static constexpr double kLoadingFadeDelay = 3.0;
    static constexpr double kLoadingFadeDuration = 0.5;
    static constexpr double kPersonalCenterPreloadOffset = 60;
    static constexpr const char* kTimeoutMessage = "网络超时，请稍后重试";
    static constexpr const char* kOwnScheme = "omvela";

    void setServices(ZVAppServices services) { services_ = std::move(services); }
    const ZVAppServices& services() const { return services_; }

    struct LaunchOptions {
        // The user info of the local notification the application was launched from.
        std::optional<core::Json> localNotification;
    };
    bool didFinishLaunchingWithOptions(const LaunchOptions& options = {});

    // Called when the application becomes active (also right after launch).
    void applicationDidBecomeActive();

    // ---- login ----
    // After the region is settled: the online answer decides between the
    // automatic login and the login dialog.
    void autoLoginLastUser(int onlineResult, const std::string& onlineMessage);
    void loginSuccess(const std::string& user, const std::string& password, const std::string& token);
    void getIntoPexoraAfterLoginSuccess();

    // The operator-network probe: a GET of the URL whose redirects carry
    // "apip=" and "apmac="; both stay "" when none do. Synchronous.
    static std::pair<std::string, std::string> probeOperatorNetwork(const std::string& url, double timeoutSeconds);

    // ---- push ----
    static constexpr const char* kLocalDeviceTokenKey = "localDeviceToken";
    static constexpr const char* kFreeUser = "freeuser";
    // The platform's token bytes: kept as hex text, registered when they differ from the last registered.
    void didRegisterForRemoteNotificationsWithDeviceToken(std::string_view tokenBytes);
    void registerWithUser(const std::string& user, const std::string& deviceToken, const std::string& caCard);
    void didReceiveRemoteNotification(const core::Json& payload);
    void getPushResource(const std::string& resourceId);
    void getNotice(const core::Json& noticeInfo) { (void)noticeInfo; }
    const std::string& deviceToken() const { return deviceToken_; }
    const std::string& pendingResourceId() const { return pendingResourceId_; }

    // ---- notifications and URL returns ----
    void didReceiveLocalNotification(const core::Json& userInfo);
    bool openURL(const std::string& url, const std::string& sourceApplication = {});

    // Opens the personal centre from the left of the side-reveal container.
    void showPersonalCenter();

    // ---- state ----
    std::shared_ptr<ZVUIWindow> window() const { return window_; }
    std::shared_ptr<ui::View> viewAppLoading() const { return viewAppLoading_; }
    // While held (a start-up advert shows in it) the loading view stays; a
    // fade that comes due meanwhile runs when the hold ends.
    void setLoadingViewHeld(bool held);
    bool isLoadingViewHeld() const { return loadingViewHeld_; }
    std::shared_ptr<ui::RevealController> revealSideViewController() const { return reveal_; }
    std::shared_ptr<ZVUITabBarController> tabBarController() const { return tabBar_; }
    const std::string& bookChannelId() const { return bookChannelId_; }

    // Told each time start-up reaches a screen ("start-page", "login-dialog",
    // "tab-bar", "tab-bar-ready"), for the executable's pictures.
    std::function<void(const std::string& screen)> onScreenReached;

private:
    ZVAppDelegate() = default;
    void screenReached(const std::string& name);
    void onLocationSelected();
    void startAutoLogin(const std::string& user, const std::string& password);
    void showLoginDialog(bool withRegister);
    void buildLoadingView();
    void fadeOutLoadingView();
    void registerTokenIfChanged();
    void afterEachLogin();
    std::shared_ptr<ui::ViewController> tabRoot(int tab);

    ZVAppServices services_;
    std::shared_ptr<ZVUIWindow> window_;
    std::shared_ptr<ui::View> viewAppLoading_;
    std::shared_ptr<ui::RevealController> reveal_;
    std::shared_ptr<ZVUITabBarController> tabBar_;
    std::string bookChannelId_;
    std::string deviceToken_;
    std::string pendingResourceId_;
    std::shared_ptr<ui::AlertViewDelegate> pushAlertDelegate_;
    bool launched_ = false;
    bool mainScreensBuilt_ = false;
    bool loadingViewHeld_ = false;
    bool loadingFadeDue_ = false;
};
