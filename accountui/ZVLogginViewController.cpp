/*
 * Builds two login forms, a full page and a smaller start-up panel, from the same field and
 * checkBox helpers. A tap on the page first probes the network for apIp and apMac, and the login
 * itself runs in startLogin, with those values or without them. The panel skips the probe and logs
 * in directly. Both end a successful login by storing the credentials and token through
 * storeSuccessfulLogin and then starting a cloud sync. The page also switches between its form and
 * the register and reset dialogs by hiding and showing views.
 */
#include "accountui/ZVLogginViewController.h"

#include "account/ZVAccountUtil.h"
#include "accountui/ZVAccountForm.h"
#include "foundation/NSTimer+Blcoks.h"
#include "foundation/ZVBackButton.h"
#include "foundation/ZVHudNotify.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Log.h"
#include "portal/PortalPreferences.h"
#include "shell/UIColor+ZVThemeManager.h"
#include "shell/UIImage+ZVThemeManager.h"
#include "shell/ZVOperatorNetworkProbe.h"
#include "shell/ZVPreferenceUtil.h"
#include "shell/ZVSystemUtil.h"
#include "store/ZVCloudUtil.h"

namespace {

using accountui::L;
using accountui::toast;
ui::Color themeColor(const std::string& n) { return UIColor_ZVThemeManager::colorwithZVDefine(n); }
ui::ImagePtr themeImage(const std::string& n) { return UIImage_ZVThemeManager::ZVimageNamed(n); }

// Adds background, caption and input to the parent as siblings and returns only the input. In a
// parent 305 wide the background starts at x = 43 and the input at x = 113 with width 144, which
// leaves 5 free at the right edge.
std::shared_ptr<ui::TextField> field(ui::View& parent, double y, const char* caption,
                                     const std::shared_ptr<ui::TextFieldDelegate>& delegate, const char* role) {
    double w = parent.bounds().size.width;
    auto box = ui::create<ui::ImageView>(ui::Rect((w - 219) / 2, y, 219, 41));
    box->setImage(themeImage("pc_inputbox_another.png"));
    parent.addSubview(box);
    auto label = ui::create<ui::Label>(ui::Rect((w - 219) / 2 + 5, y + 5.5, 60, 30));
    label->setText(L(caption));
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setTextColor(themeColor("color_popinput_txt"));
    parent.addSubview(label);
    auto f = ui::create<ui::TextField>(ui::Rect((w - 219) / 2 + 70, y + 5.5, 219 - 75, 30));
    f->textColor = themeColor("color_popinput_txt");
    f->traits.autocapitalizationType = ui::Capitalization::None;
    f->traits.keyboardType = ui::KeyboardType::ASCIICapable;
    f->traits.returnKeyType = ui::ReturnKeyType::Done;
    f->delegate = delegate;
    // The role is a fixed identifier, unlike the caption, which goes through L.
    f->setIdentifier(role);
    parent.addSubview(f);
    return f;
}

std::shared_ptr<ui::Button> checkBox(ui::View& parent, ui::Rect frame, std::function<void()> onTap) {
    auto box = ui::create<ui::Button>(frame);
    box->setBackgroundImage(themeImage("pc_button_nosingle.png"));
    box->setBackgroundImage(themeImage("pc_button_nosingle_yes.png"), ui::StateSelected);
    // The box starts from the stored preference. A tap does not change it here; onTap has to do
    // that.
    box->setSelected(ZVPreferenceUtil::getGlobalBoolKey(zvpref::kIsNeedAutoLogin));
    box->addTarget(
        nullptr, [onTap = std::move(onTap)](ui::Control&) { onTap(); }, ui::TouchUpInside);
    parent.addSubview(box);
    return box;
}

// The preference, not the box, is the state.
bool toggleAutoLogin(ui::Button& box) {
    // The new value comes from the preference even if the box is out of step: with the preference
    // on and the box showing off, a tap stores off and the box stays off.
    bool now = !ZVPreferenceUtil::getGlobalBoolKey(zvpref::kIsNeedAutoLogin);
    ZVPreferenceUtil::setGlobalBoolKey(zvpref::kIsNeedAutoLogin, now);
    box.setSelected(now);
    return now;
}

}  // namespace

// Call this only after a login has succeeded, since it replaces the remembered user and password
// without checking them. The same name goes under three keys; the first of them refills the page's
// name field in viewWillAppear.
void accountui::storeSuccessfulLogin(const std::string& user, const std::string& password, const std::string& token) {
    ZVPreferenceUtil::setGlobalKey(zvpref::kUsernameInTextFieldShow, user);
    ZVPreferenceUtil::setGlobalKey(zvpref::kUserCurrent, user);
    ZVPreferenceUtil::setGlobalKey(zvpref::kUsernameAutoLogin, user);
    ZVPreferenceUtil::setGlobalKey(zvpref::kPasswordAutoLogin, password);
    portal::prefs::setUserToken(user, token);
}

// ---- the login page ----

ZVLogginViewController::~ZVLogginViewController() {
    // Stops a fallback that is still pending when the page goes away.
    if (registerTimer) registerTimer->invalidate();
}

void ZVLogginViewController::viewDidLoad() {
    ZVLogoAndRemoteViewController::viewDidLoad();
    auto self = std::static_pointer_cast<ZVLogginViewController>(sharedController());
    // The button handlers capture this weak pointer. A shared one would make the controller own
    // itself through its own buttons and never be freed.
    std::weak_ptr<ZVLogginViewController> weak = self;
    installBackButton(*this);
    auto root = view();
    ui::Size size = root->bounds().size;
    // The whole form hangs under this one view, so hiding it hides every field and button at once.
    viewBgLogin = ui::create<ui::View>(root->bounds());
    root->addSubview(viewBgLogin);
    auto me = std::shared_ptr<ui::TextFieldDelegate>(self, static_cast<ui::TextFieldDelegate*>(this));
    username = field(*viewBgLogin, 60, "用户名:", me, "username");
    password = field(*viewBgLogin, 126, "密码:", me, "password");
    password->setSecureTextEntry(true);
    double x = (size.width - 219) / 2;
    // The row starts 25 below the password background: 126 + 41 + 25 = 192.
    double boxY = 126 + 41 + 25;
    butCheckBox = checkBox(*viewBgLogin, ui::Rect(x, boxY, 23, 23), [weak] {
        if (auto s = weak.lock()) s->hitCheckBox();
    });
    // Copies the state that checkBox has just read from the preference.
    isChecked = butCheckBox->isSelected();
    auto autoLabel = ui::create<ui::Label>(ui::Rect(x + 33, boxY - 3.5, 70, 30));
    autoLabel->setText(L("自动登录"));
    autoLabel->setTextColor(themeColor("color_bg_txt_1"));
    viewBgLogin->addSubview(autoLabel);
    auto separator = ui::create<ui::View>(ui::Rect(x + 33 + 70 + 10, boxY + 2, 1, 19));
    separator->setBackgroundColor(themeColor("bgcolor_8"));
    viewBgLogin->addSubview(separator);
    btnForgetPassword = ui::create<ui::Button>(ui::Rect(x + 33 + 70 + 20, boxY - 3.5, 100, 30));
    btnForgetPassword->setTitle(L("忘记密码？"));
    btnForgetPassword->addTarget(
        this,
        [weak](ui::Control&) {
            if (auto s = weak.lock()) s->onHitBtnForgetPassword();
        },
        ui::TouchUpInside);
    viewBgLogin->addSubview(btnForgetPassword);
    // The row is 23 high and a gap of 25 follows, so the button's top is at 192 + 48 = 240.
    btLogin = ui::create<ui::Button>(ui::Rect(x, boxY + 23 + 25, 219, 41));
    btLogin->setBackgroundImage(themeImage("pc_button_login.png"));
    btLogin->setTitle(L("登录"));
    btLogin->addTarget(
        this,
        [weak](ui::Control&) {
            if (auto s = weak.lock()) s->login();
        },
        ui::TouchUpInside);
    viewBgLogin->addSubview(btLogin);
    // Placed 25 below the login button: 240 + 41 + 25 = 306.
    btRegister = ui::create<ui::Button>(ui::Rect(x, boxY + 23 + 25 + 41 + 25, 219, 41));
    btRegister->setBackgroundImage(themeImage("pc_button_black.png"));
    btRegister->setTitle(L("注册"));
    btRegister->addTarget(
        this,
        [weak](ui::Control&) {
            if (auto s = weak.lock()) s->hitRegiste();
        },
        ui::TouchUpInside);
    viewBgLogin->addSubview(btRegister);

    // Centres a dialog at y = 30 and writes its move offset into the dialog's own field through
    // the reference. The offset grows as the space under the dialog shrinks: with a page 460 high
    // and a dialog 300 high, 216 - (460 - 30 - 300 + 44) = 42.
    auto place = [&](ZVDialogBaseImageView& d, double& offset) {
        ui::Rect f = d.frame();
        d.setFrame(ui::Rect((size.width - f.size.width) / 2, 30, f.size.width, f.size.height));
        f = d.frame();
        offset = 216 - (size.height - f.origin.y - f.size.height + 44);
        d.setHidden(true);
        // Dialogs are added to the root and not to viewBgLogin, otherwise they would vanish
        // together with the form.
        root->addSubview(d.shared());
    };
    viewRegister = ui::create<ZVRegisteView>();
    viewRegister->delegateRegisteView =
        std::shared_ptr<ZVRegisteViewDelegate>(self, static_cast<ZVRegisteViewDelegate*>(this));
    place(*viewRegister, viewRegister->viewMoveOffsetY);
    viewResetPassword = ui::create<ZVResetPasswordView>();
    viewResetPassword->delegateResetPasswordView =
        std::shared_ptr<ZVResetPasswordViewDelegate>(self, static_cast<ZVResetPasswordViewDelegate*>(this));
    place(*viewResetPassword, viewResetPassword->viewMoveOffsetY);
}

void ZVLogginViewController::viewWillAppear(bool animated) {
    ZVLogoAndRemoteViewController::viewWillAppear(animated);
    // A handed-over name wins even when it is empty, while a remembered name is used only if it
    // has text. With neither, the field keeps its content. This runs at every appearance, so it
    // can replace what was typed before.
    if (prefilledUserName) username->setText(*prefilledUserName);
    else if (auto shown = ZVPreferenceUtil::getGlobalKey(zvpref::kUsernameInTextFieldShow); shown && !shown->empty())
        username->setText(*shown);
}

void ZVLogginViewController::hitCheckBox() { isChecked = toggleAutoLogin(*butCheckBox); }

void ZVLogginViewController::login() {
    username->resignFirstResponder();
    password->resignFirstResponder();
    // Checked before the progress display, the timer and the probe, so an incomplete form starts
    // nothing that would need stopping.
    if (username->text().empty() || password->text().empty()) return toast(L("用户名或密码不能为空！"));
    ZVHudNotify::sharedSingleton()->showStrMesgWithJuHua(L("正在登录"));
    loginStarted = false;
    // Each tap gets its own number, which the probe callbacks carry along. After a second tap
    // attempt is 2, so a late answer to the first one, with tap 1, is dropped.
    int tap = ++attempt;
    std::weak_ptr<ZVLogginViewController> weak = std::static_pointer_cast<ZVLogginViewController>(sharedController());
    // The timer callback carries no tap number, so a timer left from an earlier tap would cut the
    // new attempt's waiting time short.
    if (registerTimer) registerTimer->invalidate();
    // Fires once: if no probe result has started the login within kFallbackSeconds, it goes ahead
    // without the two values.
    registerTimer = NSTimer_Blcoks::scheduledTimerWithTimeInterval(
        kFallbackSeconds,
        [weak](core::Timer&) {
            if (auto s = weak.lock()) s->loginFalied();
        },
        false);
    core::Json config = ZVSystemUtil::sharedSingleton().getConfigUseCache("204", nullptr);
    const core::Json* entry = core::json::find(config, "204");
    // A missing entry or one that is not a string gives an empty url instead of an exception from
    // get.
    std::string url = entry && entry->is_string() ? entry->get<std::string>() : std::string();
    ZVOperatorNetworkProbe::probe(
        url, kProbeTimeout,
        [weak, tap](const std::string& next) {
            auto s = weak.lock();
            if (!s || s->attempt != tap) return;
            core::log::infof("onHitBtnRegist send Http Get request:%s", next.c_str());
            auto v = ZVOperatorNetworkProbe::parseRedirectUrl(next);
            // A redirect carrying only one of the two values is not enough; the attempt goes on
            // waiting for another result or the timer.
            if (!v.apIp.empty() && !v.apMac.empty()) s->loginWith(v.apIp, v.apMac);
        },
        [](const ZVOperatorNetworkProbe::Values& v) { return !v.apIp.empty() && !v.apMac.empty(); },
        [weak, tap](int status) {
            auto s = weak.lock();
            // Only a 200 starts the login without the values. Any other status leaves it to the
            // timer.
            if (s && s->attempt == tap && status == 200) s->loginFalied();
        });
}

void ZVLogginViewController::loginWith(const std::string& apIp, const std::string& apMac) { startLogin(apIp, apMac); }

void ZVLogginViewController::startLogin(const std::string& apIp, const std::string& apMac) {
    // The probe callbacks and the timer can all arrive here for one tap. The first sets the flag
    // and the rest return, until login() clears it for the next tap.
    if (loginStarted) return;
    loginStarted = true;
    // The login is under way, so the fallback is no longer needed.
    if (registerTimer) registerTimer->invalidate();
    registerTimer.reset();
    ZVError error;
    ZVAccountUtil::Text token;
    // Turns an empty string into an unset value, so the login call can tell "not known" from a
    // real value.
    auto given = [](const std::string& v) { return v.empty() ? ZVAccountUtil::Text() : ZVAccountUtil::Text(v); };
    // The fields are read now and not at the tap; the same copies are used for the login and for
    // storing.
    const std::string user = username->text(), pass = password->text();
    int result = ZVAccountUtil::sharedSingleton()->login4Kostrel(user, pass, &token, given(apIp), given(apMac), &error);
    // Hidden before the result is examined, so every return below leaves no progress display
    // behind.
    ZVHudNotify::sharedSingleton()->hideHudNotify();
    // Zero means success. A failure shows the message from the error if it has text, otherwise the
    // fixed wording.
    if (result != 0) {
        auto message = error.errorMessage();
        return toast(message && !message->empty() ? *message : L("用户名或密码错误"));
    }
    // storeSuccessfulLogin needs a token, so a zero result without one stops here before any
    // preference is written.
    if (!token) {
        core::log::info("login succeeded without a token");
        return;
    }
    accountui::storeSuccessfulLogin(user, pass, *token);
    toast(L("登录成功"));
    backAction();
    ZVCloudUtil::sharedSingleton().syncCloudData();
}

void ZVLogginViewController::hitRegiste() {
    viewBgLogin->setHidden(true);
    viewRegister->setHidden(false);
}

void ZVLogginViewController::onHitBtnForgetPassword() {
    viewBgLogin->setHidden(true);
    // The register dialog is hidden as well, so that the reset dialog is the only one showing.
    viewRegister->setHidden(true);
    viewResetPassword->setHidden(false);
}

void ZVLogginViewController::onHitCancelButtonInRegisteView() {
    viewBgLogin->setHidden(false);
    viewRegister->setHidden(true);
}

void ZVLogginViewController::onHitCancelButtonInResetPasswordView() {
    viewBgLogin->setHidden(false);
    viewRegister->setHidden(true);
    viewResetPassword->setHidden(true);
}

void ZVLogginViewController::backAction() {
    std::shared_ptr<ui::ViewController> holder = sharedController();
    // Inside a navigation controller it is that controller which was presented, so it is the one
    // asked for its presenter. A page that was not presented stays where it is.
    if (auto nav = navigationController()) holder = nav;
    if (holder->presentingViewController()) holder->presentingViewController()->dismissViewControllerAnimated(true);
}

bool ZVLogginViewController::textFieldShouldReturn(ui::TextField& f) {
    // Return only drops the keyboard; it does not start the login.
    f.resignFirstResponder();
    return true;
}

// ---- the start-up panel ----

void ZVStartUpLoggingView::init() {
    ui::View::init();
    // The size is fixed whatever frame the panel was created with, and it must be set before
    // field() runs, because field() centres itself using the parent's bounds.
    setFrame(ui::Rect(0, 0, 305, 375));
    setBackgroundColor(themeColor("bgcolor_8"));
    auto me = std::shared_ptr<ui::TextFieldDelegate>(std::static_pointer_cast<ZVStartUpLoggingView>(shared()),
                                                     static_cast<ui::TextFieldDelegate*>(this));
    username = field(*this, 40, "用户名:", me, "username");
    username->setPlaceholder(L("4-32位字母数字"));
    password = field(*this, 100, "密码:", me, "password");
    password->setPlaceholder(L("6-32位字母数字"));
    password->setSecureTextEntry(true);
    double x = (305 - 219) / 2.0;
    // The handler is built before butCheckBox is assigned, so it captures the member's address and
    // reads the button at tap time. That address is valid only as long as the panel exists.
    std::shared_ptr<ui::Button>* box = &butCheckBox;
    butCheckBox = checkBox(*this, ui::Rect(x, 166, 23, 23), [box] {
        if (*box) toggleAutoLogin(**box);
    });
    auto autoLabel = ui::create<ui::Label>(ui::Rect(x + 33, 162.5, 70, 30));
    autoLabel->setText(L("自动登录"));
    autoLabel->setTextColor(themeColor("color_bg_txt_1"));
    addSubview(autoLabel);
    btLogin = ui::create<ui::Button>(ui::Rect(x, 214, 219, 41));
    btLogin->setBackgroundImage(themeImage("pc_button_login.png"));
    btLogin->setTitle(L("登录"));
    btLogin->addTarget(
        this, [this](ui::Control&) { login(); }, ui::TouchUpInside);
    addSubview(btLogin);
    btCancel = ui::create<ui::Button>(ui::Rect(x, 280, 219, 41));
    btCancel->setBackgroundImage(themeImage("pc_button_canceled.png"));
    btCancel->setTitle(L("取消"));
    btCancel->addTarget(
        this, [this](ui::Control&) { onHitCancle(); }, ui::TouchUpInside);
    addSubview(btCancel);
}

// Makes a single direct login call with no probe, timer or attempt counter, and checks the result
// as soon as the call returns.
void ZVStartUpLoggingView::login() {
    const std::string user = username->text(), pass = password->text();
    if (user.empty() || pass.empty()) return toast(L("用户名或密码不能为空！"));
    auto notifier = ZVHudNotify::sharedSingleton();
    notifier->showStrMesgWithJuHua(L("正在登录"));
    ZVAccountUtil::Text token;
    core::ErrorPtr error;
    ZVAccountUtil::sharedSingleton()->login(user, pass, &token, &error);
    notifier->hideHudNotify();
    // A login succeeded when no error came back and a token did.
    if (error || !token || token->empty()) return toast(L("用户名或密码错误"));
    accountui::storeSuccessfulLogin(user, pass, *token);
    toast(L("登录成功"));
    ZVCloudUtil::sharedSingleton().syncCloudData();
    // Comes last because the parent view may hold the final reference to the panel; no member may
    // be touched after it.
    removeFromSuperview();
}

void ZVStartUpLoggingView::onHitCancle() {
    // Cancelling only informs the delegate. Unlike a successful login, it does not remove the
    // panel, so that is left to the delegate.
    if (auto d = delegate.lock()) d->onHitButtonCancle();
}

bool ZVStartUpLoggingView::textFieldShouldReturn(ui::TextField& f) {
    f.resignFirstResponder();
    return true;
}
