/*
 * Builds the recharge panel and checks what the user enters before passing it to the delegate. A
 * pay tap runs onHitBtnRechargePay, which picks the amount or the password by the selected mode
 * button, rejects bad input with an error HUD, and sends the rest through handOver. The result of
 * a card recharge comes back separately, as a kRechargeSuccess notification or a direct call, and
 * fills the success line and balance. The controls exist only after init has run build, so the
 * other methods must not be called before that.
 */
#include "payui/ZVReChargeView.h"

#include <any>

#include "foundation/ZVProgressHud.h"
#include "pay/ZVMoney.h"
#include "platform/core/Json.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Localization.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Text.h"
#include "platform/ui/Font.h"
#include "shell/UIColor+ZVThemeManager.h"
#include "shell/UIImage+ZVThemeManager.h"

namespace {

ui::Color themeColor(const char* name) { return UIColor_ZVThemeManager::colorwithZVDefine(name); }
ui::ImagePtr themeImage(const char* name) { return UIImage_ZVThemeManager::ZVimageNamed(name); }

// Returns void, so a check can report its error and leave in one statement: return showError(...).
void showError(const char* text) { ZVProgressHud::sharedSingleton()->showErrorWithStatus(text, 1.5); }

std::shared_ptr<ui::Label> label(ui::Rect frame, const std::string& text, const char* color, double size) {
    auto l = ui::create<ui::Label>(frame);
    l->setText(text);
    l->setTextColor(themeColor(color));
    l->setFont(ui::Font::systemFont(size));
    l->setBackgroundColor(ui::Color::clear());
    return l;
}

std::shared_ptr<ui::View> filled(ui::Rect frame, const char* color) {
    auto v = ui::create<ui::View>(frame);
    v->setBackgroundColor(themeColor(color));
    return v;
}

// The pointer form of any_cast yields null on a type mismatch instead of throwing. Only a stored
// std::string is read; a string literal stored as const char* gives "".
std::string textOf(const std::any& value) {
    if (auto s = std::any_cast<std::string>(&value)) return *s;
    return {};
}

}  // namespace

// Matches the addObserver in init, which registers under this same pointer.
ZVReChargeView::~ZVReChargeView() { core::NotificationCenter::defaultCenter().removeObserver(this); }

void ZVReChargeView::init() {
    ui::View::init();
    build();
    // Held weakly, so the observer does not keep the panel alive; a notification that arrives
    // after the panel is gone is dropped at the lock.
    std::weak_ptr<ZVReChargeView> weak = std::static_pointer_cast<ZVReChargeView>(shared());
    core::NotificationCenter::defaultCenter().addObserver(this, kRechargeSuccess, [weak](const core::Notification& n) {
        auto self = weak.lock();
        if (!self) return;
        auto money = n.userInfo.find("cardMoney");
        auto balance = n.userInfo.find("balance");
        // Stays nullopt when the key is absent, and becomes "" when the key holds something other
        // than a std::string. Both end as a blank balance label.
        std::optional<std::string> newBalance;
        if (balance != n.userInfo.end()) newBalance = textOf(balance->second);
        self->setyRechargeSuccessWithCardMoney(money != n.userInfo.end() ? textOf(money->second) : "", newBalance);
    });
}

void ZVReChargeView::build() {
    // The container stops d short of the panel's bottom. At 320 x 568 it is 548 high, and the
    // lower area, which starts at 121 (46 + the 75 of the balance row), gets the remaining 427.
    const double W = frame().size.width, H = frame().size.height, d = 20;
    auto container = filled({0, 0, W, H - d}, "bgcolor_7");
    addSubview(container);

    btnPrev = ui::Button::withType(ui::Button::Type::Custom);
    btnPrev->setFrame({0, 0, 100, 44});
    btnPrev->setBackgroundColor(ui::Color::clear());
    btnPrev->setImage(themeImage("commen_button_back.png"));
    btnPrev->setTitleColor(themeColor("textcolor_10"));
    btnPrev->titleLabel()->setFont(ui::Font::systemFont(15));
    container->addSubview(btnPrev);

    labelTitle = label({0, 0, 340, 44}, core::localized("充值"), "textcolor_2", 18);
    // Moves the label so its middle is the panel's middle. At a width of 320 the 340-wide frame
    // runs from -10 to 330, with the text still centred at 160.
    labelTitle->setCenter({W / 2, 22});
    labelTitle->setTextAlignment(ui::TextAlignment::Center);
    container->addSubview(labelTitle);

    btnCancel = ui::Button::withType(ui::Button::Type::Custom);
    btnCancel->setFrame({W - 100, 0, 100, 44});
    btnCancel->setTitle(core::localized("取消"));
    btnCancel->setTitleColor(themeColor("textcolor_10"));
    btnCancel->titleLabel()->setFont(ui::Font::systemFont(15));
    btnCancel->setBackgroundColor(ui::Color::clear());
    container->addSubview(btnCancel);

    container->addSubview(filled({0, 44, W, 2}, "othercolor_9"));
    auto balanceRow = filled({0, 46, W, 75}, "bgcolor_1");
    container->addSubview(balanceRow);
    auto icon = ui::create<ui::ImageView>(ui::Rect(0, 20, 78, 33));
    icon->setImage(themeImage("icon_yuezhifu.png"));
    balanceRow->addSubview(icon);
    balanceRow->addSubview(label({78, 25, 100, 30}, "账户总余额:", "textcolor_10", 18));
    myBalance = label({178, 25, 200, 30}, "", "textcolor_1", 17);
    balanceRow->addSubview(myBalance);
    balanceRow->addSubview(filled({0, 74, W, 1}, "bgcolor_7"));

    auto lower = filled({0, 121, W, H - d - 121}, "bgcolor_1");
    container->addSubview(lower);
    // The panel owns the buttons and the buttons own these handlers, so a strong capture would
    // form a cycle and the panel would never be destroyed.
    std::weak_ptr<ZVReChargeView> weak = std::static_pointer_cast<ZVReChargeView>(shared());
    // Both states carry the same title; only the colour tells the selected mode from the other.
    auto modeButton = [&](double x, const char* title) {
        auto b = ui::Button::withType(ui::Button::Type::Custom);
        b->setFrame({x, 30, 90, 30});
        b->setTitle(title, ui::StateNormal);
        b->setTitle(title, ui::StateSelected);
        b->setTitleColor(themeColor("textcolor_1"), ui::StateNormal);
        b->setTitleColor(themeColor("textcolor_8"), ui::StateSelected);
        b->titleLabel()->setFont(ui::Font::systemFont(16));
        lower->addSubview(b);
        return b;
    };
    leftButton = modeButton(20, "银行卡充值");
    leftButton->addTarget(
        this,
        [weak](ui::Control&) {
            if (auto s = weak.lock()) s->onHitLeftButon();
        },
        ui::TouchUpInside);
    rightButton = modeButton(135, "充值卡充值");
    rightButton->addTarget(
        this,
        [weak](ui::Control&) {
            if (auto s = weak.lock()) s->onHitRightButton();
        },
        ui::TouchUpInside);
    // Each line repeats the x and width of its button (20 and 135, 90 wide) and sits 3 below its
    // bottom edge at 60. Move them together.
    leftLine = filled({20, 63, 90, 2}, "othercolor_9");
    rightLine = filled({135, 63, 90, 2}, "othercolor_9");
    lower->addSubview(leftLine);
    lower->addSubview(rightLine);

    // Both labels take the same frame, as do the two fields below; showMode keeps one of each pair
    // visible.
    labAmount = label({20, 90, 80, 30}, "充值金额", "textcolor_4", 18);
    labPassword = label({20, 90, 80, 30}, "输入密码", "textcolor_4", 18);
    labAmount->setTextAlignment(ui::TextAlignment::Center);
    labPassword->setTextAlignment(ui::TextAlignment::Center);
    lower->addSubview(labAmount);
    lower->addSubview(labPassword);

    auto inputBox = ui::create<ui::ImageView>(ui::Rect(105, 87, 200, 40));
    inputBox->setImage(themeImage("pc_inputbox.png"));
    // The text fields are subviews of this image view, so it must accept touches for taps to reach
    // them.
    inputBox->setUserInteractionEnabled(true);
    lower->addSubview(inputBox);
    auto self = std::dynamic_pointer_cast<ZVReChargeView>(shared());
    auto field = [&](const char* placeholder) {
        auto f = ui::create<ui::TextField>(ui::Rect(10, 0, 190, 40));
        f->setPlaceholder(placeholder);
        f->setBackgroundColor(ui::Color::clear());
        f->traits.autocapitalizationType = ui::Capitalization::None;
        // Only a choice of keyboard: letters can still arrive, so the amount is parsed when the
        // user pays.
        f->traits.keyboardType = ui::KeyboardType::NumbersAndPunctuation;
        f->traits.returnKeyType = ui::ReturnKeyType::Done;
        f->delegate = self;
        inputBox->addSubview(f);
        return f;
    };
    textFieldAmount = field("￥50");
    textFieldPassword = field("请输入充值卡密码");
    // A recharge card's password is a bearer secret: never on screen.
    textFieldPassword->setSecureTextEntry(true);

    btnPay = ui::Button::withType(ui::Button::Type::Custom);
    btnPay->setFrame({30, 157, W - 60, 40});
    btnPay->setCornerRadius(3);
    btnPay->setBackgroundColor(themeColor("othercolor_4"));
    btnPay->setTitle("立即充值");
    // Dark on the yellow fill, as the balance payment's button: the theme's yellow text vanishes on it.
    btnPay->setTitleColor(ui::Color::black());
    btnPay->addTarget(
        this,
        [weak](ui::Control&) {
            if (auto s = weak.lock()) s->onHitBtnRechargePay();
        },
        ui::TouchUpInside);
    lower->addSubview(btnPay);

    successView = ui::create<ui::ImageView>(ui::Rect(30, 212, 20, 20));
    successView->setImage(themeImage("payment_sucess.png"));
    successView->setHidden(true);
    lower->addSubview(successView);
    labSuccess = label({60, 207, 250, 30}, "", "textcolor_4", 17);
    labSuccess->setHidden(true);
    lower->addSubview(labSuccess);

    // Has to come last, since showMode dereferences the buttons, labels, fields and lines created
    // above.
    showMode(true);
}

// The selected flags of the two buttons are the only record of the mode: paying reads rightButton,
// isBankCardMode reads leftButton, so they must stay opposite. The texts are left alone, and a
// hidden field keeps what was typed.
void ZVReChargeView::showMode(bool bankCard) {
    leftButton->setSelected(bankCard);
    rightButton->setSelected(!bankCard);
    labAmount->setHidden(!bankCard);
    textFieldAmount->setHidden(!bankCard);
    leftLine->setHidden(!bankCard);
    labPassword->setHidden(bankCard);
    textFieldPassword->setHidden(bankCard);
    rightLine->setHidden(bankCard);
}

void ZVReChargeView::onHitLeftButon() { showMode(true); }

void ZVReChargeView::onHitRightButton() { showMode(false); }

void ZVReChargeView::setPayButtonEnabled(bool enabled) { btnPay->setEnabled(enabled); }

// The tag is set before the call because the delegate receives the button and tells password from
// amount by it. If the delegate is gone, nothing is sent.
void ZVReChargeView::handOver(int tag, const std::string& value) {
    btnPay->setTag(tag);
    if (auto d = delegate.lock()) d->onHitPayButtonInRecharge(*btnPay, value);
}

void ZVReChargeView::onHitBtnRechargePay() {
    // Covers direct calls as well as taps, so a disabled button blocks both.
    if (!btnPay->isEnabled()) return;
    if (rightButton->isSelected()) {
        // A copy of its own, so emptying the field below does not affect the value handed over.
        const std::string password = textFieldPassword->text();
        if (password.empty()) return showError("请输入充值卡密码");
        // Counts UTF-16 units, not bytes: 20 Chinese characters take 60 bytes in UTF-8 and still
        // pass, while 21 digits are refused.
        if (core::text::utf16Length(password) > kMaxPasswordLength) return showError("充值卡密码最长为20位");
        // Handed over once: the field keeps no copy of the secret.
        textFieldPassword->setText("");
        return handOver(kTagCardPassword, password);
    }
    const std::string amount = textFieldAmount->text();
    if (amount.empty()) return showError("请输入充值金额");
    auto money = ZVMoney::parse(amount);
    // Unparsable text and zero share one message. The parsed money serves only this check; the
    // delegate gets the text as typed, so "12.5" goes out as "12.5".
    if (!money || money->isZero()) return showError("请输入正确的数字");
    handOver(kTagBankAmount, amount);
}

void ZVReChargeView::setBalance(const core::Json& balance) {
    // The type test must come first, as get_ref throws when the value is not a string.
    if (balance.is_string() && !balance.get_ref<const std::string&>().empty())
        myBalance->setText(balance.get<std::string>());
    else if (balance.is_number()) myBalance->setText(core::json::stringValue(balance));
}

void ZVReChargeView::setyRechargeSuccessWithCardMoney(const std::string& cardMoney,
                                                      const std::optional<std::string>& balance) {
    labSuccess->setText("充值成功，共充值￥" + cardMoney + "。");
    labSuccess->setHidden(false);
    successView->setHidden(false);
    // Without a new balance the label goes blank, so an amount from before the recharge does not
    // stay on show.
    myBalance->setText(balance.value_or(""));
}

bool ZVReChargeView::textFieldShouldReturn(ui::TextField& field) {
    field.resignFirstResponder();
    return true;
}

// A touch that reaches the panel itself ends editing. Either field may hold the focus, so both are
// told to give it up.
void ZVReChargeView::touchesBegan(const ui::TouchSet& t, const ui::Event& e) {
    ui::View::touchesBegan(t, e);
    textFieldAmount->resignFirstResponder();
    textFieldPassword->resignFirstResponder();
}
