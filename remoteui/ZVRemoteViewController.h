#pragma once
// The remote-control screen: one screen for the whole process that shows one
// of six input modes for the set-top box and a slide-down switcher between
// them. It shows the box in use (boxlink/ZVBoxInUse) on its indicator. The
// three duties it used to carry for the whole application (the box location
// report, the network alerts and the play-right prompts) are services of
// remote/ZVRemoteDuties that the client starts at start-up; the screen keeps
// their operations under its own names, forwards them, and starts the
// services on its creation when nothing has yet.
#include <memory>
#include <optional>
#include <string>

#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Gesture.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"
#include "remote/ZVRemoteDuties.h"
#include "remote/ZVVoiceXunFeiUtil.h"
#include "remoteui/ZVRemoteIconModeWithTopSwitchView.h"
#include "remoteui/ZVRemoteTouchModeView.h"
#include "remoteui/ZVRemoteTouchPadModeView.h"
#include "remoteui/ZVRemoteTraditionModeView.h"
#include "remoteui/ZVRemoteVoiceModeView.h"

class ZVBackButton;

class ZVRemoteViewController : public ui::ViewController,
                               public ZVRemoteTraditionModeDelegate,
                               public ZVRemoteTouchModeDelegate,
                               public ZVRemoteIconModeWithTopSwitchDelegate,
                               public ZVVoiceXunFeiDelegate,
                               public ZVRemoteVoiceModeViewDelegate,
                               public ZVRemoteTouchPadModeDelegate,
                               public ui::GestureRecognizerDelegate,
                               public ui::AlertViewDelegate {
public:
    // Mode tags: the switcher's cells and the mode views share them.
    static constexpr int kModeKeyPad = 100;
    static constexpr int kModeStations = 101;
    static constexpr int kModeGestures = 102;
    static constexpr int kModeVoice = 103;
    static constexpr int kModeTouchPad = 104;
    static constexpr int kModeGamePad = 105;
    static constexpr int kModeEmpty = 106;

    static constexpr double kHeightHidden = 160;
    static constexpr double kPanelHeight = 184;
    static constexpr double kHandleHeight = 24;
    static constexpr double kModeSlide = 0.5;
    static constexpr double kPromptSeconds = 1.5;

    static constexpr int kAlertNotReachable = ZVNetworkAlerts::kAlertNotReachable;
    static constexpr int kAlertWWAN = ZVNetworkAlerts::kAlertWWAN;
    static constexpr int kAlertPurchase = ZVPlayRightPrompts::kAlertPurchase;
    static constexpr double kCaCardInterval = ZVBoxLocationReport::kCaCardInterval;
    static constexpr double kLoginDelay = ZVPlayRightPrompts::kLoginDelay;
    static constexpr double kPurchaseAlertDelay = ZVPlayRightPrompts::kPurchaseAlertDelay;

    // Setting: whether the box's card number is reported with the phone's location.
    static constexpr const char* kReportBoxLocationSetting = ZVBoxLocationReport::kReportBoxLocationSetting;

    static constexpr const char* kNoBoxPrompt = "请打开机顶盒";
    static constexpr const char* kPairedImage = "commen_remote_control.png";
    static constexpr const char* kUnpairedImage = "commen_remote_nocontrol.png";

    // Made on first use, on the main thread, and kept for the process.
    static std::shared_ptr<ZVRemoteViewController> sharedSingleton();
    // Whether the one instance exists (without making it).
    static bool exists();
    static void resetForTests();

    ZVRemoteViewController() = default;
    ~ZVRemoteViewController() override;
    void init() override;

    // ---- the box ----
    // The box in use (boxlink/ZVBoxInUse), kept under the screen's names.
    std::optional<std::string> deviecConnectIP() const;
    // The switch-screen coordinator's choice from its device list.
    void setDeviecConnectIP(std::optional<std::string> ip);
    std::shared_ptr<ui::Button> remoteButton() const { return remoteButton_; }
    void setRemoteButtonImage(const core::Notification& n);

    // ---- sending ----
    void sendPressKeyValue(int keyCode);
    void sendStringMessage(const std::string& text);
    void sendPushServiceCommend(const std::optional<std::string>& url);
    void sendPullScreenCommendWholeApp(const core::Notification& n);
    // Box discovery, at most once per receive window of the link.
    void startDiscovery();
    // The no-box prompt, at most once per receive window.
    void showNoBoxPrompt();

    // ---- the screen ----
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void backAction();
    void onHitRemoteSwitchModeButton(ui::Button& sender);
    // The first mode selector: one button each for stations, key pad,
    // gestures and voice. The switcher replaced it; its buttons are not made.
    void onHitModeButton(ui::Button& sender);
    std::shared_ptr<ui::Button> btIconMode, btTraditionMode, btTouchMode, btVoiceMode;
    void addButtonsInRemoteSwitch();
    void swipeUpRemoteSwitchAnimation();
    void swipeDownRemoteSwitchAnimationWithSpeed(double v);
    void resetSwitchArrowWithSwitchFrame(const ui::Rect& f);
    void handleRemoteSwitchPan(ui::PanGestureRecognizer& g);
    void handleRemoteSwitchTouchTap();
    void handleRemoteSwitchTap();
    bool shouldReceiveTouch(ui::GestureRecognizer& g, const ui::Touch& touch) override;
    void refreshRemoteTheme();
    void setRemoteControllerImageAndColor();
    void keyboardDidShow() { keyboardIsVisible_ = true; }
    void keyboardDidHide() { keyboardIsVisible_ = false; }
    bool keyboardIsVisible() const { return keyboardIsVisible_; }

    int tagModeButtonSelected() const { return tagModeButtonSelected_; }
    bool isRemoteSwitching() const { return isRemoteSwitching_; }
    std::shared_ptr<ZVRemoteTraditionModeView> viewTraditionMode() const { return viewTraditionMode_; }
    // The view of a mode once made (nullptr before).
    std::shared_ptr<ui::View> modeView(int tag) const;
    std::shared_ptr<ui::View> viewRemoteSwitchBg() const { return viewRemoteSwitchBg_; }
    std::shared_ptr<ui::View> viewRemoteSwitchTouch() const { return viewRemoteSwitchTouch_; }
    std::shared_ptr<ui::ImageView> imgvRemoteSwitchArrow() const { return imgvRemoteSwitchArrow_; }
    std::shared_ptr<ui::View> viewRemoteTapHide() const { return viewRemoteTapHide_; }
    std::shared_ptr<ui::PanGestureRecognizer> switchPan() const { return switchPan_; }
    std::shared_ptr<ui::Label> labTitle() const { return labTitle_; }
    std::shared_ptr<ZVBackButton> backButton() const { return backButton_; }
    // The mode's title as the navigation bar shows it.
    std::string shownTitle() const;

    // ---- key pad reports ----
    void onHitMuteInTraditionMode(ui::Button&) override;
    void onHitVolumeDecreaseInTraditionMode(ui::Button&) override;
    void onHitVolumeIncreaseInTraditionMode(ui::Button&) override;
    void onHitHomeInTraditionMode(ui::Button&) override;
    void onHitMenuInTraditionMode(ui::Button&) override;
    void onHitReturnInTraditionMode(ui::Button&) override;
    void onHitExitInTraditionMode(ui::Button&) override;
    void onHitChannelAddInTraditionMode(ui::Button&) override;
    void onHitChannelSubInTraditionMode(ui::Button&) override;
    void onHitConfirmInTraditionMode(ui::Button&) override;
    void onHitUpInTraditionMode(ui::Button&) override;
    void onHitDownInTraditionMode(ui::Button&) override;
    void onHitLeftInTraditionMode(ui::Button&) override;
    void onHitRightInTraditionMode(ui::Button&) override;
    void onHitNum1InTraditionMode(ui::Button&) override;
    void onHitNum2InTraditionMode(ui::Button&) override;
    void onHitNum3InTraditionMode(ui::Button&) override;
    void onHitNum4InTraditionMode(ui::Button&) override;
    void onHitNum5InTraditionMode(ui::Button&) override;
    void onHitNum6InTraditionMode(ui::Button&) override;
    void onHitNum7InTraditionMode(ui::Button&) override;
    void onHitNum8InTraditionMode(ui::Button&) override;
    void onHitNum9InTraditionMode(ui::Button&) override;
    void onHitNum0InTraditionMode(ui::Button&) override;
    void onHitNumJInTraditionMode(ui::Button&) override;
    void onHitNumXInTraditionMode(ui::Button&) override;
    void onHitTvInTraditionMode(ui::Button&) override;
    void onHitInformationInTraditionMode(ui::Button&) override;
    void onHitEmailInTraditionMode(ui::Button&) override;
    void onHitFavouriteInTraditionMode(ui::Button&) override;
    void onHitRedInTraditionMode(ui::Button&) override;
    void onHitGreenInTraditionMode(ui::Button&) override;
    void onHitYellowInTraditionMode(ui::Button&) override;
    void onHitBlueInTraditionMode(ui::Button&) override;
    void onHitSendInTraditionMode(ui::Button&, const std::string& message) override;
    void onHitServiceAtomViewInTraditionMode(const std::string& url) override;

    // ---- gestures and touch pad ----
    void swipeUpInTouchMode() override;
    void swipeDownInTouchMode() override;
    void swipeLeftInTouchMode() override;
    void swipeRightInTouchMode() override;
    void oneHitInTouchMode(ui::Point p) override;
    void doubleHitInTouchMode(ui::Point) override {}
    void onHitBackButtonInTouchMode() override;
    void onHitHomeButtonInTouchMode() override;
    void onHitSensorSwitcherInTouchPadMode(bool on) override;
    void onHitBackButtonInTouchPadMode(ui::Button&) override;
    void onHitMenuButtonInTouchPadMode(ui::Button&) override;
    void onHitHomeButtonInTouchPadMode(ui::Button&) override;
    void onTouchInTouchPadMode(const ui::TouchSet& touches, const ui::Event& event,
                               const ui::View& detectView) override;
    std::shared_ptr<ZVRemoteTouchModeView> viewTouchMode() const;
    std::shared_ptr<ZVRemoteTouchPadModeView> viewTouchPadMode() const;
    // The host the gravity sensor sends to, when it runs.
    const std::optional<std::string>& sensorHost() const { return sensorHost_; }

    // ---- stations ----
    static constexpr const char* kLiveAppConfigKey = "2";
    static constexpr const char* kNoSwitchNotice = "暂不支持切屏";
    void getChannelListForIconMode();
    void onHitLiveCategoryButton(const ZVLiveCategoryPtr& category) override;
    void onHitLiveIconInIconMode(const ZVLiveInfoWithCurrentEpgPtr& channel) override;
    std::shared_ptr<ZVRemoteIconModeWithTopSwitchView> viewIconMode() const;
    const std::vector<ZVLiveCategoryPtr>& arrCategoryList() const { return arrCategoryList_; }
    const std::vector<ZVLiveInfoWithCurrentEpgPtr>& arrLiveInfoAndEpgListAll() const {
        return arrLiveInfoAndEpgListAll_;
    }
    const ZVLiveCategoryPtr& categorySelected() const { return categorySelected_; }

    // ---- voice ----
    static constexpr double kVoiceNoticeOffset = -80;
    void onHitVoiceButton();
    void onHitVoiceButtonInVoiceModeView(ui::Button&) override { onHitVoiceButton(); }
    void remoteVoicePullScreen() override;
    void remoteVoicePushScreen(const ZVLiveInfoWithCurrentEpgPtr& channel, const std::string& voiceResult) override;
    void voiceGetResultFail(const std::string& text) override;
    void voiceResultNotMatchCommed(const core::Json& results) override;
    void remoteVoicePushBusiness(const ZVBusinessInfoPtr& service) override;
    std::shared_ptr<ZVRemoteVoiceModeView> viewVoiceMode() const;

    // ---- application-wide duties (forwarded to remote/ZVRemoteDuties) ----
    void gpsLocationInfoDidGet(const std::string& address, double latitude, double longitude);
    void sendCommandGetCaCardNumber();
    void sendCaNumberAndLocationInfoToProtal(const core::Notification& n);
    void checkCurrentNetworkStatus();
    void networkChanged(int newStatus, int oldStatus);
    void showNotReachableAlertView();
    void showWWANReachableAlertView();
    void playerCheckRightShowLogin(const core::Notification& n);
    void playerCheckRightShowRelogin(const core::Notification& n);
    void playerCheckRightBuy(const core::Notification& n);
    void playerCheckRightError(const core::Notification& n);
    void showLogin();
    void showPurchaseAlerView();
    void showNotify(const std::string& text);
    static std::shared_ptr<ui::ViewController> getCurrentRootViewController();
    void clickedButtonAtIndex(ui::AlertView& alert, int index) override;

    std::optional<std::string> strLocationInfo() const { return ZVBoxLocationReport::shared()->strLocationInfo(); }
    std::optional<std::string> strLongitude() const { return ZVBoxLocationReport::shared()->strLongitude(); }
    std::optional<std::string> strLatitude() const { return ZVBoxLocationReport::shared()->strLatitude(); }
    core::TimerPtr timerSendCaCardInfo() const { return ZVBoxLocationReport::shared()->timerSendCaCardInfo(); }
    core::UserInfo dicPayingUserInfo() const { return ZVPlayRightPrompts::shared()->dicPayingUserInfo(); }

private:
    std::shared_ptr<ZVRemoteViewController> self();
    static bool hasBox();
    void boxChanged(const core::Notification& n);
    void updateIndicator();
    void fetchCategoriesIfEmpty();
    void fetchChannelsIfEmpty();
    void channelsArrived();
    // The station push; `sent` runs once the command has gone to the box.
    void pushChannel(const ZVLiveInfoWithCurrentEpgPtr& channel, std::function<void()> sent);
    // A notice where the user looks: inside the voice page in voice mode.
    void showModeNotice(const std::string& text, double seconds);
    // Runs the gravity sensor exactly while the touch pad is shown on screen
    // with its switch on and a box paired.
    void syncSensor();
    void stopSensor();
    void setTitleText(const std::string& title);
    std::shared_ptr<ui::View> makeModeView(int tag, const ui::Rect& frame);
    void observe(const std::string& name, void (ZVRemoteViewController::*handler)(const core::Notification&));

    std::shared_ptr<ui::Button> remoteButton_;
    std::shared_ptr<ui::Label> labTitle_;
    std::shared_ptr<ZVBackButton> backButton_;
    std::shared_ptr<ZVRemoteTraditionModeView> viewTraditionMode_;
    std::shared_ptr<ui::View> viewRemoteSwitchBg_, viewRemoteSwitchTouch_, viewRemoteTapHide_;
    std::shared_ptr<ui::ImageView> imgvRemoteSwitchArrow_;
    std::shared_ptr<ui::TapGestureRecognizer> tapGRRemoteSwitchHide_, tapHandle_;
    std::shared_ptr<ui::PanGestureRecognizer> switchPan_;
    ui::Rect modeFrame_;
    int tagModeButtonSelected_ = kModeKeyPad;
    bool isRemoteSwitching_ = false;
    bool keyboardIsVisible_ = false;
    double lastPrompt_ = -1e18;
    std::optional<std::string> sensorHost_;
    std::vector<ZVLiveCategoryPtr> arrCategoryList_;
    std::vector<ZVLiveInfoWithCurrentEpgPtr> arrLiveInfoAndEpgListAll_;
    ZVLiveCategoryPtr categorySelected_;
    bool categoriesLoading_ = false, channelsLoading_ = false;
    // The touch pad was left (the empty cell leaves it too, though it stays
    // in view): its sensor waits for the next change back to it.
    bool touchPadLeft_ = false;
};
