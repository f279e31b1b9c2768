/*
 * Drives the client from launch to the main screens, then handles push messages, booking
 * notifications and URL returns. Launch puts up a window with a loading view over a start page and
 * registers observers; the region notification leads to an online check on a worker queue, and its
 * answer to an automatic login or the login dialog. The login-success notification builds the main
 * screens once and runs the work due after each login. Blocking service calls run on the global
 * queue and come back to the main queue before they touch the delegate, which callbacks hold
 * weakly.
 */
#include "shell/ZVAppDelegate.h"

#include <mutex>
#include <vector>

#include "foundation/ZVCommonUtil.h"
#include "foundation/ZVHudNotify.h"
#include "platform/core/Dispatch.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Log.h"
#include "platform/core/Settings.h"
#include "platform/core/Text.h"
#include "platform/net/HttpClient.h"
#include "platform/sdk/PaymentSdk.h"
#include "platform/sdk/ShareSdk.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "screens/ZVScreens.h"
#include "shell/UIColor+ZVThemeManager.h"
#include "shell/UIImage+ZVThemeManager.h"
#include "shell/ZVAppUpdateChecker.h"
#include "shell/ZVNewerGuideViewController.h"
#include "shell/ZVOperatorNetworkProbe.h"
#include "shell/ZVPreferenceUtil.h"
#include "shell/ZVShellNotifications.h"
#include "shell/ZVSystemUtil.h"
#include "shell/ZVUINavigationController.h"
#include "shell/ZVUIViewController.h"

namespace {

// Guards the creation and removal of the shared instance, not the delegate's own members.
std::mutex gMutex;
std::shared_ptr<ZVAppDelegate>& instance() {
    static std::shared_ptr<ZVAppDelegate> d;
    return d;
}

struct TabFacts {
    const char* title;
    const char* icon;  // theme image; the selected one adds "_2"
};
// Home, live, VOD, business hall, search: screens select tabs by these indexes.
constexpr TabFacts kTabs[] = {
    {"首页", "tabbar_icon_home"},       {"直播", "tabbar_icon_live"},   {"点播", "tabbar_icon_vod"},
    {"营业厅", "tabbar_icon_business"}, {"搜索", "tabbar_icon_search"},
};

void step(const char* text) { core::log::stepf("start-up: %s", text); }

}  // namespace

std::shared_ptr<ZVAppDelegate> ZVAppDelegate::sharedSingleton() {
    std::lock_guard<std::mutex> lock(gMutex);
    auto& d = instance();
    // The constructor is private, so make_shared cannot reach it. The instance has to live in a
    // shared_ptr because the methods take weak_from_this() for their callbacks.
    if (!d) d = std::shared_ptr<ZVAppDelegate>(new ZVAppDelegate());
    return d;
}

void ZVAppDelegate::resetForTests() {
    // The instance is moved out under the lock but released after it, so the destructor and the
    // observer removal run without gMutex held. Observers are removed here too, since another
    // holder may keep the old delegate alive after the reset.
    std::shared_ptr<ZVAppDelegate> old;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        old = std::move(instance());
    }
    if (old) core::NotificationCenter::defaultCenter().removeObserver(old.get());
}

ZVAppDelegate::~ZVAppDelegate() { core::NotificationCenter::defaultCenter().removeObserver(this); }

void ZVAppDelegate::screenReached(const std::string& name) {
    core::log::stepf("start-up: screen %s", name.c_str());
    if (onScreenReached) onScreenReached(name);
}

bool ZVAppDelegate::didFinishLaunchingWithOptions(const LaunchOptions& options) {
    // The first call runs the sequence; a repeat reports success without making a second window or
    // a second set of observers.
    if (launched_) return true;
    launched_ = true;
    auto& center = core::NotificationCenter::defaultCenter();
    // The observers and the guide's callback hold the delegate weakly, so they neither keep it
    // alive nor run against a destroyed one.
    std::weak_ptr<ZVAppDelegate> weak = weak_from_this();

    step("1 notification permission");
    if (services_.requestNotificationPermission) services_.requestNotificationPermission();

    // Without the share SDK service the key is read but registered nowhere.
    std::string shareKey = core::settings::text("share.appKey", "");
    if (services_.registerShareSdk) services_.registerShareSdk(shareKey);
    else step("1 share SDK: none installed, key not registered");

    step("1 clear the login state");
    ZVPreferenceUtil::clearLoginState();

    step("1 clear the badge");
    if (services_.cleanApplicationIconBadgeNumber) services_.cleanApplicationIconBadgeNumber();

    step("1 window");
    window_ = ui::create<ZVUIWindow>(ui::Application::shared().screenBounds());
    window_->makeKeyAndVisible();

    // These two notifications carry start-up past the start page: region settled starts the online
    // check, login success builds the main screens. The observers go in before the start page is
    // created, so that nothing posted from then on is missed.
    center.addObserver(this, kNotiLocationSelectOk, [weak](const core::Notification&) {
        if (auto self = weak.lock()) self->onLocationSelected();
    });
    center.addObserver(this, kNotiLocationLoginSuccess, [weak](const core::Notification&) {
        if (auto self = weak.lock()) {
            // The screens come first, so a pushed resource kept from before the login is looked up
            // once they exist. On a later login the first call returns at once and the second
            // still does its work.
            self->getIntoPexoraAfterLoginSuccess();
            self->afterEachLogin();
        }
    });
    center.addObserver(this, ui::kApplicationDidBecomeActiveNotification, [weak](const core::Notification&) {
        if (auto self = weak.lock()) self->applicationDidBecomeActive();
    });

    step("1 loading view");
    buildLoadingView();

    if (services_.fetchStartupAdvert) {
        core::dispatch::global().async(services_.fetchStartupAdvert);
    } else {
        // Without the home subsystem's advert service there is nothing to fetch.
        step("1 start-up advert: no advert service yet");
    }

    step("1 start page");
    auto guide = ui::create<ZVNewerGuideViewController>();
    guide->onChecked = [weak](bool, bool) {
        if (auto self = weak.lock()) self->screenReached("start-page");
    };
    window_->setRootViewController(guide);
    // The loading view was added to the window before the root controller was set, so it is raised
    // again to stay over the start page.
    if (viewAppLoading_) window_->bringSubviewToFront(viewAppLoading_);

    if (services_.createPlayRightPromptHandler) services_.createPlayRightPromptHandler();
    else step("1 play-right prompt handler: none installed");

    // A launch from a booking notification only remembers the channel here. There is no tab bar
    // yet; the id makes the live tab the first one selected when the main screens are built.
    if (options.localNotification) {
        const core::Json* id = core::json::find(*options.localNotification, "bookChannelId");
        if (id && core::json::isPresentText(*id)) bookChannelId_ = id->get<std::string>();
    }
    return true;
}

// Needs window_, whose bounds fix the layout once. In a 375 by 800 window the logo sits at x (375
// - 101) / 2 = 137 and y 400 - 80 = 320, and the label at y 720 with width 335.
void ZVAppDelegate::buildLoadingView() {
    ui::Rect bounds = window_->bounds();
    viewAppLoading_ = ui::create<ui::View>(bounds);
    viewAppLoading_->setBackgroundColor(UIColor_ZVThemeManager::colorwithZVDefine("bgcolor_1"));
    auto logo =
        ui::create<ui::ImageView>(ui::Rect((bounds.size.width - 101) / 2, bounds.size.height / 2 - 80, 101, 32));
    logo->setImage(UIImage_ZVThemeManager::ZVimageNamed("commen_logo.png"));
    viewAppLoading_->addSubview(logo);
    auto label = ui::create<ui::Label>(ui::Rect(20, bounds.size.height - 80, bounds.size.width - 40, 24));
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setTextColor(UIColor_ZVThemeManager::colorwithZVDefine("textcolor_1"));
    label->setText("正在加载...");
    viewAppLoading_->addSubview(label);
    window_->addSubview(viewAppLoading_);
}

void ZVAppDelegate::applicationDidBecomeActive() {
    if (services_.cleanApplicationIconBadgeNumber) services_.cleanApplicationIconBadgeNumber();
    ZVSystemUtil::sharedSingleton().refreshConfigInBackground();
    ZVAppUpdateChecker::checkIfDue();
}

// ---- login ---------------------------------------------------------------------------

void ZVAppDelegate::onLocationSelected() {
    step("3 online check");
    std::weak_ptr<ZVAppDelegate> weak = weak_from_this();
    // The service is copied out so that the worker can call it without touching the delegate,
    // which may be gone by then.
    auto online = services_.getOnLineInfo;
    core::dispatch::global().async([weak, online] {
        std::string message;
        // With no account service the result is 1 with an empty message. That is not the time-out
        // text, so a stored user can still be logged in automatically.
        int result = online ? online(&message) : 1;
        core::dispatch::main().async([weak, result, message] {
            if (auto self = weak.lock()) self->autoLoginLastUser(result, message);
        });
    });
}

void ZVAppDelegate::autoLoginLastUser(int onlineResult, const std::string& onlineMessage) {
    // Only the exact time-out message blocks the automatic login. Another non-zero answer goes on
    // to the checks of the stored user.
    bool timedOut = onlineResult != 0 && onlineMessage == kTimeoutMessage;
    std::string user = ZVPreferenceUtil::getGlobalKey(zvpref::kUsernameAutoLogin).value_or("");
    std::string password = ZVPreferenceUtil::getGlobalKey(zvpref::kPasswordAutoLogin).value_or("");
    bool stored = !user.empty() && !password.empty();
    // A time-out, or a missing name or password, leads to the dialog without registration. A
    // complete stored login with the automatic login switched off leads to the dialog with
    // registration.
    if (timedOut || !stored) {
        showLoginDialog(false);
        return;
    }
    if (!ZVPreferenceUtil::getGlobalBoolKey(zvpref::kIsNeedAutoLogin)) {
        showLoginDialog(true);
        return;
    }
    startAutoLogin(user, password);
}

std::pair<std::string, std::string> ZVAppDelegate::probeOperatorNetwork(const std::string& url, double timeoutSeconds) {
    auto values = ZVOperatorNetworkProbe::probeSynchronously(url, timeoutSeconds);
    return {values.apIp, values.apMac};
}

// Probes the operator network and logs in on a worker queue, as both calls block, then handles the
// result on the main queue. The login has to follow the probe because it sends the addresses found
// there.
void ZVAppDelegate::startAutoLogin(const std::string& user, const std::string& password) {
    step("3 automatic login of the stored user");
    std::weak_ptr<ZVAppDelegate> weak = weak_from_this();
    auto login = services_.login;
    core::dispatch::global().async([weak, login, user, password] {
        core::Json config = ZVSystemUtil::sharedSingleton().getConfigUseCache("204", nullptr);
        const core::Json* probe = core::json::find(config, "204");
        // A missing or non-text "204" entry leaves the URL empty, and the probe is still called
        // with it.
        std::string probeUrl = probe && probe->is_string() ? probe->get<std::string>() : "";
        auto [apIp, apMac] = probeOperatorNetwork(
            probeUrl, static_cast<double>(core::settings::integer("startup.probeTimeoutSeconds", 5)));
        // An empty answer does not overwrite an address stored by an earlier probe, but the login
        // below still gets the empty value.
        if (!apIp.empty()) ZVPreferenceUtil::setGlobalKey(zvpref::kApIp, apIp);
        if (!apMac.empty()) ZVPreferenceUtil::setGlobalKey(zvpref::kApMac, apMac);
        std::string token, message;
        // Without a login service the result is -1, which takes the failure path: the stored token
        // is cleared, the default failure text is shown and the login dialog opens.
        int result = login ? login(user, password, &token, apIp, apMac, &message) : -1;
        core::dispatch::main().async([weak, result, user, password, token, message] {
            auto self = weak.lock();
            if (!self) return;
            if (result == 0) {
                core::log::stepf("start-up: automatic login of %s succeeded", user.c_str());
                // The user and token are stored before the notification is posted, because its
                // observer registers the device token under the current user.
                self->loginSuccess(user, password, token);
                // The main screens are built by the same path as a dialog login.
                core::NotificationCenter::defaultCenter().post(kNotiLocationLoginSuccess);
                return;
            }
            core::log::warningf("start-up: automatic login failed (%d)", result);
            // Passing nullopt removes the token, so a failed login does not leave an earlier one
            // in force. didReceiveLocalNotification checks this key before it switches tabs.
            ZVPreferenceUtil::setKey(zvpref::kUserToken, std::nullopt);
            std::string text = message.empty() ? "自动登录失败" : message;
            auto alert = ui::create<ui::AlertView>("提示", text, nullptr, "确定");
            alert->show();
            self->showLoginDialog(true);
        });
    });
}

void ZVAppDelegate::showLoginDialog(bool withRegister) {
    step(withRegister ? "3 login dialog" : "3 login dialog without registration");
    ZVScreens::open().login(withRegister);
    screenReached("login-dialog");
}

// Stores what the next automatic login reads back, then starts the cloud sync. It builds no
// screens: startAutoLogin posts the login-success notification itself after this call.
void ZVAppDelegate::loginSuccess(const std::string& user, const std::string& password, const std::string& token) {
    ZVPreferenceUtil::setGlobalKey(zvpref::kUserCurrent, user);
    ZVPreferenceUtil::setGlobalKey(zvpref::kUsernameInTextFieldShow, user);
    ZVPreferenceUtil::setGlobalKey(zvpref::kUsernameAutoLogin, user);
    ZVPreferenceUtil::setGlobalKey(zvpref::kPasswordAutoLogin, password);
    // Per-user: after user_current, so it lands in this user's dictionary.
    ZVPreferenceUtil::setKey(zvpref::kUserToken, token);
    if (services_.syncCloudData) services_.syncCloudData();
    else step("5 cloud sync: no cloud service");
}

// Gives the root page for a tab index from 0 to 4, which also indexes kTabs. A title or image that
// the page set itself is kept and only blanks are filled: tab 1 gets "tabbar_icon_live" and, when
// selected, "tabbar_icon_live_2".
std::shared_ptr<ui::ViewController> ZVAppDelegate::tabRoot(int tab) {
    std::shared_ptr<ui::ViewController> root = ZVScreens::open().tabRoot(tab);
    // Only a test leaves the tab roots unwired (the start-up check refuses a
    // client without them); the bar still needs five pages to stand.
    if (!root) root = ui::create<ZVUIViewController>();
    ui::TabBarItem& item = root->tabBarItem();
    if (item.title.empty()) item.title = kTabs[tab].title;
    if (!item.image) item.image = UIImage_ZVThemeManager::ZVimageNamed(kTabs[tab].icon);
    if (!item.selectedImage)
        item.selectedImage = UIImage_ZVThemeManager::ZVimageNamed(std::string(kTabs[tab].icon) + "_2");
    return root;
}

void ZVAppDelegate::getIntoPexoraAfterLoginSuccess() {
    // Runs once per delegate, since the notification comes with each login and a rebuild would
    // throw away the user's open pages. Without a window it returns before the flag is set, so a
    // later call can still build.
    if (mainScreensBuilt_ || !window_) return;
    mainScreensBuilt_ = true;
    step("4 main screens");

    std::vector<std::shared_ptr<ui::ViewController>> tabs;
    for (int i = 0; i < 5; ++i) {
        auto root = tabRoot(i);
        auto nav = ui::create<ZVUINavigationController>(root);
        // The tab bar controller is given the navigation controllers, not the roots, so each
        // root's title and images are copied to its wrapper.
        nav->tabBarItem() = root->tabBarItem();
        tabs.push_back(nav);
    }
    tabBar_ = ui::create<ZVUITabBarController>();
    // The bar in the skin's colours, set before the items are built from them.
    auto bar = tabBar_->tabBar();
    bar->backgroundImage = UIImage_ZVThemeManager::ZVimageNamed("tabbar_bg");
    // The bar's own colour is cleared only when the skin has a background image; without one the
    // bar keeps its colour.
    if (bar->backgroundImage) bar->setBackgroundColor(ui::Color::clear());
    bar->unselectedTintColor = UIColor_ZVThemeManager::colorwithZVDefine("color_tab_txt");
    bar->selectedTintColor = UIColor_ZVThemeManager::colorwithZVDefine("color_tab_txt_selected");
    tabBar_->setViewControllers(tabs);
    // Set after the controllers are in place, so the index has a tab to refer to. A remembered
    // booking channel opens the live tab, otherwise home.
    tabBar_->setSelectedIndex(bookChannelId_.empty() ? ZVUITabBarController::kTabHome : ZVUITabBarController::kTabLive);

    std::shared_ptr<ui::ViewController> left = ZVScreens::open().personalCenter();
    if (!left) left = ui::create<ZVUIViewController>();
    reveal_ = ui::create<ui::RevealController>(tabBar_, left);
    reveal_->leftPreloadOffset = kPersonalCenterPreloadOffset;
    window_->setRootViewController(reveal_);
    // Replacing the root controller could cover the loading view, so it is raised again and hides
    // the new screens until the fade.
    if (viewAppLoading_ && viewAppLoading_->superview()) window_->bringSubviewToFront(viewAppLoading_);

    // Made with the main screens, so it follows new downloads before it is first shown.
    ZVScreens::open().mediaLibrary();

    core::dispatch::global().async([] { ZVSystemUtil::sharedSingleton().getSupportedResolution(nullptr); });

    screenReached("tab-bar");
    std::weak_ptr<ZVAppDelegate> weak = weak_from_this();
    // The fade is asked for 3 seconds after the screens are built and takes another 0.5. If the
    // loading view is held at that moment, the request is only noted.
    core::dispatch::after(kLoadingFadeDelay, core::dispatch::main(), [weak] {
        if (auto self = weak.lock()) self->fadeOutLoadingView();
    });
}

// Ending the hold starts the fade only if it came due meanwhile. Held at 2 seconds and released at
// 5, the fade due at 3 starts at 5; released at 2.5, nothing happens here and the timer still
// fires at 3.
void ZVAppDelegate::setLoadingViewHeld(bool held) {
    loadingViewHeld_ = held;
    if (!held && loadingFadeDue_) {
        // Cleared before the call, so that a second release does not start the fade again.
        loadingFadeDue_ = false;
        fadeOutLoadingView();
    }
}

void ZVAppDelegate::fadeOutLoadingView() {
    if (loadingViewHeld_) {
        loadingFadeDue_ = true;
        return;
    }
    auto loading = viewAppLoading_;
    // With no loading view on screen there is nothing to fade, but "tab-bar-ready" is still
    // reported, so a listener waiting for it is not left hanging.
    if (!loading || !loading->superview()) {
        screenReached("tab-bar-ready");
        return;
    }
    std::weak_ptr<ZVAppDelegate> weak = weak_from_this();
    // Both blocks hold the view itself, which keeps it alive until it is removed, even if the
    // delegate goes away during the animation.
    ui::View::animate(
        kLoadingFadeDuration, 0, ui::AnimationNone, [loading] { loading->setAlpha(0); },
        [weak, loading](bool) {
            loading->removeFromSuperview();
            if (auto self = weak.lock()) self->screenReached("tab-bar-ready");
        });
}

// ---- push ---------------------------------------------------------------------------

namespace {

// Looks up the pushed resource when the user picks a button other than cancel. The delegate owns
// this object, so the link back is weak; a strong one would keep both alive for good.
class PushAlertDelegate : public ui::AlertViewDelegate {
public:
    PushAlertDelegate(std::weak_ptr<ZVAppDelegate> app, std::string id) : app_(std::move(app)), id_(std::move(id)) {}
    void clickedButtonAtIndex(ui::AlertView& alert, int index) override {
        if (index == alert.cancelButtonIndex()) return;
        if (auto app = app_.lock()) app->getPushResource(id_);
    }

private:
    std::weak_ptr<ZVAppDelegate> app_;
    std::string id_;
};

// Reads the message from "aps.alert", which may be plain text or an object whose "body" holds the
// text. A payload without it gives an empty string.
std::string alertText(const core::Json& payload) {
    const core::Json* aps = core::json::find(payload, "aps");
    const core::Json* alert = aps ? core::json::find(*aps, "alert") : nullptr;
    if (!alert) return {};
    if (alert->is_object()) return core::json::stringValue(*alert, "body");
    return core::json::stringValue(*alert);
}

}  // namespace

void ZVAppDelegate::didRegisterForRemoteNotificationsWithDeviceToken(std::string_view tokenBytes) {
    deviceToken_ = core::text::hex(tokenBytes);
    registerTokenIfChanged();
}

// Compares the token with the one last registered successfully and does nothing when they match.
// It runs when the platform delivers a token and after each login, so a failed registration gets
// another try.
void ZVAppDelegate::registerTokenIfChanged() {
    if (deviceToken_.empty()) return;
    if (ZVPreferenceUtil::getGlobalKey(kLocalDeviceTokenKey).value_or("") == deviceToken_) return;
    // Before a login there is no current user, and the token is registered under "freeuser".
    std::string user = ZVPreferenceUtil::currentUser();
    registerWithUser(user.empty() ? kFreeUser : user, deviceToken_, "");
}

void ZVAppDelegate::registerWithUser(const std::string& user, const std::string& deviceToken,
                                     const std::string& caCard) {
    if (!services_.registerDeviceToken) {
        step("push registration: no push service yet");
        return;
    }
    services_.registerDeviceToken(user, deviceToken, caCard, [deviceToken](bool success) {
        // The token is recorded only on success. A failure stores an empty text, which cannot
        // match a real token, so the next check registers again.
        ZVPreferenceUtil::setGlobalKey(kLocalDeviceTokenKey, success ? deviceToken : std::string());
        core::log::info(success ? "push registration done" : "push registration failed");
    });
}

void ZVAppDelegate::afterEachLogin() {
    registerTokenIfChanged();
    // The resource the user opened before logging in is shown once.
    std::string id = std::move(pendingResourceId_);
    // A moved-from string has no guaranteed content, so it is cleared explicitly; otherwise the
    // same resource could be shown again after the next login.
    pendingResourceId_.clear();
    getPushResource(id);
}

// The application state decides the path: when inactive, the resource id waits for the next login,
// otherwise an alert asks first. A newer message replaces a waiting id, even with an empty one
// when it carries no "id".
void ZVAppDelegate::didReceiveRemoteNotification(const core::Json& payload) {
    if (services_.cleanApplicationIconBadgeNumber) services_.cleanApplicationIconBadgeNumber();
    const core::Json* idValue = core::json::find(payload, "id");
    std::string id = idValue ? core::json::stringValue(*idValue) : "";
    if (ui::Application::shared().applicationState() == ui::Application::State::Inactive) {
        // Opened from the notification: shown after the next login.
        pendingResourceId_ = id;
        return;
    }
    // Kept in a member so that the alert's delegate outlives this call; the next message's
    // delegate takes its place.
    pushAlertDelegate_ = std::make_shared<PushAlertDelegate>(weak_from_this(), id);
    auto alert = ui::create<ui::AlertView>("收到一条消息", alertText(payload), pushAlertDelegate_, "取消",
                                           std::vector<std::string>{"确定"});
    alert->show();
}

// An empty id is ignored, which lets afterEachLogin call this without checking whether anything
// was waiting.
void ZVAppDelegate::getPushResource(const std::string& resourceId) {
    if (resourceId.empty()) return;
    if (!services_.getPushResource) {
        step("push resource: no push service yet");
        return;
    }
    std::weak_ptr<ZVAppDelegate> weak = weak_from_this();
    // The answer may come later, so the delegate is held weakly. Types other than 5 and 6 are
    // ignored, including the -1 for no resource.
    services_.getPushResource(resourceId, [weak](int type, const core::Json& noticeInfo) {
        if (type == 6) ZVHudNotify::sharedSingleton()->showStrMesgInTimes("尽情浏览最新最热的节目吧", 2.0);
        else if (type == 5)
            if (auto self = weak.lock()) self->getNotice(noticeInfo);
    });
}

// ---- notifications and URL returns -----------------------------------------------------

void ZVAppDelegate::didReceiveLocalNotification(const core::Json& userInfo) {
    const core::Json* id = core::json::find(userInfo, "bookChannelId");
    if (!id || !core::json::isPresentText(*id)) return;
    // Stored before the login check, so that a user who is not yet logged in still lands on the
    // live tab when the main screens are first built.
    bookChannelId_ = id->get<std::string>();
    if (ZVPreferenceUtil::getKey(zvpref::kUserToken).value_or("").empty()) return;
    if (tabBar_) tabBar_->setSelectedIndex(ZVUITabBarController::kTabLive);
}

bool ZVAppDelegate::openURL(const std::string& url, const std::string& sourceApplication) {
    (void)sourceApplication;
    if (url.empty()) return false;
    std::string scheme = url.substr(0, url.find(':'));
    if (core::text::toLowerAscii(scheme) != kOwnScheme) {
        // Only the share SDK opens the client under another scheme.
        return sdk::ShareSdk::shared().handleOpenURL(url);
    }
    std::string rest = url.substr(scheme.size() + 1);
    while (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
    std::string host = rest.substr(0, rest.find_first_of("/?"));
    if (host == "safepay") {
        std::optional<core::Json> result =
            services_.processPaymentResult ? services_.processPaymentResult(url) : std::nullopt;
        // A missing payment service ends here as well, as does a result that is not an object. No
        // notification is posted then, but the URL still counts as handled.
        if (!result || !result->is_object()) {
            core::log::info("URL return: payment result not readable");
            return true;
        }
        core::UserInfo info;
        // Each value is turned into text, since observers of the payment result receive a flat map
        // and not JSON.
        for (const auto& [key, value] : result->items()) info[key] = core::json::stringValue(value);
        core::NotificationCenter::defaultCenter().post(kPaySDKResult, {}, std::move(info));
    } else if (host == "platformapi") {
        if (!sdk::PaymentSdk::shared().processAuthResult(url))
            core::log::info("URL return: empty payment authorisation");
    }
    return true;
}

// Does nothing until the main screens exist. A panel from ZVScreens is pushed in from the left;
// without one, the left page given to the container when it was built is revealed.
void ZVAppDelegate::showPersonalCenter() {
    if (!reveal_) return;
    if (auto panel = ZVScreens::open().personalCenter()) reveal_->pushPanelFromLeft(panel, true);
    else reveal_->revealLeft(true);
}
