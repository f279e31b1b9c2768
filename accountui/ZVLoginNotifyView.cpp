/*
 * Builds the login dialog in code and turns its taps into delegate calls. init lays out the rows
 * from top to bottom, each position derived from the one before, then subscribes to the notices
 * that carry a newly registered or reset user name. The three button handlers share one pattern:
 * report to the delegate, slide the dialog back down, drop the keyboard. Sliding is governed by
 * isViewMoved, which moveBy updates when its animation completes, so a raised dialog is not raised
 * again and a resting one is not lowered. The user name check on leaving the field only shows
 * warnings and blocks nothing.
 */
#include "accountui/ZVLoginNotifyView.h"

#include <algorithm>

#include "accountui/ZVAccountForm.h"
#include "accountui/ZVRegisteView.h"
#include "accountui/ZVResetPasswordView.h"
#include "foundation/ZVProgressHud.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/Window.h"
#include "shell/UIColor+ZVThemeManager.h"
#include "shell/UIImage+ZVThemeManager.h"
#include "shell/ZVPreferenceUtil.h"

namespace {

using accountui::L;
ui::Color themeColor(const std::string& n) { return UIColor_ZVThemeManager::colorwithZVDefine(n); }
ui::ImagePtr themeImage(const std::string& n) { return UIImage_ZVThemeManager::ZVimageNamed(n); }

}  // namespace

// Matches the two addObserver calls in init, which registered this as the observer.
ZVLoginNotifyView::~ZVLoginNotifyView() { core::NotificationCenter::defaultCenter().removeObserver(this); }

// Uses shared() for the delegate and the weak reference, so the dialog must already be owned by a
// shared_ptr when this runs.
void ZVLoginNotifyView::init() {
    ZVDialogBaseImageView::init();
    setFrame(ui::Rect(0, 0, kWidth, kHeight));
    labTitle->setText(L("登录"));
    // An aliasing pointer: it shares ownership with the dialog but points at its TextFieldDelegate
    // base, the type the rows are given.
    auto me = std::shared_ptr<ui::TextFieldDelegate>(std::static_pointer_cast<ZVLoginNotifyView>(shared()),
                                                     static_cast<ui::TextFieldDelegate*>(this));
    tfUsername = accountui::addInputRow(*this, 0, kBoxGap, "用户名:", 65, me, "tfUsername");
    if (auto user = ZVPreferenceUtil::getGlobalKey(zvpref::kUserCurrent); user && !user->empty())
        tfUsername->setText(*user);
    tfPassword = accountui::addInputRow(*this, 1, kBoxGap, "密码:", 65, me, "tfPassword");
    tfPassword->setSecureTextEntry(true);
    tfPassword->traits.returnKeyType = ui::ReturnKeyType::Done;
    // These two fields start right after their 65-point captions.
    for (const auto& f : {tfUsername, tfPassword}) {
        // Both fields take their x from row 0's box, 70 points in, and a width of 175. Their y and
        // height stay as addInputRow set them.
        ui::Rect r = f->frame();
        f->setFrame(
            ui::Rect(accountui::inputBoxFrame(*this, 0, kBoxGap).origin.x + 70, r.origin.y, 175, r.size.height));
    }

    // Everything below the password row hangs from this box, so moving or resizing row 1 shifts
    // the check box, the link and the hint together.
    ui::Rect box2 = accountui::inputBoxFrame(*this, 1, kBoxGap);
    double boxY = box2.origin.y + box2.size.height + 23;
    btAutoLoginCheck = ui::create<ui::Button>(ui::Rect(box2.origin.x, boxY, 23, 23));
    btAutoLoginCheck->setBackgroundImage(themeImage("pc_button_nosingle.png"));
    btAutoLoginCheck->setBackgroundImage(themeImage("pc_button_nosingle_yes.png"), ui::StateSelected);
    isChecked = ZVPreferenceUtil::getGlobalBoolKey(zvpref::kIsNeedAutoLogin);
    btAutoLoginCheck->setSelected(isChecked);
    btAutoLoginCheck->addTarget(
        this, [this](ui::Control&) { hitCheckBox(); }, ui::TouchUpInside);
    addSubview(btAutoLoginCheck);
    auto auto_ = ui::create<ui::Label>(ui::Rect(box2.origin.x + 23 + 10, boxY - 5, 70, 30));
    auto_->setText(L("自动登录"));
    auto_->setTextColor(themeColor("color_poptitle_txt"));
    addSubview(auto_);
    // Horizontal positions continue from the caption's frame. Relative to the box's left edge the
    // caption starts at 33 and ends at 103, the separator stands at 126 and the link button starts
    // at 146.
    ui::Rect lf = auto_->frame();
    auto separator =
        ui::create<ui::View>(ui::Rect(lf.origin.x + lf.size.width + 23, lf.origin.y + 6, 1, lf.size.height - 12));
    separator->setBackgroundColor(themeColor("bgcolor_7"));
    addSubview(separator);
    btPasswordLost = ui::create<ui::Button>(ui::Rect(lf.origin.x + lf.size.width + 23 + 20, boxY - 5, 100, 30));
    btPasswordLost->setTitle(L("忘记密码？"));
    btPasswordLost->titleLabel()->setFont(auto_->font());
    btPasswordLost->setTitleColor(themeColor("color_poptitle_txt"));
    // The line is 74 wide and centred at x 46, so it runs from 9 to 83 inside the 100-point
    // button. Interaction is off so that a tap on the line still reaches the button.
    auto underline = ui::create<ui::View>(ui::Rect(0, 0, 100 - 26, 1));
    underline->setCenter(ui::Point(100 / 2.0 - 4, 25));
    underline->setBackgroundColor(ui::Color::black());
    underline->setUserInteractionEnabled(false);
    btPasswordLost->addSubview(underline);
    btPasswordLost->addTarget(
        this, [this](ui::Control&) { hitBtnPasswordLost(); }, ui::TouchUpInside);
    addSubview(btPasswordLost);
    // 300 wide as laid out, but not past the dialog's right edge (the text fits either way).
    labHint = ui::create<ui::Label>(
        ui::Rect(box2.origin.x, boxY + 23 + 10, std::min(300.0, bounds().size.width - box2.origin.x), 25));
    labHint->setFont(ui::Font::systemFont(13));
    labHint->setTextColor(themeColor("color_popinput_txt"));
    labHint->setText(L("提示：应用在Kostrel广电网络下才能正常使用"));
    addSubview(labHint);
    // The base dialog's cancel button serves as the register button here, which is why
    // onHitCancelButton reports a registration request.
    imgvConfirmCancel->btCancel->setTitle(L("注册"));

    auto& center = core::NotificationCenter::defaultCenter();
    // Held weakly by the observers, so that a subscription does not keep the dialog alive.
    std::weak_ptr<ZVLoginNotifyView> weak = std::static_pointer_cast<ZVLoginNotifyView>(shared());
    auto takeName = [weak](const core::Notification& n) {
        auto s = weak.lock();
        // A notice without a name gives no value here, and the field then keeps its text.
        auto name = core::infoGet<std::string>(n.userInfo, "name");
        if (s && name) s->tfUsername->setText(*name);
    };
    center.addObserver(this, ZVRegisteView::kNotiAccountRegisterSuccess, takeName);
    center.addObserver(this, ZVResetPasswordView::kNotiModifySuccess, takeName);
}

// The delegate gets both texts exactly as typed, without any check here. It is held weakly, so
// with no delegate left the tap only lowers the dialog and hides the keyboard.
void ZVLoginNotifyView::onHitConfirmButton(ui::Control*) {
    if (auto d = delegateLoginNotify.lock()) d->onHitConfirmButtonInLoginView(tfUsername->text(), tfPassword->text());
    setFrameMoveDown();
    hideKeyboard();
}

void ZVLoginNotifyView::onHitCancelButton(ui::Control*) {
    if (auto d = delegateLoginNotify.lock()) d->onHitRegisterButtonInLoginView();
    setFrameMoveDown();
    hideKeyboard();
}

void ZVLoginNotifyView::hitBtnPasswordLost() {
    if (auto d = delegateLoginNotify.lock()) d->onHitForgetPasswordButtonInLoginView();
    setFrameMoveDown();
    hideKeyboard();
}

void ZVLoginNotifyView::hitCheckBox() {
    // The stored preference, not the box, is the state.
    bool now = !ZVPreferenceUtil::getGlobalBoolKey(zvpref::kIsNeedAutoLogin);
    isChecked = now;
    btAutoLoginCheck->setSelected(now);
    ZVPreferenceUtil::setGlobalBoolKey(zvpref::kIsNeedAutoLogin, now);
}

// Shifts the dialog vertically by dy over 0.3 seconds; negative is up. isViewMoved changes in the
// completion handler, not at the start, so code that depends on the flag has to let the animation
// finish. The handler goes through a weak pointer and does nothing if the dialog is gone by then.
void ZVLoginNotifyView::moveBy(double dy, bool moved) {
    std::weak_ptr<ZVLoginNotifyView> weak = std::static_pointer_cast<ZVLoginNotifyView>(shared());
    ui::View::animate(
        0.3,
        [this, dy] {
            ui::Rect f = frame();
            setFrame(ui::Rect(f.origin.x, f.origin.y + dy, f.size.width, f.size.height));
        },
        [weak, moved](bool) {
            if (auto s = weak.lock()) s->isViewMoved = moved;
        });
}

// With an offset of 60, a dialog resting at y 139 goes to 79, and setFrameMoveDown returns it to
// 139. The offset must not change while the dialog is raised, or it would come down by a different
// amount.
void ZVLoginNotifyView::setFrameMoveUp() {
    // Only a keyboard on the screen needs room.
    if (!isViewMoved && ui::Keyboard::shared().isOnScreen()) moveBy(-viewMoveOffsetY, true);
}

void ZVLoginNotifyView::setFrameMoveDown() {
    if (isViewMoved) moveBy(viewMoveOffsetY, false);
}

void ZVLoginNotifyView::hideKeyboard() {
    tfUsername->resignFirstResponder();
    tfPassword->resignFirstResponder();
}

void ZVLoginNotifyView::touchesBegan(const ui::TouchSet& touches, const ui::Event& event) {
    ZVDialogBaseImageView::touchesBegan(touches, event);
    setFrameMoveDown();
    hideKeyboard();
}

void ZVLoginNotifyView::textFieldDidBeginEditing(ui::TextField&) { setFrameMoveUp(); }

// Return in the user name passes the focus on to the password and leaves the dialog raised, since
// the keyboard is still needed. Return in the password lowers the dialog and ends editing, without
// confirming the login.
bool ZVLoginNotifyView::textFieldShouldReturn(ui::TextField& field) {
    if (&field == tfPassword.get()) setFrameMoveDown();
    // The field's role, never its text.
    core::log::infof("textfield:%s", field.identifier().c_str());
    field.resignFirstResponder();
    if (&field == tfUsername.get()) tfPassword->becomeFirstResponder();
    return true;
}

// The first rule broken is the only one reported: Chinese characters, then empty, then a length
// outside 4 to 32, then other characters. A single Chinese character is also too short, yet gets
// the Chinese warning. The text itself is left alone.
void ZVLoginNotifyView::textFieldDidEndEditing(ui::TextField& field) {
    if (&field != tfUsername.get()) return;
    const std::string user = field.text();
    auto hud = ZVProgressHud::sharedSingleton();
    if (accountui::isContainChinese(user)) return hud->showErrorWithStatus(L("用户名不能包含中文"), 1.0);
    if (!accountui::present(user)) return hud->showErrorWithStatus(L("用户名不能为空"));
    long long n = accountui::length(user);
    if (n < 4 || n > 32) return hud->showErrorWithStatus(L("用户名为4-32位"), 2.0);
    if (!accountui::isEnglishOrNumberOr_(user)) hud->showErrorWithStatus(L("用户名只能包含字母、数字、下划线。"), 2.0);
}
