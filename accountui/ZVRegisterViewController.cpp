/*
 * Builds the registration form in code, checks the input and sends it to the portal through
 * ZVAccountUtil. viewDidLoad creates the fields that the other methods read, so the view has to be
 * loaded before a submit. A submit runs through the checks in a fixed order and stops at the first
 * failure with a toast; after an accepted registration the name is stored and the page leaves the
 * navigation stack. Cancel takes the same way out without storing anything.
 */
#include "accountui/ZVRegisterViewController.h"

#include "account/ZVAccountUtil.h"
#include "accountui/ZVAccountForm.h"
#include "foundation/ZVBackButton.h"
#include "platform/core/Json.h"
#include "platform/core/Log.h"
#include "platform/core/Text.h"
#include "shell/UIColor+ZVThemeManager.h"
#include "shell/ZVPreferenceUtil.h"

namespace {
using accountui::L;
using accountui::toast;
}  // namespace

// Judges the form of the address only. The limit of 32 characters is the caller's, so
// hitRegisterButton tests it separately afterwards.
bool ZVRegisterViewController::validateUserEmail(const std::string& text) {
    static const char* kPattern =
        "(?i)^([a-zA-Z0-9]+[_|-|.]?)*[a-zA-Z0-9]+@([a-zA-Z0-9]+[_|-|.]?)*[a-zA-Z0-9]+.[a-zA-Z]{2,3}$";
    bool ok = core::text::matchesWhole(text, kPattern);
    // The address itself stays out of the log.
    core::log::infof("email isNumbericString: %s", ok ? "YES" : "NO");
    return ok;
}

void ZVRegisterViewController::viewDidLoad() {
    ZVLogoAndRemoteViewController::viewDidLoad();
    auto self = std::static_pointer_cast<ZVRegisterViewController>(sharedController());
    // The button handlers hold the controller weakly. The controller owns the buttons and they own
    // the handlers, so a strong pointer would keep all of them alive for good.
    std::weak_ptr<ZVRegisterViewController> weak = self;
    installBackButton(*this);
    auto root = view();
    // Points at the TextFieldDelegate base but shares ownership with the controller, so no second,
    // independent owner of the same object arises.
    auto me = std::shared_ptr<ui::TextFieldDelegate>(self, static_cast<ui::TextFieldDelegate*>(this));
    auto row = [&](int i, const char* caption, const char* placeholder, const char* role) {
        // Rows are 50 points apart: the four visible ones start at 30, 80, 130 and 180, and the
        // last ends at 216, clear of the buttons at 240. A fifth row would start at 230 and run
        // into them.
        double y = 30 + i * 50.0;
        auto label = ui::create<ui::Label>(ui::Rect(10, y, 80, 36));
        label->setText(L(caption));
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setTextColor(UIColor_ZVThemeManager::colorwithZVDefine("color_popinput_txt"));
        root->addSubview(label);
        auto f = ui::create<ui::TextField>(ui::Rect(95, y, 180, 36));
        f->borderStyle = ui::BorderStyle::RoundedRect;
        f->setPlaceholder(L(placeholder));
        f->traits.keyboardType = ui::KeyboardType::ASCIICapable;
        f->traits.returnKeyType = ui::ReturnKeyType::Done;
        f->delegate = me;
        f->setIdentifier(role);
        root->addSubview(f);
        return f;
    };
    username = row(0, "用户名:", "4-32位字母数字组合", "username");
    password = row(1, "密码:", "6-32位字母数字组合", "password");
    password->setSecureTextEntry(true);
    passwordRe = row(2, "确认密码:", "重复输入密码", "passwordRe");
    passwordRe->setSecureTextEntry(true);
    email = row(3, "电子邮件:", "邮箱用于找回密码", "email");
    // Replaces the ASCII keyboard that row() gives every field.
    email->traits.keyboardType = ui::KeyboardType::EmailAddress;
    // These fields share one frame, which also overlaps the buttons, so they can only be used
    // while hidden. They get no delegate either.
    auto hidden = [&](const char* placeholder, const char* role) {
        auto f = ui::create<ui::TextField>(ui::Rect(95, 230, 180, 36));
        f->setPlaceholder(L(placeholder));
        f->setIdentifier(role);
        f->setHidden(true);
        root->addSubview(f);
        return f;
    };
    phoneNumber = hidden("手机号码", "phoneNumber");
    CANumber = hidden("CA卡号", "CANumber");
    CAPassword = hidden("CA密码", "CAPassword");
    btSubmit = ui::Button::withType(ui::Button::Type::System);
    btSubmit->setFrame(ui::Rect(60, 240, 80, 40));
    btSubmit->setTitle(L("提交"));
    btSubmit->addTarget(
        this,
        [weak](ui::Control&) {
            if (auto s = weak.lock()) s->hitRegisterButton();
        },
        ui::TouchUpInside);
    root->addSubview(btSubmit);
    btCancel = ui::Button::withType(ui::Button::Type::System);
    btCancel->setFrame(ui::Rect(180, 240, 80, 40));
    btCancel->setTitle(L("取消"));
    btCancel->addTarget(
        this,
        [weak](ui::Control&) {
            if (auto s = weak.lock()) s->hitCancel();
        },
        ui::TouchUpInside);
    root->addSubview(btCancel);
}

void ZVRegisterViewController::resignAll() {
    // The fields are null until viewDidLoad has run, hence the test before each call.
    for (const auto& f : {username, phoneNumber, password, passwordRe, email, CANumber, CAPassword})
        if (f) f->resignFirstResponder();
}

void ZVRegisterViewController::viewWillDisappear(bool animated) {
    ZVLogoAndRemoteViewController::viewWillDisappear(animated);
    isViewMoved = false;
    resignAll();
}

void ZVRegisterViewController::hitRegisterButton() {
    resignAll();
    const std::string user = username->text(), mail = email->text(), pass = password->text(),
                      again = passwordRe->text();
    auto len = [](const std::string& s) { return accountui::length(s); };
    if (user.empty()) return toast(L("用户名不能为空"));
    if (len(user) < 4) return toast(L("用户名长度不能小于4位"));
    if (len(user) > 32) return toast(L("用户名过长"));
    // Must come before the general character check, which would refuse the same names with a less
    // helpful message: 张三abcd has a valid length of six and is told about the Chinese characters.
    if (accountui::isContainChinese(user)) return toast(L("用户名不能包含中文字符"));
    // 4 to 32 letters, digits and underscores, as the length checks and the service allow.
    if (!accountui::isEnglishOrNumberOr_(user)) return toast(L("用户名仅能包含数字字母或下划线"));
    if (mail.empty()) return toast(L("Email不能为空"));
    if (!validateUserEmail(mail)) return toast(L("请输入正确Email地址"));
    if (len(mail) > 32) return toast(L("邮箱地址过长"));
    if (pass.empty()) return toast(L("密码不能为空"));
    if (len(pass) < 6) return toast(L("密码长度不能小于6位"));
    if (len(pass) > 32) return toast(L("密码过长"));
    if (!accountui::isEnglishOrNumberOr_(pass)) return toast(L("密码仅能包含数字字母或下划线"));
    // No separate test for an empty repeat is needed, because pass is known to be non-empty here
    // and an empty text differs from it.
    if (again != pass) return toast(L("两次输入的密码不一致"));
    // The call below passes its own "0" literals and doesn't read these fields, so a change to one
    // has to be made to the other.
    phoneNumber->setText("0");
    CANumber->setText("0");
    CAPassword->setText("0");
    core::ErrorPtr error;
    int result = ZVAccountUtil::sharedSingleton()->regist(user, "0", mail, pass, again, "0", "0", &error);
    // Any result but 0 gives the same message and leaves the form open with its contents, so the
    // user can submit again.
    if (result != 0) return toast(L("注册失败，请稍后重试"));
    toast(L("注册成功"));
    ZVPreferenceUtil::setGlobalKey(zvpref::kUsernameInTextFieldShow, user);
    backAction();
}

void ZVRegisterViewController::backAction() {
    // Outside a navigation controller there is nothing to pop and the call does nothing.
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

bool ZVRegisterViewController::textFieldShouldReturn(ui::TextField& field) {
    // Logs which field it was, never what was typed in it.
    core::log::infof("textfield:%s", field.identifier().c_str());
    field.resignFirstResponder();
    return true;
}
