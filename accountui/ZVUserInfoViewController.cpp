/*
 * Builds the account page in code, fills it from a background request and changes the password in
 * two ways: through a modal dialog on the key window, or through inline fields that may be absent.
 * viewDidLoad creates the labels before loadUserInfo starts; that fetches on the global queue and
 * writes the labels on the main one. The balance stored there is what the recharge page receives
 * later. The two setFrameMove methods share isViewMoved and viewMoveOffsetY, so the page shifts
 * once and returns by the same amount.
 */
#include "accountui/ZVUserInfoViewController.h"

#include "account/ZVAccountUtil.h"
#include "accountui/ZVAccountForm.h"
#include "foundation/ZVBackButton.h"
#include "foundation/ZVTimeUtil.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/Settings.h"
#include "platform/core/Text.h"
#include "platform/ui/Window.h"
#include "screens/ZVScreens.h"
#include "shell/UIColor+ZVThemeManager.h"
#include "shell/UIImage+ZVThemeManager.h"
#include "shell/ZVPreferenceUtil.h"

namespace {

using accountui::L;
ui::Color themeColor(const std::string& n) { return UIColor_ZVThemeManager::colorwithZVDefine(n); }
ui::ImagePtr themeImage(const std::string& n) { return UIImage_ZVThemeManager::ZVimageNamed(n); }

// Both settings must be filled before any account counts as the test user, though only the name is
// compared. The empty check also keeps an empty current user from matching an unset name.
bool isTestUser(const std::string& user) {
    std::string test = core::settings::text("account.testUser");
    return !test.empty() && !core::settings::text("account.testPassword").empty() && user == test;
}

// The single rule for "absent": a missing value, null, an empty string and any type other than
// string or number all give nullopt. A number is written in its JSON form, so 12.5 becomes "12.5",
// while the string "12.50" keeps its zero.
std::optional<std::string> presentText(const std::optional<core::Json>& v) {
    if (!v || v->is_null()) return std::nullopt;
    if (v->is_string()) {
        auto s = v->get<std::string>();
        return s.empty() ? std::nullopt : std::optional<std::string>(s);
    }
    if (v->is_number()) return v->dump();
    return std::nullopt;
}

}  // namespace

// Absent text and text that does not parse both end as an empty string, so the label simply stays
// blank. For example, "20250101083000" becomes "2025-01-01 08:30".
std::string ZVUserInfoViewController::timeText(const std::optional<core::Json>& value) {
    auto text = presentText(value);
    if (!text) return {};
    auto date = ZVTimeUtil::fullDateForTimeString(*text);
    return date ? ZVTimeUtil::getDateFormateyyyyMMddHHmm(*date) : std::string();
}

// Returns the amount without its unit; loadUserInfo adds that for the label and keeps the bare
// amount for the recharge page.
std::optional<std::string> ZVUserInfoViewController::balanceText(const std::optional<core::Json>& value) {
    return presentText(value);
}

void ZVUserInfoViewController::viewDidLoad() {
    ZVLogoAndRemoteViewController::viewDidLoad();
    auto self = std::static_pointer_cast<ZVUserInfoViewController>(sharedController());
    // The button handlers capture this weak pointer. The page owns its buttons, so a strong
    // capture would form a cycle and the page would never be freed.
    std::weak_ptr<ZVUserInfoViewController> weak = self;
    installBackButton(*this);

    auto root = view();
    double w = root->bounds().size.width;
    viewUserInfo = ui::create<ui::View>(ui::Rect(0, 0, w, root->bounds().size.height - 44));
    viewUserInfo->setBackgroundColor(themeColor("color_bg_1"));
    root->addSubview(viewUserInfo);
    auto head = ui::create<ui::ImageView>(ui::Rect((w - 89) / 2, 20, 89, 89));
    head->setImage(themeImage("pc_pic_userhead.png"));
    viewUserInfo->addSubview(head);
    labUsername = ui::create<ui::Label>(ui::Rect((w - 219) / 2, 20 + 89 + 5, 219, 30));
    labUsername->setFont(ui::Font::systemFont(18));
    labUsername->setTextAlignment(ui::TextAlignment::Center);
    labUsername->setTextColor(themeColor("color_bg_txt_1"));
    viewUserInfo->addSubview(labUsername);

    // value points at one of the page's label members, so the loop can create each label and leave
    // it where loadUserInfo finds it.
    struct Row {
        const char* mark;
        const char* icon;
        const char* caption;
        double captionWidth;
        std::shared_ptr<ui::Label>* value;
    };
    const Row rows[] = {
        {"othercolor_8", "pc_icon_registtime.png", "注册时间", 70, &labTimeRegiste},
        {"othercolor_9", "pc_icon_thelasttime.png", "上次登录时间", 100, &labTimeLastLogin},
        {"othercolor_5", "pc_icon_broadband.png", "宽带到期时间", 100, &labBankDate},
        {"othercolor_9", "pc_icon_accountbalance.png", "账户余额", 100, &labAccountBalance},
    };
    // The bound must match the table. Rows are 50 high from y = 140, so the last one ends at 340
    // and the recharge button starts at 350; a fifth row would end at 390 and cover that button.
    for (int i = 0; i < 4; ++i) {
        const Row& r = rows[i];
        auto row = ui::create<ui::View>(ui::Rect(20, 140 + 50.0 * i, 280, 50));
        row->setBackgroundColor(ui::Color::clear());
        auto mark = ui::create<ui::View>(ui::Rect(3, 28, 2, 15));
        mark->setBackgroundColor(themeColor(r.mark));
        row->addSubview(mark);
        auto icon = ui::create<ui::ImageView>(ui::Rect(3 + 2 + 9, 29, 13, 13));
        icon->setImage(themeImage(r.icon));
        row->addSubview(icon);
        auto caption = ui::create<ui::Label>(ui::Rect(14 + 13 + 10, 18, r.captionWidth, 30));
        caption->setText(L(r.caption));
        caption->setFont(ui::Font::systemFont(14));
        caption->setTextColor(themeColor("color_bg_txt_1"));
        row->addSubview(caption);
        auto line = ui::create<ui::ImageView>(ui::Rect(0, 49, 280, 1));
        line->setImage(themeImage("live_line_leftright_1.png"));
        row->addSubview(line);
        *r.value = ui::create<ui::Label>(ui::Rect(280 - 160, 18, 160, 30));
        (*r.value)->setTextAlignment(ui::TextAlignment::Right);
        (*r.value)->setTextColor(themeColor("color_bg_txt_1"));
        row->addSubview(*r.value);
        viewUserInfo->addSubview(row);
    }
    // Decided once, while the page is built. For the test user btRecharge stays null, so code that
    // uses it has to check.
    if (!isTestUser(ZVPreferenceUtil::currentUser())) {
        double right = 20 + 280 - 5;
        btRecharge = ui::create<ui::Button>(ui::Rect(right - 40, 140 + 200 + 10, 40, 30));
        btRecharge->setTitle(L("充值"));
        btRecharge->setTitleColor(themeColor("textcolor_1"));
        btRecharge->setTitleColor(themeColor("textcolor_8"), ui::StateSelected);
        auto underline = ui::create<ui::View>(ui::Rect(0, 28, 40, 2));
        underline->setBackgroundColor(themeColor("bgcolor_5"));
        // Takes the underline out of touch handling, so a tap on that strip still counts for the
        // button below it.
        underline->setUserInteractionEnabled(false);
        btRecharge->addSubview(underline);
        btRecharge->addTarget(
            this,
            [weak](ui::Control&) {
                if (auto s = weak.lock()) s->onHitRechargeBtn();
            },
            ui::TouchUpInside);
        viewUserInfo->addSubview(btRecharge);
    }
    btResetPassword = ui::create<ui::Button>(ui::Rect((w - 219) / 2, 410, 219, 42));
    btResetPassword->setBackgroundImage(themeImage("pc_button_black.png"));
    btResetPassword->setTitle(L("修改密码"));
    btResetPassword->addTarget(
        this,
        [weak](ui::Control&) {
            if (auto s = weak.lock()) s->onHitResetPasswordButton();
        },
        ui::TouchUpInside);
    viewUserInfo->addSubview(btResetPassword);
    // Comes last because the answer is written into the labels created above.
    loadUserInfo();
}

void ZVUserInfoViewController::loadUserInfo() {
    // A strong pointer, unlike in the button handlers: it keeps the page and its labels alive
    // until the answer has been handled, even if the page is closed meanwhile. It ends with the
    // two blocks, so no cycle remains.
    auto self = std::static_pointer_cast<ZVUserInfoViewController>(sharedController());
    // Read before leaving this thread, so the request names the account that was current when
    // loading began.
    std::string user = ZVPreferenceUtil::currentUser();
    core::dispatch::global().async([self, user] {
        ZVError error;
        auto info = ZVAccountUtil::sharedSingleton()->getUserInfo(user, &error);
        // The request may block the worker, but the labels and balance are touched on the main
        // queue.
        core::dispatch::main().async([self, info] {
            self->labUsername->setText(ZVPreferenceUtil::currentUser());
            // Without a record the three time labels keep the blank they were created with; only
            // the balance gets a substitute text below.
            if (info) {
                // Wraps an optional string as JSON, so timeText can serve these two fields as well
                // as the expiry date.
                auto asJson = [](const ZVUserInfo::Text& t) -> std::optional<core::Json> {
                    if (!t) return std::nullopt;
                    return core::Json(*t);
                };
                self->labTimeRegiste->setText(timeText(asJson(info->createTime())));
                self->labTimeLastLogin->setText(timeText(asJson(info->lastLoginTime())));
                self->labBankDate->setText(timeText(info->radiusEndDate()));
            }
            auto b = info ? balanceText(info->balance()) : std::nullopt;
            // The stored balance has no unit but the label does: "12.50" is kept and "12.50元" is
            // shown. The substitute already contains the unit, so with no balance both hold
            // "0.0元".
            self->balance = b ? *b : L("0.0元");
            self->labAccountBalance->setText(b ? *b + L("元") : L("0.0元"));
        });
    });
}

// When the page sits in a navigation controller, that controller is the one that was presented, so
// its presenter must do the dismissing. If nothing presented the page, this does nothing.
void ZVUserInfoViewController::backAction() {
    std::shared_ptr<ui::ViewController> holder = sharedController();
    if (auto nav = navigationController()) holder = nav;
    if (holder->presentingViewController()) holder->presentingViewController()->dismissViewControllerAnimated(true);
}

void ZVUserInfoViewController::onHitRechargeBtn() {
    // Passes whatever balance holds now; before the answer arrives that is the initial "0.0元".
    auto screen = ZVScreens::open().recharge(balance);
    if (auto nav = navigationController()) nav->presentViewController(screen, false);
    else presentViewController(screen, false);
}

void ZVUserInfoViewController::onHitResetPasswordButton() {
    auto window = ui::Application::shared().keyWindow();
    if (!window) return;
    // A new dialog on every tap, so nothing typed into an earlier one carries over.
    passwordModifyView = ui::create<ZVPasswordModifyView>();
    ui::Rect f = passwordModifyView->frame();
    double h = view()->bounds().size.height;
    // The lower the dialog's bottom edge, the further it has to move. With h = 460 and a dialog at
    // y = 60 that is 300 high, the bracket gives 460 - 60 - 300 + 44 = 144 and the offset is 216 -
    // 144 + 52 = 124. This sets the dialog's own offset, not the page's.
    passwordModifyView->viewMoveOffsetY = 216 - (h - f.origin.y - f.size.height + 44) + 52;
    // The aliasing constructor yields a pointer to the delegate base that shares the page's
    // reference count. A plain shared_ptr made from this would start a second count and delete the
    // page twice.
    passwordModifyView->delegatePasswordModifyView = std::shared_ptr<ZVPasswordModifyViewDelegate>(
        std::static_pointer_cast<ZVUserInfoViewController>(sharedController()),
        static_cast<ZVPasswordModifyViewDelegate*>(this));
    blurModalViewPasswordModify = ZVBlurModalView::initWithParentViewWithOutTapToDisappear(window, passwordModifyView);
    if (blurModalViewPasswordModify) blurModalViewPasswordModify->show();
}

// Success and cancel both end here. Before the first dialog there is nothing to hide, hence the
// check.
void ZVUserInfoViewController::hideChangeDialog() {
    if (blurModalViewPasswordModify) blurModalViewPasswordModify->hide();
}

void ZVUserInfoViewController::showNotify(const std::string& text) { accountui::toast(text); }

bool ZVUserInfoViewController::isEnglishOrNumberOr_(const std::string& text) {
    return core::text::matchesWhole(text, "^[A-Za-z0-9_]+$");
}

// The first failed check shows its message and ends the method, so the order decides what the user
// reads: a new password of 33 characters with a different confirmation is reported as too long.
// Nothing is sent until every check has passed.
void ZVUserInfoViewController::hitDone() {
    setFrameMoveDown();
    hideKeyboard();
    // A field that was never created reads as empty, so without the inline form the first check
    // already stops here.
    auto textOf = [](const std::shared_ptr<ui::TextField>& f) { return f ? f->text() : std::string(); };
    const std::string old = textOf(oldPassword), fresh = textOf(nePassword), again = textOf(nePasswordRe);
    if (!accountui::present(old) || !accountui::present(fresh)) return showNotify(L("密码不能为空"));
    // Both limits are inclusive: 6 and 32 characters pass, 5 and 33 do not.
    if (accountui::length(old) < 6 || accountui::length(fresh) < 6) return showNotify(L("密码长度不能小于6位"));
    if (accountui::length(old) > 32 || accountui::length(fresh) > 32) return showNotify(L("密码过长，应小于32位"));
    // Only the new password is held to this character set; an old one with other characters can
    // still be replaced.
    if (!isEnglishOrNumberOr_(fresh)) return showNotify(L("密码仅能包含数字字母或下划线"));
    if (again != fresh) return showNotify(L("两次输入的密码不一致"));
    core::ErrorPtr error;
    if (ZVAccountUtil::sharedSingleton()->changePassword(old, fresh, again, &error) != 0)
        return showNotify(L("密码修改失败"));
    showNotify(L("密码修改成功"));
    // The name is read before its key is removed, since the opener needs it for the login page.
    std::string user = ZVPreferenceUtil::currentUser();
    ZVPreferenceUtil::removeGlobalKey(zvpref::kUserCurrent);
    // A copy of the weak pointer goes into the callback, which therefore never touches this page;
    // the page may be gone when the dismissal completes.
    std::weak_ptr<userInfoViewControllerDelegate> delegate = delegateUserInfoController;
    auto done = [delegate, user] {
        if (auto d = delegate.lock()) d->showLogginViewControllerWithUsername(user);
    };
    std::shared_ptr<ui::ViewController> holder = sharedController();
    if (auto nav = navigationController()) holder = nav;
    // As the completion of the dismissal, the callback runs once the page has closed. With no
    // presenter there is nothing to wait for, so it runs at once.
    if (auto presenter = holder->presentingViewController()) presenter->dismissViewControllerAnimated(true, done);
    else done();
}

void ZVUserInfoViewController::hitCancel() {
    if (viewUserInfo) viewUserInfo->setHidden(false);
    setFrameMoveDown();
    hideKeyboard();
}

void ZVUserInfoViewController::hitLogout() { ZVPreferenceUtil::removeGlobalKey(zvpref::kUserCurrent); }

void ZVUserInfoViewController::setFrameMoveUp() {
    // Only a keyboard on the screen needs room.
    if (isViewMoved || !ui::Keyboard::shared().isOnScreen()) return;
    ui::Rect f = view()->frame();
    // The height grows by as much as the top rises, so the bottom edge stays put: y = 0 and height
    // 460 with offset 100 become y = -100 and height 560, still ending at 460.
    view()->setFrame(ui::Rect(f.origin.x, f.origin.y - viewMoveOffsetY, f.size.width, f.size.height + viewMoveOffsetY));
    isViewMoved = true;
}

// Undoes setFrameMoveUp exactly, provided viewMoveOffsetY has not changed in between. The flag
// makes extra calls harmless, so the callers need not know whether the page is up.
void ZVUserInfoViewController::setFrameMoveDown() {
    if (!isViewMoved) return;
    ui::Rect f = view()->frame();
    view()->setFrame(ui::Rect(f.origin.x, f.origin.y + viewMoveOffsetY, f.size.width, f.size.height - viewMoveOffsetY));
    isViewMoved = false;
}

void ZVUserInfoViewController::hideKeyboard() {
    for (const auto& f : {oldPassword, nePassword, nePasswordRe})
        if (f) f->resignFirstResponder();
}

// The old password field does not raise the page; only the two new password fields do.
void ZVUserInfoViewController::textFieldDidBeginEditing(ui::TextField& field) {
    if (&field == nePassword.get() || &field == nePasswordRe.get()) setFrameMoveUp();
}

bool ZVUserInfoViewController::textFieldShouldReturn(ui::TextField& field) {
    if (&field == nePassword.get() || &field == nePasswordRe.get()) setFrameMoveDown();
    // The field's role, never its text: these are passwords.
    core::log::infof("textfield:%s", field.identifier().c_str());
    field.resignFirstResponder();
    return true;
}

void ZVUserInfoViewController::touchesBegan(const ui::TouchSet& touches, const ui::Event& event) {
    ZVLogoAndRemoteViewController::touchesBegan(touches, event);
    setFrameMoveDown();
    hideKeyboard();
}
