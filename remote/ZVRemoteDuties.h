#pragma once
// The three application-wide duties the remote screen carried because it was
// the one long-lived object: the box location report, the network alerts and
// the play-right prompts. Each is a small service made once for the process;
// start() wires it (again a no-op once it runs), so the client starts them at
// start-up and the remote screen, which keeps their operations under its own
// names and forwards them here, starts them on its creation when nothing has.
// Everything runs on the main thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ViewController.h"
#include "portal/ZVGpsLocationUtil.h"
#include "portal/ZVReachabilityUtil.h"

// Reports the paired box's card number with the phone's position to the
// portal, once per process: from the first location fix, the box is asked for
// its card number (or searched for) every minute until it gives one.
class ZVBoxLocationReport : public ZVGpsLocationDelegate, public std::enable_shared_from_this<ZVBoxLocationReport> {
public:
    static constexpr double kCaCardInterval = 60;
    // Setting: whether the box's card number is reported with the phone's location.
    static constexpr const char* kReportBoxLocationSetting = "remote.reportBoxLocation";

    static std::shared_ptr<ZVBoxLocationReport> shared();
    static void resetForTests();
    ~ZVBoxLocationReport() override;

    // Observes the box's card-number answers and starts the location service.
    void start();
    bool isStarted() const { return started_; }

    void gpsLocationInfoDidGet(const std::string& address, double latitude, double longitude) override;
    void sendCommandGetCaCardNumber();
    void sendCaNumberAndLocationInfoToProtal(const core::Notification& n);

    const std::optional<std::string>& strLocationInfo() const { return strLocationInfo_; }
    const std::optional<std::string>& strLongitude() const { return strLongitude_; }
    const std::optional<std::string>& strLatitude() const { return strLatitude_; }
    core::TimerPtr timerSendCaCardInfo() const { return timerSendCaCardInfo_; }

private:
    static bool reportsBoxLocation();

    bool started_ = false;
    bool locationReported_ = false;
    std::optional<std::string> strLocationInfo_, strLongitude_, strLatitude_;
    core::TimerPtr timerSendCaCardInfo_;
};

// Warns when the phone is not on Wi-Fi: once at start, then on every change
// of the network status (each change is also posted, for anyone to observe).
class ZVNetworkAlerts : public ZVReachabilityUtilDelegate,
                        public ui::AlertViewDelegate,
                        public std::enable_shared_from_this<ZVNetworkAlerts> {
public:
    static constexpr int kAlertNotReachable = 2100;
    static constexpr int kAlertWWAN = 2101;

    static std::shared_ptr<ZVNetworkAlerts> shared();
    static void resetForTests();

    // Watches the network status and reads the current one at once.
    void start();
    bool isStarted() const { return started_; }

    void checkCurrentNetworkStatus();
    void networkChanged(int newStatus, int oldStatus) override;
    void showNotReachableAlertView();
    void showWWANReachableAlertView();
    // The alerts have only their confirming button: nothing follows.
    void clickedButtonAtIndex(ui::AlertView&, int) override {}

private:
    bool started_ = false;
};

// Answers the player's play-right refusals with the login dialog, the
// purchase alert and the error notice, while no application-wide handler
// does (the client installs one; then these stay silent). The login dialog
// and the purchase screen come through ZVScreens.
class ZVPlayRightPrompts : public ui::AlertViewDelegate, public std::enable_shared_from_this<ZVPlayRightPrompts> {
public:
    static constexpr int kAlertPurchase = 1001;
    static constexpr double kLoginDelay = 1.5;
    static constexpr double kPurchaseAlertDelay = 1.0;
    static constexpr double kNoticeSeconds = 1.5;

    static std::shared_ptr<ZVPlayRightPrompts> shared();
    static void resetForTests();
    ~ZVPlayRightPrompts() override;

    // Observes the four play-right notifications.
    void start();
    bool isStarted() const { return started_; }

    void playerCheckRightShowLogin(const core::Notification& n);
    void playerCheckRightShowRelogin(const core::Notification& n);
    void playerCheckRightBuy(const core::Notification& n);
    void playerCheckRightError(const core::Notification& n);
    void showLogin();
    void showPurchaseAlerView();
    void showNotify(const std::string& text);
    // The controller a prompt is presented on: any normal-level window's.
    static std::shared_ptr<ui::ViewController> getCurrentRootViewController();
    void clickedButtonAtIndex(ui::AlertView& alert, int index) override;

    const core::UserInfo& dicPayingUserInfo() const { return dicPayingUserInfo_; }

private:
    static bool answersPlayRight();
    void observe(const std::string& name, void (ZVPlayRightPrompts::*handler)(const core::Notification&));

    bool started_ = false;
    core::UserInfo dicPayingUserInfo_;
};
