/*
 * Shows the account menu as one table: a header with the user name, rows that open other screens,
 * and a footer with the logout or back button. init picks the rows, viewDidLoad builds the table,
 * and the header callbacks re-read the current user, who decides the first row and the footer. A
 * logout runs from the button through a confirmation modal to displayLoginViewNotify and ends in
 * logOutFully when it succeeds. isOnHitLogoutBtn and logoutRunning_ are shared along that path and
 * keep a second logout from starting meanwhile.
 */
#include "accountui/ZVAccountCenterViewController.h"

#include "account/ZVAccountUtil.h"
#include "accountui/ZVAccountForm.h"
#include "accountui/ZVLogginViewController.h"
#include "accountui/ZVRNBlurNotify.h"
#include "accountui/ZVUserInfoViewController.h"
#include "foundation/ZVImageUtil.h"
#include "foundation/ZVProgressHud.h"
#include "platform/core/Dispatch.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Settings.h"
#include "portal/PortalPreferences.h"
#include "screens/ZVScreens.h"
#include "shell/UIColor+ZVThemeManager.h"
#include "shell/UIImage+ZVThemeManager.h"
#include "shell/ZVAboutViewController.h"
#include "shell/ZVHelpViewController.h"
#include "shell/ZVPreferenceUtil.h"
#include "shell/ZVShellNotifications.h"
#include "shell/ZVSystemSettingViewController.h"
#include "shell/ZVThemeManager.h"
#include "shell/ZVUINavigationController.h"

namespace {

using accountui::L;
ui::Color themeColor(const std::string& n) { return UIColor_ZVThemeManager::colorwithZVDefine(n); }
ui::ImagePtr themeImage(const std::string& n) { return UIImage_ZVThemeManager::ZVimageNamed(n); }

// Holds only when both settings are filled in and the name matches exactly. As the configured name
// must be non-empty, an empty current user is never taken for the test user.
bool isTestUser(const std::string& user) {
    std::string test = core::settings::text("account.testUser");
    return !test.empty() && !core::settings::text("account.testPassword").empty() && user == test;
}

}  // namespace

// ---- header ----

void ZVAccountInfoView::init() {
    ui::View::init();
    ui::Size s = bounds().size;
    setBackgroundColor(themeColor("color_bg_1"));
    imgvBackground = ui::create<ui::ImageView>(bounds());
    imgvBackground->setImage(themeImage("pc_userpicbg.png"));
    addSubview(imgvBackground);
    imgvUser = ui::create<ui::ImageView>(ui::Rect(27, 35, 30, 30));
    imgvUser->setImage(themeImage("pc_usepic_1.png"));
    addSubview(imgvUser);
    // In a header 80 high the label starts at 80 - 35 - 17 = 28 and ends at 63, which leaves 17
    // below it.
    labUsername = ui::create<ui::Label>(ui::Rect(83, s.height - 35 - 17, s.width - 83, 35));
    labUsername->setTextColor(themeColor("color_bg_txt_1"));
    labUsername->setFont(ui::Font::systemFont(18));
    labUsername->setText(L("未登录"));
    addSubview(labUsername);
}

void ZVAccountInfoView::setImageWithAccountImageUrl(const std::string& url) {
    // Stored first because didDownLoadImage compares against it. The delegate is registered before
    // the loader is asked, and removed again when the image comes back at once, as no later
    // callback is needed then.
    curImageUrl = url;
    auto loader = ZVImageUtil::sharedSingleton();
    loader->addDelegate(
        std::shared_ptr<ZVImageUtilDownloadDelegate>(shared(), static_cast<ZVImageUtilDownloadDelegate*>(this)),
        core::dispatch::main());
    if (auto image = loader->getImageByUrl(url, true)) {
        imgvUser->setImage(image);
        loader->removeDelegate(this);
    }
}

void ZVAccountInfoView::didDownLoadImage(const std::string& url, const std::shared_ptr<ui::Image>& image) {
    // Downloads can finish out of order: if A was asked for and then B, a late A no longer equals
    // curImageUrl and is dropped. A null image leaves the current picture in place.
    if (image && url == curImageUrl) imgvUser->setImage(image);
}

// ---- the centre ----

ZVAccountCenterViewController::~ZVAccountCenterViewController() {
    // The observers were added under this pointer, so they have to go before the address becomes
    // invalid.
    core::NotificationCenter::defaultCenter().removeObserver(this);
}

std::shared_ptr<ZVAccountCenterViewController> ZVAccountCenterViewController::self() {
    return std::static_pointer_cast<ZVAccountCenterViewController>(sharedController());
}

void ZVAccountCenterViewController::init() {
    ui::ViewController::init();
    // Both lists are read with the same row index, so they must keep equal length and order, with
    // the login entry at row 0. The account centre form is tested first, so the test user gets its
    // five rows there too.
    if (isAccountCenter_) {
        arrFunctions = {"用户登录", "我的订单", "充值记录", "帮助说明", "关于我们"};
        arrFunctionImag = {"pc_icon_playlist_1.png", "pc_icon_order_1.png", "pc_icon_recharge_1.png",
                           "pc_icon_help_1.png", "pc_icon_aboutme_1.png"};
    } else if (isTestUser(ZVPreferenceUtil::currentUser())) {
        isTestMenu_ = true;
        arrFunctions = {"用户登录", "我的收藏", "我看过的", "我的预订", "帮助说明", "系统设置", "关于我们", "媒体库"};
        arrFunctionImag = {"pc_icon_login_1.png",    "pc_icon_collect_1.png", "pc_icon_seen_1.png",
                           "pc_icon_playlist_1.png", "pc_icon_help_1.png",    "pc_icon_setup_1.png",
                           "pc_icon_aboutme_1.png",  "pc_icon_media_1.png"};
    } else {
        arrFunctions = {"用户登录", "我的收藏", "我看过的", "我的预订", "我的订单", "充值记录",
                        "基本商品", "帮助说明", "系统设置", "关于我们", "媒体库"};
        arrFunctionImag = {"pc_icon_login_1.png",    "pc_icon_collect_1.png", "pc_icon_seen_1.png",
                           "pc_icon_playlist_1.png", "pc_icon_order_1.png",   "pc_icon_recharge_1.png",
                           "pc_icon_mybuy_1.png",    "pc_icon_help_1.png",    "pc_icon_setup_1.png",
                           "pc_icon_aboutme_1.png",  "pc_icon_media_1.png"};
    }
    viewAccountInfoHeight = 80;
    cellFunctionHeight = 50;
    viewLogoutHeight = 50;
}

void ZVAccountCenterViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    auto& center = core::NotificationCenter::defaultCenter();
    // The observers hold the controller weakly: registering them does not keep it alive, and a
    // notification after its end does nothing.
    std::weak_ptr<ZVAccountCenterViewController> weak = self();
    center.addObserver(this, kNotiThemeChange, [weak](const core::Notification&) {
        if (auto s = weak.lock()) s->setCurControllerImageAndColor();
    });
    center.addObserver(this, kNotiLocationLoginSuccess, [weak](const core::Notification&) {
        if (auto s = weak.lock()) s->showAccountCenterAfterLoginSuccess();
    });
    auto root = view();
    ui::Size size = root->bounds().size;
    tabvFunction = ui::create<ui::TableView>(ui::Rect(0, 20, size.width, size.height - 20));
    tabvFunction->setBackgroundColor(ui::Color::clear());
    tabvFunction->separatorStyle = 0;
    // The pointer shares ownership with the controller but points at its data source base; the
    // delegate below is passed the same way.
    tabvFunction->setDataSource(
        std::shared_ptr<ui::TableViewDataSource>(self(), static_cast<ui::TableViewDataSource*>(this)));
    tabvFunction->setDelegate(
        std::shared_ptr<ui::TableViewDelegate>(self(), static_cast<ui::TableViewDelegate*>(this)));
    root->addSubview(tabvFunction);
    // Comes after the table is created, because it also replaces the table's clear background with
    // the theme colour.
    setCurControllerImageAndColor();
    isOnHitLogoutBtn = false;
}

void ZVAccountCenterViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // Picks up a login or logout made on another screen, since the header callbacks read the
    // current user again.
    if (tabvFunction) tabvFunction->reloadData();
}

void ZVAccountCenterViewController::setCurControllerImageAndColor() {
    view()->setBackgroundColor(themeColor("bgcolor_1"));
    if (tabvFunction) tabvFunction->setBackgroundColor(themeColor("bgcolor_1"));
}

std::optional<double> ZVAccountCenterViewController::heightForHeader(ui::TableView&, int) {
    // Read here as well as in viewForHeader, so userName is fresh whichever of the two the table
    // calls first.
    userName = ZVPreferenceUtil::currentUser();
    return viewAccountInfoHeight;
}

std::shared_ptr<ui::View> ZVAccountCenterViewController::viewForHeader(ui::TableView&, int) {
    userName = ZVPreferenceUtil::currentUser();
    auto header = ui::create<ZVAccountInfoView>(ui::Rect(0, 0, view()->bounds().size.width, viewAccountInfoHeight));
    if (!userName.empty()) header->labUsername->setText(userName);
    setViewLogout();
    return header;
}

void ZVAccountCenterViewController::setViewLogout() {
    // Setting the footer lays the table out again, which asks for the header
    // again: rebuild only when whom the footer is for has changed.
    if (footerBuilt_ && footerUser_ == userName) return;
    // Recorded before setTableFooterView, which leads back into this method: the nested call then
    // finds the same user and returns. A change from "alice" to an empty name does not match and
    // rebuilds the footer without a button.
    footerBuilt_ = true;
    footerUser_ = userName;
    double w = view()->bounds().size.width;
    auto footer = ui::create<ui::View>(ui::Rect(0, 0, w, viewLogoutHeight));
    footer->setBackgroundColor(themeColor("bgcolor_1"));
    btLogout.reset();
    if (!userName.empty()) {
        btLogout = ui::create<ui::Button>(ui::Rect(0, 0, w - 100, 40));
        btLogout->setBackgroundImage(themeImage("pc_button_canceled.png"));
        btLogout->setTitle(L(isAccountCenter_ ? "返回上级" : "退出登录"));
        // With a width of 320 the button is 220 wide. In the account centre it is centred at 160
        // and spans 50 to 270; in the other menus it is centred at 125 and spans 15 to 235.
        btLogout->setCenter(ui::Point(isAccountCenter_ ? w / 2 : w / 2 - 35, viewLogoutHeight / 2));
        std::weak_ptr<ZVAccountCenterViewController> weak = self();
        btLogout->addTarget(
            this,
            [weak](ui::Control&) {
                if (auto s = weak.lock()) s->onHitLogoutButton();
            },
            ui::TouchUpInside);
        footer->addSubview(btLogout);
    }
    tabvFunction->setTableFooterView(footer);
}

ui::TableViewCellPtr ZVAccountCenterViewController::cellForRow(ui::TableView& table, ui::IndexPath ip) {
    auto cell = table.dequeueReusableCell(kCellIdentifier);
    double w = table.bounds().size.width;
    // The look shared by all rows is set once, on creation. Text and icon are set below on each
    // call, because a reused cell still carries those of its former row.
    if (!cell) {
        cell = ui::create<ui::TableViewCell>(ui::TableViewCell::Style::Subtitle, kCellIdentifier);
        cell->setFrame(ui::Rect(0, 0, w, cellFunctionHeight));
        cell->contentView()->setBackgroundColor(themeColor("bgcolor_1"));
        cell->textLabel()->setTextColor(themeColor("color_bg_txt_1"));
        cell->textLabel()->setBackgroundColor(ui::Color::clear());
        auto line = ui::create<ui::ImageView>(ui::Rect(0, cellFunctionHeight - 1, w, 1));
        line->setImage(themeImage("common_split_line_deep_horizontal.png"));
        cell->contentView()->addSubview(line);
        auto selected = ui::create<ui::View>();
        selected->setBackgroundColor(themeColor("bgcolor_3"));
        cell->setSelectedBackgroundView(selected);
    }
    if (ip.row < 0 || ip.row >= static_cast<int>(arrFunctions.size())) return cell;
    // With a user signed in, row 0 stands for the account page instead of the login page;
    // didSelectRow makes the same choice from userName.
    bool account = ip.row == 0 && !userName.empty();
    cell->textLabel()->setText(L(account ? "账户信息" : arrFunctions[ip.row].c_str()));
    cell->imageView()->setImage(themeImage(account ? "pc_icon_pc_1.png" : arrFunctionImag[ip.row]));
    return cell;
}

void ZVAccountCenterViewController::didSelectRow(ui::TableView& table, ui::IndexPath ip) {
    table.deselectRow(ip, false);
    if (ip.row < 0 || ip.row >= static_cast<int>(arrFunctions.size())) return;
    const std::string title = L(arrFunctions[ip.row].c_str());
    const std::string icon = arrFunctionImag[ip.row];
    // Rows are told apart by the title as stored in init, so the choice does not depend on what L
    // returns. A new or renamed entry needs a matching branch here, or the tap ends at the null
    // check below.
    const std::string& key = arrFunctions[ip.row];
    std::shared_ptr<ui::ViewController> screen;
    if (ip.row == 0) {
        if (!userName.empty()) {
            auto page = ui::create<ZVUserInfoViewController>(L("账户信息"), "pc_icon_pc_1.png");
            page->delegateUserInfoController = std::shared_ptr<userInfoViewControllerDelegate>(
                self(), static_cast<userInfoViewControllerDelegate*>(this));
            screen = page;
        } else screen = ui::create<ZVLogginViewController>(title, icon);
    } else if (key == "我的收藏") {
        screen = ZVScreens::open().listPage(ZVListPage::Favorites, title, icon);
    } else if (key == "我看过的") {
        screen = ZVScreens::open().listPage(ZVListPage::History, title, icon);
    } else if (key == "我的预订") {
        screen = ZVScreens::open().listPage(ZVListPage::Bookings, title, icon);
    } else if (key == "我的订单") {
        screen = ZVScreens::open().listPage(ZVListPage::Orders, title, icon);
    } else if (key == "充值记录") {
        screen = ZVScreens::open().listPage(ZVListPage::RechargeRecords, title, icon);
    } else if (key == "基本商品") {
        // Presented as it comes, without the navigation controller that wraps the other screens,
        // hence the early return.
        presentViewController(ZVScreens::open().purchase("000000", false), true);
        return;
    } else if (key == "帮助说明") {
        screen = ui::create<ZVHelpViewController>(title, icon);
    } else if (key == "系统设置") {
        screen = ui::create<ZVSystemSettingViewController>(title, icon);
    } else if (key == "关于我们") {
        screen = ui::create<ZVAboutViewController>(title, icon);
    } else if (key == "媒体库") {
        screen = ZVScreens::open().mediaLibrary();
    }
    if (!screen) return;
    presentViewController(ui::create<ZVUINavigationController>(screen), true);
}

void ZVAccountCenterViewController::showLogginViewControllerWithUsername(const std::string& name) {
    auto page = ui::create<ZVLogginViewController>(L("用户登录"), "pc_icon_login_1.png");
    // Set before the page is presented, so the name is there when the page appears.
    page->prefilledUserName = name;
    presentViewController(ui::create<ZVUINavigationController>(page), true);
}

// ---- logout ----

void ZVAccountCenterViewController::onHitLogoutButton() {
    // Stays set from showing the confirmation until it is cancelled, dismissed or the logout ends,
    // so repeated taps neither stack modals nor start a second logout.
    if (isOnHitLogoutBtn) return;
    if (isAccountCenter_) return backAction();
    auto alert = ui::create<ZVAlertView>();
    alert->showNotifyTitle(L("确认退出？"), L("您选择退出后，连接的网络将会中断，是否确认退出？"));
    if (alert->labMessage) {
        alert->labMessage->setTextAlignment(ui::TextAlignment::Center);
        alert->labMessage->setFont(ui::Font::systemFont(18));
    }
    alert->setAlertViewDelegate(std::shared_ptr<ZVAlertViewDelegate>(self(), static_cast<ZVAlertViewDelegate*>(this)));
    auto modal = ZVBlurModalView::initWithKeyWindow(alert);
    // Leaves before the flag is set, so a later tap can try again.
    if (!modal) return;
    isOnHitLogoutBtn = true;
    logoutBlurModalView = modal;
    std::weak_ptr<ZVAccountCenterViewController> weak = self();
    // However the confirmation goes away, a tap outside included, the button works again
    // unless a logout it started is still running.
    modal->onHidden = [weak, modal = std::weak_ptr<ZVBlurModalView>(modal)] {
        auto s = weak.lock();
        if (s && s->logoutBlurModalView == modal.lock() && !s->logoutRunning_) s->isOnHitLogoutBtn = false;
    };
    modal->show();
}

void ZVAccountCenterViewController::onHitCancelBtn() {
    if (logoutBlurModalView) logoutBlurModalView->hide();
    isOnHitLogoutBtn = false;
}

void ZVAccountCenterViewController::onHitConfirmBtn() {
    if (!logoutBlurModalView) return;
    // Must precede the hide: onHidden would otherwise find no running logout and free the button
    // before the request has begun.
    logoutRunning_ = true;
    std::weak_ptr<ZVAccountCenterViewController> weak = self();
    // The pre-filled dialog is a key-window modal too: the logout starts once
    // the confirmation has left the screen.
    logoutBlurModalView->hideWithDuration(ZVBlurModalView::kDefaultDuration, 0, 0, [weak] {
        if (auto s = weak.lock()) s->displayLoginViewNotify();
    });
}

void ZVAccountCenterViewController::displayLoginViewNotify() {
    std::string user = ZVPreferenceUtil::currentUser();
    // The test user is logged out locally, without calling getOffLine, so there is no result to
    // wait for and both flags are reset at once.
    if (isTestUser(user)) {
        logOutFully();
        ZVRNBlurNotify::sharedSingleton()->showLoginNotifyViewWithOutRegister();
        logoutRunning_ = false;
        isOnHitLogoutBtn = false;
        return;
    }
    std::weak_ptr<ZVAccountCenterViewController> weak = self();
    // Copied on the main queue, so the background block never reads userName while a table
    // callback may be changing it.
    std::string name = userName;
    // getOffLine gives its result as a return value, so it is called on a global queue to keep the
    // main queue free. The error lives only in that block, so its message is copied out before the
    // hop back to the UI.
    core::dispatch::global().async([weak, name] {
        ZVError error;
        int result = ZVAccountUtil::sharedSingleton()->getOffLine(name, &error);
        auto message = error.errorMessage();
        core::dispatch::main().async([weak, result, message] {
            auto s = weak.lock();
            if (!s) return;
            // A non-zero result keeps the local login and shows the error's message, or the
            // fallback text when that is missing or empty. Only 0 clears the login.
            if (result != 0) {
                ZVProgressHud::sharedSingleton()->showErrorWithStatus(
                    message && !message->empty() ? *message : L("退出失败，请重新退出"), 1.5);
            } else {
                ZVProgressHud::sharedSingleton()->dismiss();
                s->logOutFully();
                ZVRNBlurNotify::sharedSingleton()->showLoginNotifyViewWithLogOut();
            }
            s->logoutRunning_ = false;
            s->isOnHitLogoutBtn = false;
        });
    });
}

// The order matters: the name is read before the current user is removed, because the token is
// cleared under that name. The preferences are cleared before the two posts, so an observer that
// reads them finds the logged-out state. The reload comes last and returns row 0 to the login
// entry.
void ZVAccountCenterViewController::logOutFully() {
    // Logged out in full: no token, no current user, no stored password.
    std::string user = ZVPreferenceUtil::currentUser();
    portal::prefs::setUserToken(user, std::nullopt);
    ZVPreferenceUtil::removeGlobalKey(zvpref::kUserCurrent);
    ZVPreferenceUtil::removeGlobalKey(zvpref::kPasswordAutoLogin);
    ZVPreferenceUtil::setGlobalBoolKey(zvpref::kIsNeedAutoLogin, false);
    auto& center = core::NotificationCenter::defaultCenter();
    center.post(kZVAccountLoginStatusGoOffline);
    center.post(kZVAccountLoginStatusDidChange);
    userName.clear();
    if (tabvFunction) tabvFunction->reloadData();
}

void ZVAccountCenterViewController::backAction() {
    // The presenter does the dismissing; a controller that was not presented has none, and the tap
    // then does nothing.
    if (auto presenting = presentingViewController()) presenting->dismissViewControllerAnimated(true);
}
