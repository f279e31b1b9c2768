/*
 * Shows the login, registration, reset, region and video-share dialogs in blurred modals and
 * carries a login from the confirm button to its outcome. Confirming starts a network probe and a
 * timer; when the timer fires, the login request runs on a background queue and its result returns
 * to the main queue, where it is stored and announced, shown as an error, or answered with an
 * orders or purchase page. The modal pointers and the showing flags decide whether a dialog may
 * open, so code that closes a dialog must also reset them. Delayed callbacks hold the presenter
 * weakly and do nothing once it is gone.
 */
#include "accountui/ZVRNBlurNotify.h"

#include "account/ZVAccountUtil.h"
#include "accountui/ZVAccountForm.h"
#include "foundation/NSTimer+Blcoks.h"
#include "foundation/ZVHudNotify.h"
#include "foundation/ZVRegularExpressionUtil.h"
#include "pay/ZVPayNotifications.h"
#include "platform/core/Dispatch.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Settings.h"
#include "platform/ui/Window.h"
#include "portal/PortalPreferences.h"
#include "screens/ZVScreens.h"
#include "shell/ZVAppDelegate.h"
#include "shell/ZVOperatorNetworkProbe.h"
#include "shell/ZVPreferenceUtil.h"
#include "shell/ZVPresenter.h"
#include "shell/ZVShellNotifications.h"
#include "shell/ZVSystemUtil.h"
#include "shell/ZVUINavigationController.h"
#include "store/ZVCloudUtil.h"

namespace {

using accountui::L;

// Guards the singleton pointer, not the presenter's own members.
std::mutex gMutex;
// Returns the slot by reference so callers can fill it or move out of it; both callers hold gMutex
// while they do.
std::shared_ptr<ZVRNBlurNotify>& instance() {
    static std::shared_ptr<ZVRNBlurNotify> p;
    return p;
}

std::shared_ptr<ui::Window> keyWindow() { return ui::Application::shared().keyWindow(); }
ui::Size windowSize() {
    auto w = keyWindow();
    // Without a key window the screen size stands in, so centring still has a size to work with.
    return w ? w->bounds().size : ui::Application::shared().screenBounds().size;
}

// Writes the current user, the name offered in the login field and the automatic login together.
// The session token is not touched: login paths set it separately, and registration leaves it
// alone.
void storeLogin(const std::string& user, const std::string& password) {
    ZVPreferenceUtil::setGlobalKey(zvpref::kUserCurrent, user);
    ZVPreferenceUtil::setGlobalKey(zvpref::kUsernameInTextFieldShow, user);
    ZVPreferenceUtil::setGlobalKey(zvpref::kUsernameAutoLogin, user);
    // Kept in the keychain stand-in by the preference layer.
    ZVPreferenceUtil::setGlobalKey(zvpref::kPasswordAutoLogin, password);
}

void hideAppLoadingView() {
    if (auto loading = ZVAppDelegate::sharedSingleton()->viewAppLoading()) loading->setHidden(true);
}

std::shared_ptr<ui::ViewController> windowRoot() {
    auto w = keyWindow();
    return w ? w->rootViewController() : nullptr;
}

}  // namespace

std::shared_ptr<ZVRNBlurNotify> ZVRNBlurNotify::sharedSingleton() {
    std::lock_guard lock(gMutex);
    auto& p = instance();
    if (!p) {
        p = std::shared_ptr<ZVRNBlurNotify>(new ZVRNBlurNotify());
        // observe() uses shared_from_this(), which throws until a shared_ptr owns the object, so
        // it cannot move into the constructor. It runs under gMutex, which is not recursive, so it
        // must not call sharedSingleton().
        p->observe();
    }
    return p;
}

void ZVRNBlurNotify::resetForTests() {
    std::shared_ptr<ZVRNBlurNotify> old;
    {
        std::lock_guard lock(gMutex);
        // Only the pointer swap happens under the lock. The old presenter may still be held
        // elsewhere, so its observers and timer are removed explicitly instead of being left to
        // the destructor.
        old = std::move(instance());
    }
    if (old) {
        core::NotificationCenter::defaultCenter().removeObserver(old.get());
        if (old->timeoutTimer) old->timeoutTimer->invalidate();
    }
}

ZVRNBlurNotify::~ZVRNBlurNotify() { core::NotificationCenter::defaultCenter().removeObserver(this); }

void ZVRNBlurNotify::observe() {
    auto& center = core::NotificationCenter::defaultCenter();
    // A weak pointer keeps the registrations from prolonging the presenter's life.
    std::weak_ptr<ZVRNBlurNotify> weak = self();
    auto again = [weak](const core::Notification&) {
        if (auto s = weak.lock()) s->showLoginNotifyViewAfterDismissOrderView();
    };
    center.addObserver(this, kNotiCancleOrderPay, again);
    center.addObserver(this, kNotiNRBlurNotifyShow, again);
    center.addObserver(this, kNoticePurcharseSuccess, [weak](const core::Notification&) {
        if (auto s = weak.lock()) s->showLoginNotifyViewAfterPurcharseSuccess();
    });
}

// ---- geometry ----

double ZVRNBlurNotify::loginOffsetY(ui::Rect d, ui::Size w) {
    // The result is the keyboard height minus the free space beyond the dialog. In a 320 by 568
    // window, a dialog at y 184 with height 200 leaves 184 below it, so it moves 216 - 184 = 32.
    // When the window is wider than tall, the space is measured along x instead: width 568, x 150
    // and dialog width 268 leave 150, giving 66. A gap larger than 216 gives a negative result;
    // nothing clamps it here.
    if (w.width > w.height) return kKeyboardHeight - (w.width - d.origin.x - d.size.width);
    return kKeyboardHeight - (w.height - d.origin.y - d.size.height);
}
double ZVRNBlurNotify::prefilledOffsetY(ui::Rect d, ui::Size w) {
    // Measures along y in both orientations, unlike loginOffsetY.
    return kKeyboardHeight - (w.height - d.origin.y - d.size.height);
}
double ZVRNBlurNotify::registerOffsetY(ui::Rect d, ui::Size w) {
    // Works out as 142 minus the gap below the dialog, so a gap of 100 gives 42.
    return kKeyboardHeight - (w.height - d.origin.y - d.size.height + 44) - 30;
}
double ZVRNBlurNotify::resetOffsetY(ui::Rect d, ui::Size w) {
    // Works out as 151 minus the gap below the dialog, so a gap of 100 gives 51.
    return kKeyboardHeight - (w.height - d.origin.y - d.size.height + 65);
}

// ---- the login dialog ----

std::shared_ptr<ZVLoginNotifyView> ZVRNBlurNotify::makeLoginView() {
    auto view = ui::create<ZVLoginNotifyView>();
    // as<> gives a pointer to the delegate base that shares ownership with this object, so no
    // second control block is created.
    view->delegateLoginNotify = as<ZVLoginNotifyViewDelegate>();
    ui::Size w = windowSize();
    view->setCenter(ui::Point(w.width / 2, w.height / 2));
    return view;
}

void ZVRNBlurNotify::showLoginForm(bool withRegister) {
    // The pointer decides, not whether the dialog is visible. Code that wants a new form has to
    // clear rnBlurLoginView first, as hideLoginNotifyView does.
    if (rnBlurLoginView) return;
    auto window = keyWindow();
    if (!window) return;
    auto view = makeLoginView();
    // Read after makeLoginView has centred the view, because the offset depends on the frame's
    // position.
    view->viewMoveOffsetY = loginOffsetY(view->frame(), windowSize());
    if (!withRegister) {
        auto& row = *view->imgvConfirmCancel;
        row.btCancel->setHidden(true);
        // The width has to be set before layoutSubviews runs, and the corner mask is taken from
        // the button's bounds, so it comes after the layout.
        row.confirmOnlyWidth = view->bounds().size.width;
        row.layoutSubviews();
        row.bringSubviewToFront(row.btConfirm);
        row.btConfirm->setCornerMask(ui::CornerMask{row.btConfirm->bounds(), ui::CornerBottomLeft, 5});
    }
    auto modal = ZVBlurModalView::initWithPortraitParentViewWithOutTapToDisappear(window, view);
    // The members are assigned after this check, so a failed attempt leaves them empty and a later
    // call can try again.
    if (!modal) return;
    rnBlurLoginView = modal;
    loginView = view;
    modal->show();
}

void ZVRNBlurNotify::showLoginNotifyView() { showLoginForm(true); }
void ZVRNBlurNotify::showLoginNotifyViewWithOutRegister() { showLoginForm(false); }

void ZVRNBlurNotify::showPrefilled(const std::string& userName) {
    auto view = makeLoginView();
    view->tfUsername->setText(userName);
    view->viewMoveOffsetY = prefilledOffsetY(view->frame(), windowSize());
    // If no modal is returned, the members keep their old values and the line after shows the
    // earlier login modal again, if there is one.
    if (auto modal = ZVBlurModalView::initWithKeyWindowwithOutTapToDisappear(view)) {
        rnBlurLoginView = modal;
        loginView = view;
    }
    if (rnBlurLoginView) rnBlurLoginView->show();
}

void ZVRNBlurNotify::showLoginNotifyView(const std::string& userName) {
    // One dialog at a time: the one up is hidden first and the pre-filled
    // one is built once that hide has finished, so no modal is orphaned.
    if (rnBlurLoginView && rnBlurLoginView->isVisible()) {
        bool waiting = pendingPrefill_.has_value();
        pendingPrefill_ = userName;
        if (waiting) return;
        // Moving the pointer out leaves rnBlurLoginView empty at once; the copy captured by the
        // completion keeps the modal alive until its hide has ended.
        auto modal = std::move(rnBlurLoginView);
        loginView.reset();
        std::weak_ptr<ZVRNBlurNotify> weak = self();
        modal->hideWithDuration(ZVBlurModalView::kDefaultDuration, 0, 0, [weak, modal] {
            auto s = weak.lock();
            if (!s || !s->pendingPrefill_) return;
            // The name is copied before the reset destroys it, and the request is cleared before
            // the new dialog is built.
            std::string name = *s->pendingPrefill_;
            s->pendingPrefill_.reset();
            s->showPrefilled(name);
        });
        return;
    }
    showPrefilled(userName);
}

void ZVRNBlurNotify::showLoginNotifyViewWithLogOut() {
    // With no stored name the dialog opens with an empty name field.
    showLoginNotifyView(ZVPreferenceUtil::getGlobalKey(zvpref::kUsernameInTextFieldShow).value_or(""));
}

void ZVRNBlurNotify::showLoginNotifyViewAfterDismissOrderView() {
    core::log::info("showLoginNotifyViewAfterDismissOrderView");
    // Needed first: showLoginForm returns at once while rnBlurLoginView is set, so without this
    // the old dialog would stay and no fresh one would be built.
    hideLoginNotifyView();
    showLoginNotifyView();
}

void ZVRNBlurNotify::showLoginNotifyViewAfterPurcharseSuccess() {
    core::log::info("showLoginNotifyViewAfterPurcharseSuccess");
    // No hide is needed here, because the overload taking a name deals with a visible dialog
    // itself.
    showLoginNotifyView(ZVPreferenceUtil::getGlobalKey(zvpref::kUsernameInTextFieldShow).value_or(""));
}

void ZVRNBlurNotify::hideLoginNotifyView() {
    if (rnBlurLoginView) rnBlurLoginView->hide();
    // Dropped without waiting for the hide to finish, so the next showLoginForm call builds a new
    // dialog.
    rnBlurLoginView.reset();
    loginView.reset();
}

void ZVRNBlurNotify::onHItCancelButtonInLoginView() { hideLoginNotifyView(); }

// ---- registration, reset, region, video share ----

// The registration and reset dialogs sit 30 points below the window's centre
// and move up by their own offset when the keyboard shows.
template <class Dialog>
static std::shared_ptr<ZVBlurModalView> showDialogBelowCentre(const std::shared_ptr<ui::Window>& window,
                                                              const std::shared_ptr<Dialog>& view,
                                                              double (*offsetY)(ui::Rect, ui::Size)) {
    ui::Size w = windowSize();
    view->setCenter(ui::Point(w.width / 2, w.height / 2 + 30));
    // The offset is computed after centring, since it depends on the frame. For a dialog 280 high
    // in a 320 by 568 window, the centre is at y 314 and the bottom at 454, leaving 114:
    // registration moves up 28 and reset 37.
    view->viewMoveOffsetY = offsetY(view->frame(), w);
    auto modal = ZVBlurModalView::initWithParentViewWithOutTapToDisappear(window, view);
    if (modal) modal->show();
    return modal;
}

void ZVRNBlurNotify::showRegisterView() {
    auto window = keyWindow();
    if (!window) return;
    auto view = ui::create<ZVRegisteView>();
    view->delegateRegisteView = as<ZVRegisteViewDelegate>();
    rnBlurRegisterView = showDialogBelowCentre(window, view, &ZVRNBlurNotify::registerOffsetY);
}

void ZVRNBlurNotify::showResetPasswordView() {
    auto window = keyWindow();
    if (!window) return;
    auto view = ui::create<ZVResetPasswordView>();
    view->delegateResetPasswordView = as<ZVResetPasswordViewDelegate>();
    rnBlurResetPasswordView = showDialogBelowCentre(window, view, &ZVRNBlurNotify::resetOffsetY);
}

void ZVRNBlurNotify::showXmppSettingsView() {
    auto window = keyWindow();
    if (!window) return;
    // The login dialogs' owner keeps nothing of the choice (the dialog stores it).
    xmppSettingsView = ZVScreens::open().videoShareSettings([](const std::string&) {}, [] {});
    // The result is checked before use, because it is dereferenced below to centre it.
    if (!xmppSettingsView) return;
    ui::Size w = windowSize();
    xmppSettingsView->setCenter(ui::Point(w.width / 2, w.height / 2 + 30));
    rnBlurXmppSettingsView = ZVBlurModalView::initWithParentView(window, xmppSettingsView);
    if (rnBlurXmppSettingsView) rnBlurXmppSettingsView->show();
}

void ZVRNBlurNotify::showLocationChoseViewWithCancelBtEnable(bool enabled) {
    // One flag covers both ways of opening the region dialog, so a second request is ignored while
    // it is set. It is raised after the window check, so a call made without a window does not
    // block later ones.
    if (isRNBlurViewShowing) return;
    auto window = keyWindow();
    if (!window) return;
    isRNBlurViewShowing = true;
    viewLocationChose = ui::create<ZVLocationChoseView>(ui::Rect(0, 0, ZVDialogBaseImageView::kWidth, 100));
    viewLocationChose->delegateLocationChoseView = as<ZVLocationChoseViewDelegate>();
    viewLocationChose->imgvConfirmCancel->btCancel->setEnabled(enabled);
    ui::Size w = windowSize();
    viewLocationChose->setCenter(ui::Point(w.width / 2, w.height / 2));
    rnBlurLocationView = ZVBlurModalView::initWithParentView(window, viewLocationChose);
    if (rnBlurLocationView) rnBlurLocationView->show();
}

void ZVRNBlurNotify::showLocationChoseViewWithCancelBtEnableAndParentView(bool enabled,
                                                                          const std::shared_ptr<ui::View>& parent) {
    if (isRNBlurViewShowing || !parent) return;
    isRNBlurViewShowing = true;
    viewLocationChose = ui::create<ZVLocationChoseView>(ui::Rect(0, 0, ZVDialogBaseImageView::kWidth, 100));
    viewLocationChose->delegateLocationChoseView = as<ZVLocationChoseViewDelegate>();
    viewLocationChose->imgvConfirmCancel->btCancel->setEnabled(enabled);
    // Centred in the given parent's bounds, not in the window as the other variant does.
    ui::Size s = parent->bounds().size;
    viewLocationChose->setCenter(ui::Point(s.width / 2, s.height / 2));
    rnBlurLocationView = ZVBlurModalView::initWithParentViewWithOutTapToDisappear(parent, viewLocationChose);
    if (rnBlurLocationView) rnBlurLocationView->show();
}

void ZVRNBlurNotify::onHitRegisterButtonInLoginView() {
    // The flag makes a repeated tap harmless: without it a second dialog would replace the first
    // in rnBlurRegisterView, and the first could no longer be hidden through it.
    if (isRegisterViewShowing) return;
    isRegisterViewShowing = true;
    showRegisterView();
}

void ZVRNBlurNotify::onHitForgetPasswordButtonInLoginView() {
    if (isResetPasswordViewShowing) return;
    isResetPasswordViewShowing = true;
    showResetPasswordView();
}

void ZVRNBlurNotify::onHitCancelButtonInRegisteView() {
    if (!isRegisterViewShowing) return;
    if (rnBlurRegisterView) rnBlurRegisterView->hide();
    // The login modal, if still held, is shown again so the user returns to where registration was
    // started.
    if (rnBlurLoginView) rnBlurLoginView->show();
    isRegisterViewShowing = false;
}

void ZVRNBlurNotify::registeSuccessInRegisteView(const std::string& userName, const std::string& password) {
    core::log::info("registeSuccessInRegisteView");
    if (rnBlurRegisterView) rnBlurRegisterView->hide();
    isRegisterViewShowing = false;
    // Registered, not logged in: no token and no login notification.
    storeLogin(userName, password);
    registerInterfaceWithUsername(userName, password);
}

void ZVRNBlurNotify::registerInterfaceWithUsername(const std::string&, const std::string&) {
    ZVHudNotify::sharedSingleton()->hideHudNotify();
    hideLoginNotifyView();
    // Without a root controller the method ends here, with the progress HUD and the login dialog
    // already hidden.
    if (auto root = getCurrentRootViewController())
        root->presentViewController(ZVScreens::open().purchase("000000", false), true);
}

// Ends registration without storing a login or opening a page; the login dialog is left as it was.
void ZVRNBlurNotify::didRegisetSuccessForFreeAp(ZVRegisteView&) {
    core::log::info("didRegisetSuccessForFreeAp");
    ZVHudNotify::sharedSingleton()->hideHudNotify();
    if (rnBlurRegisterView) rnBlurRegisterView->hide();
    isRegisterViewShowing = false;
}

void ZVRNBlurNotify::onHitCancelButtonInResetPasswordView() {
    if (!isResetPasswordViewShowing) return;
    if (rnBlurResetPasswordView) rnBlurResetPasswordView->hide();
    isResetPasswordViewShowing = false;
}

void ZVRNBlurNotify::modifySuccessInResetPasswordView(const std::string&) {
    showNotify(L("重置密码成功"));
    if (rnBlurResetPasswordView) rnBlurResetPasswordView->hide();
    isResetPasswordViewShowing = false;
    // Brings the login modal back so the new password can be entered; cancelling the reset makes
    // no such call.
    if (rnBlurLoginView) rnBlurLoginView->show();
}

void ZVRNBlurNotify::onHitConfirmInLocationChoseView() {
    if (!isRNBlurViewShowing || !rnBlurLocationView) return;
    std::weak_ptr<ZVRNBlurNotify> weak = self();
    // The rest waits for the 0.2 s hide, so the login form does not open over the region dialog.
    // The flag stays set until then, which also keeps another region dialog from opening during
    // the animation.
    rnBlurLocationView->hideWithDuration(0.2, 0, 0, [weak] {
        auto s = weak.lock();
        if (!s) return;
        s->sendNotificationNRBlurViewHide();
        s->isRNBlurViewShowing = false;
        s->showLoginNotifyView();
    });
}

void ZVRNBlurNotify::onHitCancelInLocationChoseView() {
    if (!isRNBlurViewShowing) return;
    // Cancelling announces the hide straight away and opens no login form, unlike confirming.
    sendNotificationNRBlurViewHide();
    if (rnBlurLocationView) rnBlurLocationView->hide();
    isRNBlurViewShowing = false;
}

// ---- notifications and helpers ----

void ZVRNBlurNotify::showNotify(const std::string& text) { accountui::toast(text); }
void ZVRNBlurNotify::sendNotificationNRBlurViewHide() {
    core::NotificationCenter::defaultCenter().post(kNotiNRBlurNotifyHide);
}
void ZVRNBlurNotify::sendNotificationLocationSelectOK() {
    core::NotificationCenter::defaultCenter().post(kNotiLocationSelectOk);
}
void ZVRNBlurNotify::sendNotificationLoginSuccess() {
    core::NotificationCenter::defaultCenter().post(kNotiLocationLoginSuccess);
}

std::shared_ptr<ui::ViewController> ZVRNBlurNotify::getCurrentRootViewController() {
    return ZVPresenter::currentRootViewController(ZVPresenter::Windows::AnyNormal);
}

// ---- the dialog login ----

bool ZVRNBlurNotify::isTestAccount(const std::string& user, const std::string& password) {
    // Off unless both settings are configured.
    std::string testUser = core::settings::text("account.testUser");
    std::string testPassword = core::settings::text("account.testPassword");
    return !testUser.empty() && !testPassword.empty() && user == testUser && password == testPassword;
}

void ZVRNBlurNotify::onHitConfirmButtonInLoginView(const std::string& userName, const std::string& password) {
    // The checks run in order: a login under way, an empty field, then the characters of the name.
    // The flag is raised after them, so rejected input can be corrected and confirmed again.
    if (isLoginInProgress) return;
    if (userName.empty() || password.empty()) return showNotify(L("用户名或密码不能为空!"));
    if (!ZVRegularExpressionUtil::validateUserName(userName)) return showNotify(L("用户名仅能包含数字字母或下划线"));
    isLoginInProgress = true;
    // Kept as members because the timer and the result handler read them later; isLoginInProgress
    // stops a second confirm from overwriting them meanwhile.
    userName_ = userName;
    passWord_ = password;
    ZVHudNotify::sharedSingleton()->showStrMesgWithJuHua(L("正在登录"));
    if (isTestAccount(userName, password)) return logInTestAccount();

    core::Json config = ZVSystemUtil::sharedSingleton().getConfigUseCache("204", nullptr);
    const core::Json* entry = core::json::find(config, "204");
    // A missing or non-text entry gives the probe an empty address, and the login still goes ahead
    // when the timer fires.
    startProbe(entry && entry->is_string() ? entry->get<std::string>() : std::string());
    std::weak_ptr<ZVRNBlurNotify> weak = self();
    if (timeoutTimer) timeoutTimer->invalidate();
    // Fires once, 5 s after the confirm, whatever the probe has found. The probe may run for 10 s:
    // a redirect at 3 s counts for this login, while one at 7 s arrives after the decision and
    // just updates the stored values.
    timeoutTimer = NSTimer_Blcoks::scheduledTimerWithTimeInterval(
        kJudgeDelay,
        [weak](core::Timer&) {
            if (auto s = weak.lock()) s->loginJudge();
        },
        false);
}

void ZVRNBlurNotify::logInTestAccount() {
    std::weak_ptr<ZVRNBlurNotify> weak = self();
    // Neither the probe nor the login request runs on this path; after 1 s the typed name is
    // stored as its own token.
    core::dispatch::after(kTestAccountDelay, core::dispatch::main(), [weak] {
        auto s = weak.lock();
        if (!s) return;
        ZVHudNotify::sharedSingleton()->hideHudNotify();
        s->hideLoginNotifyView();
        // Stored before the notification, so its observers see the user logged in.
        storeLogin(s->userName_, s->passWord_);
        portal::prefs::setUserToken(s->userName_, s->userName_);
        s->isLoginInProgress = false;
        s->sendNotificationLoginSuccess();
    });
}

void ZVRNBlurNotify::startProbe(const std::string& url) {
    // Cleared before probing so that a redirect from an earlier attempt does not decide this one.
    isRedirect = false;
    std::weak_ptr<ZVRNBlurNotify> weak = self();
    ZVOperatorNetworkProbe::probe(
        url, kProbeTimeout,
        [weak](const std::string& next) {
            auto s = weak.lock();
            if (!s) return;
            s->isRedirect = true;
            // Only well-formed values are kept; a later redirect still updates them.
            auto values = ZVOperatorNetworkProbe::parseRedirectUrl(next);
            // The two values are handled separately: a redirect that carries just one updates that
            // one and leaves the other as it was.
            if (!values.apIp.empty()) {
                ZVPreferenceUtil::setGlobalKey(zvpref::kApIp, values.apIp);
                s->apIpForLogin = values.apIp;
            }
            if (!values.apMac.empty()) {
                ZVPreferenceUtil::setGlobalKey(zvpref::kApMac, values.apMac);
                s->apMacForLogin = values.apMac;
            }
        },
        nullptr, nullptr);
}

void ZVRNBlurNotify::loginJudge() {
    // The timer has done its work. An attempt that saw no redirect passes empty strings, which
    // loginWith turns into absent values.
    timeoutTimer.reset();
    if (isRedirect) loginWith(apIpForLogin.value_or(""), apMacForLogin.value_or(""));
    else loginWith("", "");
}

void ZVRNBlurNotify::loginWith(const std::string& apIp, const std::string& apMac) {
    std::weak_ptr<ZVRNBlurNotify> weak = self();
    // Copied before leaving this thread, so the background block reads none of the presenter's
    // members.
    std::string user = userName_, password = passWord_;
    core::dispatch::global().async([weak, user, password, apIp, apMac] {
        ZVError error;
        ZVAccountUtil::Text token;
        // Tells an unknown address apart from an empty one: the request receives no value instead
        // of a blank.
        auto given = [](const std::string& v) { return v.empty() ? ZVAccountUtil::Text() : ZVAccountUtil::Text(v); };
        int result =
            ZVAccountUtil::sharedSingleton()->login4Kostrel(user, password, &token, given(apIp), given(apMac), &error);
        auto message = error.errorMessage();
        // The result goes back to the main queue because handling it changes dialogs and members;
        // the presenter is locked there, not for the length of the request.
        core::dispatch::main().async([weak, result, token, message] {
            if (auto s = weak.lock()) s->loginFinished(result, token, message);
        });
    });
}

void ZVRNBlurNotify::loginFinished(int result, const std::optional<std::string>& token,
                                   const std::optional<std::string>& message) {
    // Cleared first, on success and failure alike, so that the dialog accepts another confirm
    // whichever branch follows.
    isLoginInProgress = false;
    ZVHudNotify::sharedSingleton()->hideHudNotify();
    if (result == 0) {
        token_ = token;
        return loginSuccess();
    }
    // A failed attempt also removes the token stored for this name. Codes 13 and 55 then leave the
    // dialog open for another try, while 56 and 57 close it and open a page.
    portal::prefs::setUserToken(userName_, std::nullopt);
    switch (result) {
    case 13: return showNotify(L("密码错误"));
    case 55: return showNotify(L("用户名不存在"));
    case 56: {
        // The name becomes the current user without a full login: no password is stored and no
        // success notification is posted.
        ZVPreferenceUtil::setGlobalKey(zvpref::kUserCurrent, userName_);
        hideLoginNotifyView();
        hideAppLoadingView();
        auto root = windowRoot();
        core::log::infof("rootController is %s", root ? "set" : "none");
        if (!root) return;
        // On the top-most presented controller when the root already presents one.
        auto host = root;
        while (host->presentedViewController()) host = host->presentedViewController();
        auto orders = ZVScreens::open().listPage(ZVListPage::UnpaidOrders, L("未支付订单"), "pc_icon_order_1.png");
        host->presentViewController(ui::create<ZVUINavigationController>(orders), true);
        return;
    }
    case 57: {
        // Follows the same steps as 56 but opens the purchase page, with true as second argument
        // where registration passes false.
        ZVPreferenceUtil::setGlobalKey(zvpref::kUserCurrent, userName_);
        hideLoginNotifyView();
        hideAppLoadingView();
        auto root = windowRoot();
        core::log::infof("rootController is %s", root ? "set" : "none");
        if (!root) return;
        auto host = root;
        while (host->presentedViewController()) host = host->presentedViewController();
        host->presentViewController(ZVScreens::open().purchase("000000", true), true);
        return;
    }
    // A non-empty message from the request is shown as it came; otherwise a general failure text
    // is used.
    default: return showNotify(message && !message->empty() ? *message : L("登录失败"));
    }
}

void ZVRNBlurNotify::loginSuccess() {
    // A result of 0 does not guarantee a token, and the call below dereferences it. Without one,
    // nothing is stored and the dialog stays up.
    if (!token_) {
        core::log::info("login succeeded without a token");
        return;
    }
    loginSuccess(userName_, passWord_, *token_);
}

void ZVRNBlurNotify::loginSuccess(const std::string& userName, const std::string& passWord, const std::string& token) {
    // The login and token are stored before the cloud sync and the notification, so whatever those
    // set off finds the new user's values in place.
    storeLogin(userName, passWord);
    portal::prefs::setUserToken(userName, token);
    showNotify(L("登录成功"));
    hideLoginNotifyView();
    ZVCloudUtil::sharedSingleton().syncCloudData();
    sendNotificationLoginSuccess();
}
