/*
 * Builds the form that pays with a bound card and runs its two gateway requests. setRequestID
 * supplies the order and reloadBankName the card; onHitBtnSendMessage then asks for an SMS code,
 * and a sent code leaves tradeID_ and randomValidateID_ behind. onHitBtnPay sends both with the
 * typed code and stops if randomValidateID_ is empty. Both requests answer in two ways: a refusal
 * returned at once, or an outcome passed to a callback. The resend lock swaps the send button for
 * a countdown while it runs.
 */
#include "payui/ZVFastPayView.h"

#include "foundation/ZVProgressHud.h"
#include "foundation/ZVRegularExpressionUtil.h"
#include "pay/ZVGatewayClient.h"
#include "payui/ZVPageParts.h"
#include "platform/core/Localization.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "shell/UIColor+ZVThemeManager.h"
#include "shell/UIImage+ZVThemeManager.h"
#include "shell/ZVPreferenceUtil.h"

using namespace zvpay;

// The resend lock is held by a shared pointer, so the page stops its timer itself instead of
// counting on the lock being destroyed with it.
ZVFastPayView::~ZVFastPayView() { stopTimer(); }

void ZVFastPayView::init() {
    ZVFastPayPage::init();
    build();
}

void ZVFastPayView::build() {
    const double W = frame().size.width, H = frame().size.height;
    setBackgroundColor(ui::Color::clear());
    auto content = filled({0, 0, W, H}, "bgcolor_10");
    addSubview(content);
    std::weak_ptr<ZVFastPayView> weak = std::static_pointer_cast<ZVFastPayView>(shared());
    // Turns a member function into a tap handler. The page owns the buttons and the buttons hold
    // their handlers, so a strong pointer in here would keep the page alive for good.
    auto action = [weak](void (ZVFastPayView::*fn)()) {
        return [weak, fn](ui::Control&) {
            if (auto s = weak.lock()) ((*s).*fn)();
        };
    };

    btnPrev = ui::Button::withType(ui::Button::Type::Custom);
    btnPrev->setFrame({0, 0, 100, 55});
    btnPrev->setImage(themeImage("commen_button_back.png"));
    btnPrev->setTitleColor(themeColor("textcolor_12"));
    btnPrev->titleLabel()->setFont(ui::Font::systemFont(15));
    btnPrev->addTarget(this, action(&ZVFastPayView::hideKeyboard), ui::TouchUpInside);
    content->addSubview(btnPrev);
    auto title = label({0, 0, 340, 55}, "付款", "textcolor_2", 18);
    title->setCenter({W / 2, 27.5});
    title->setTextAlignment(ui::TextAlignment::Center);
    content->addSubview(title);
    btnCancel = ui::Button::withType(ui::Button::Type::Custom);
    btnCancel->setFrame({W - 100, 0, 100, 55});
    btnCancel->setTitle(core::localized("取消"));
    btnCancel->setTitleColor(themeColor("textcolor_12"));
    btnCancel->titleLabel()->setFont(ui::Font::systemFont(15));
    btnCancel->addTarget(this, action(&ZVFastPayView::hideKeyboard), ui::TouchUpInside);
    content->addSubview(btnCancel);
    content->addSubview(filled({0, 55, W, 2}, "textcolor_7"));

    scrollView = ui::create<ui::ScrollView>(ui::Rect(0, kPrevBtnPosition, W, H - kPrevBtnPosition));
    scrollView->setBackgroundColor(themeColor("bgcolor_1"));
    content->addSubview(scrollView);

    auto strip = filled({0, 0, W, 40}, "color_bg_2");
    scrollView->addSubview(strip);
    labelPrice = label({20, 5, 80, 30}, "", "textcolor_8", 17);
    strip->addSubview(labelPrice);
    labelRequest = label({75, 5, 220, 30}, "", "textcolor_4", 12);
    strip->addSubview(labelRequest);
    auto brand = ui::create<ui::ImageView>(ui::Rect(W - 75, 5, 75, 30));
    brand->setImage(themeImage("icon_trossel.png"));
    strip->addSubview(brand);

    auto icon = ui::create<ui::ImageView>(ui::Rect(10, 60, 30, 30));
    icon->setImage(themeImage("icon_kuaijiezhifu.png"));
    scrollView->addSubview(icon);
    labelBankName = label({icon->frame().maxX() + 20, 60, 110, 30}, "", "textcolor_1", 18);
    scrollView->addSubview(labelBankName);
    labelBankCardType = label({labelBankName->frame().maxX() + 20, 60, 60, 30}, "", "textcolor_4", 15);
    scrollView->addSubview(labelBankCardType);
    bankCardNumber =
        label({labelBankName->frame().minX(), labelBankName->frame().maxY(), 120, 30}, "", "textcolor_1", 15);
    bankCardNumber->setTextColor(ui::Color::white(1));
    scrollView->addSubview(bankCardNumber);

    // The last-four row only gives the rows below their frames; the field is
    // never shown and stays empty.
    const ui::Rect lastFourLabel(10, labelBankName->frame().maxY() + kMargin, 90, 30);
    // The bank name ends at 90, so this row starts at 130. On a page 320 wide the box runs from
    // 100 to 310, which is 210 across; the SMS, CVN and expiry inputs take their left edge and
    // width from it.
    const ui::Rect box(lastFourLabel.maxX(), lastFourLabel.minY(), W - 10 - lastFourLabel.maxX(), 30);
    textBankAccount = ui::create<ui::TextField>(box);
    textBankAccount->traits.keyboardType = ui::KeyboardType::NumberPad;

    labelVerifyCode = label(lastFourLabel, "短信验证码", "textcolor_1", 15);
    scrollView->addSubview(labelVerifyCode);
    auto codeBox = filled(box, "bgcolor_1");
    codeBox->setBackgroundColor(ui::Color::white(1));
    codeBox->setCornerRadius(3);
    scrollView->addSubview(codeBox);
    // ui::TextFieldDelegate is a second base of this class, so the pointer from shared() is cast
    // to ZVFastPayView first and then converted.
    std::weak_ptr<ui::TextFieldDelegate> self = std::static_pointer_cast<ZVFastPayView>(shared());
    auto field = [&](ui::Rect frame) {
        auto f = ui::create<ui::TextField>(frame);
        f->traits.keyboardType = ui::KeyboardType::NumberPad;
        f->traits.returnKeyType = ui::ReturnKeyType::Done;
        f->delegate = self;
        f->setBackgroundColor(ui::Color::white(1));
        f->setCornerRadius(3);
        return f;
    };
    textVerifyCode = field({10, 0, box.size.width - 80, 30});
    textVerifyCode->setIdentifier("textVerifyCode");
    codeBox->addSubview(textVerifyCode);
    btnSendMessage = ui::Button::withType(ui::Button::Type::Custom);
    btnSendMessage->setFrame({box.size.width - 70, 0, 70, 30});
    btnSendMessage->setTitle(core::localized("点击发送"));
    btnSendMessage->setTitleColor(ui::Color::white(1));
    btnSendMessage->titleLabel()->setFont(ui::Font::systemFont(13));
    btnSendMessage->setBackgroundColor(themeColor("othercolor_10"));
    btnSendMessage->setCornerRadius(3);
    btnSendMessage->addTarget(this, action(&ZVFastPayView::onHitBtnSendMessage), ui::TouchUpInside);
    codeBox->addSubview(btnSendMessage);
    labelSendMsgCountDown = label(btnSendMessage->frame(), "", "textcolor_1", 13);
    labelSendMsgCountDown->setTextAlignment(ui::TextAlignment::Center);
    labelSendMsgCountDown->setBackgroundColor(themeColor("bgcolor_1"));
    labelSendMsgCountDown->setCornerRadius(3);
    labelSendMsgCountDown->setHidden(true);
    codeBox->addSubview(labelSendMsgCountDown);
    // The countdown has the button's frame and starts hidden; the lock switches between the two,
    // so both have to exist before it is attached.
    resendLock_->attach(btnSendMessage, labelSendMsgCountDown);

    cvnLable = label({10, labelVerifyCode->frame().maxY() + kMargin, 90, 30}, "CVN码", "textcolor_1", 15);
    scrollView->addSubview(cvnLable);
    textCVNCode = field({box.minX(), cvnLable->frame().minY(), box.size.width, 30});
    textCVNCode->setIdentifier("textCVNCode");
    scrollView->addSubview(textCVNCode);
    validDateLable = label({10, cvnLable->frame().maxY() + kMargin, 90, 30}, "有效期", "textcolor_1", 15);
    scrollView->addSubview(validDateLable);
    // The two unit labels take 40 each, so a box of 210 leaves 65 per field: month 100 to 165, its
    // label to 205, year to 270 and its label to 310, level with the box.
    const double part = (box.size.width - 80) / 2;
    monthTextField = field({box.minX(), validDateLable->frame().minY(), part, 30});
    monthTextField->setIdentifier("monthTextField");
    monthLable =
        label({monthTextField->frame().maxX(), validDateLable->frame().minY(), 40, 30}, "月", "textcolor_1", 15);
    yearTextField = field({monthLable->frame().maxX(), validDateLable->frame().minY(), part, 30});
    yearTextField->setIdentifier("yearTextField");
    yearLable = label({yearTextField->frame().maxX(), validDateLable->frame().minY(), 40, 30}, "年", "textcolor_1", 15);
    for (auto& v :
         std::initializer_list<std::shared_ptr<ui::View>>{monthTextField, monthLable, yearTextField, yearLable})
        scrollView->addSubview(v);

    btnPay = ui::Button::withType(ui::Button::Type::Custom);
    btnPay->setFrame({10, labelVerifyCode->frame().maxY() + kMargin, box.maxX() - 10, 30});
    btnPay->setTitle(core::localized("立即支付"));
    btnPay->setTitleColor(ui::Color::black());
    btnPay->setBackgroundColor(themeColor("othercolor_9"));
    btnPay->setCornerRadius(3);
    btnPay->addTarget(this, action(&ZVFastPayView::onHitBtnPay), ui::TouchUpInside);
    scrollView->addSubview(btnPay);
    // The pay button was placed at 200, the same height as the CVN row, so the credit card rows
    // have to be hidden until such a card is chosen.
    hiddenCreditCardInput();
}

// Only the ID and the price are shown. passThrough is kept for the payment and is not part of the
// SMS request.
void ZVFastPayView::setRequestID(const std::string& requestID, const std::string& price,
                                 const std::string& passThrough) {
    requestID_ = requestID;
    price_ = price;
    passThrough_ = passThrough;
    labelRequest->setText(core::localized("订单号") + ": " + requestID);
    labelPrice->setText("\u00A5" + price);
}

// Type "1" shows the credit rows and "0" hides them. Another type leaves the label and rows as the
// last card set them, yet it is still stored and goes to the gateway client with the request.
void ZVFastPayView::reloadBankName(const std::optional<std::string>& bankName, const std::string& bankCardType,
                                   const std::string& bankCode, const std::string& bankCardAccount,
                                   const std::string& bindId) {
    labelBankName->setText(bankName.value_or(""));
    if (bankCardType == "1") {
        labelBankCardType->setText(core::localized("信用卡"));
        showCreditCardInput();
    } else if (bankCardType == "0") {
        labelBankCardType->setText(core::localized("储蓄卡"));
        hiddenCreditCardInput();
    }
    bankCode_ = bankCode;
    bankCardType_ = bankCardType;
    bankCardAccount_ = bankCardAccount;
    bindID_ = bindId;
    bankCardNumber->setText(bankCardAccount);
    textBankAccount->setText("");
    // A code typed for the former card is dropped. The resend lock is left alone, so changing
    // cards does not allow a second SMS early.
    textVerifyCode->setText("");
}

// Moves the pay button below the expiry row, which ends at 300, so its top becomes 340. The fields
// still hold what was typed in them before they were hidden.
void ZVFastPayView::showCreditCardInput() {
    for (auto& v : std::initializer_list<std::shared_ptr<ui::View>>{
             cvnLable, textCVNCode, validDateLable, monthTextField, monthLable, yearTextField, yearLable})
        v->setHidden(false);
    ui::Rect f = btnPay->frame();
    f.origin.y = validDateLable->frame().maxY() + kMargin;
    btnPay->setFrame(f);
}

void ZVFastPayView::hiddenCreditCardInput() {
    for (auto& v : std::initializer_list<std::shared_ptr<ui::View>>{
             cvnLable, textCVNCode, validDateLable, monthTextField, monthLable, yearTextField, yearLable})
        v->setHidden(true);
    ui::Rect f = btnPay->frame();
    // The SMS row ends at 160, so the button moves back up to 200.
    f.origin.y = labelVerifyCode->frame().maxY() + kMargin;
    btnPay->setFrame(f);
}

// Looks only at whether a credit card's fields are filled, in the order they stand on the page,
// and shows one notice for the first empty one. A type other than "1" skips these checks.
bool ZVFastPayView::checkSmsInputs() {
    if (bankCardType_ == "1") {
        if (textCVNCode->text().empty()) return hud()->showErrorWithStatus("请输入CVN码", 1.5), false;
        if (monthTextField->text().empty()) return hud()->showErrorWithStatus("请输入月份", 1.5), false;
        if (yearTextField->text().empty()) return hud()->showErrorWithStatus("请输入年份", 1.5), false;
    }
    return !bindID_.empty();
}

void ZVFastPayView::onHitBtnSendMessage() {
    // The button is disabled while the lock runs, so this catches a call that comes in some other
    // way than a tap.
    if (!btnSendMessage->isEnabled()) {
        hud()->showErrorWithStatus("一分钟内只能获取一次短信，请等待", 1);
        return;
    }
    // The inputs are checked first: a refused request must not lock the
    // button for two minutes.
    if (!checkSmsInputs()) return;
    ZVGatewayFields f;
    f.requestId = requestID_;
    f.bankCode = bankCode_;
    f.bindId = bindID_;
    f.bankCardType = bankCardType_;
    f.userIdIdentity = ZVPreferenceUtil::getGlobalKey(zvpref::kUserCurrent).value_or("");
    if (bankCardType_ == "1") {
        // Year comes before month: "27" and "12" are sent as "2712".
        f.validDate = yearTextField->text() + monthTextField->text();
        f.cvnCode = textCVNCode->text();
    }
    std::weak_ptr<ZVFastPayView> weak = std::static_pointer_cast<ZVFastPayView>(shared());
    auto refusal = ZVGatewayClient::requestSms(ZVTradeCode::SmsBoundCard, f, [weak](const auto& outcome) {
        auto self = weak.lock();
        if (!self) return;
        // The progress notice is dismissed first; done later, this would take away the notice of
        // the result.
        hud()->dismiss();
        using Kind = ZVGatewayClient::SmsOutcome::Kind;
        if (outcome.kind == Kind::Sent) {
            self->tradeID_ = outcome.tradeId;
            self->randomValidateID_ = outcome.randomValidateId;
            hud()->showSuccessWithStatus(outcome.message, outcome.seconds);
            return;
        }
        // IDs of an earlier code must not go out with a payment after this failure. With
        // randomValidateID_ empty, onHitBtnPay stops.
        self->tradeID_.clear();
        self->randomValidateID_.clear();
        hud()->showErrorWithStatus(outcome.message, outcome.seconds);
        // The request failed, so the user need not wait out the 120 seconds before asking again.
        self->resetResendLock();
    });
    // With a refusal the method ends before the progress notice and the lock, so the user can
    // correct the input and tap again at once.
    if (refusal) {
        hud()->showErrorWithStatus(*refusal, 2);
        return;
    }
    hud()->showWithStatus("正在请求短信");
    // This counts on the callback running after requestSms has returned. Called from inside it, a
    // failure would release the lock before it starts here and leave the button locked.
    resendLock_->start(kResendSeconds);
}

void ZVFastPayView::sendMessageCountDown() { resendLock_->tick(); }

void ZVFastPayView::resetResendLock() { resendLock_->release(); }

void ZVFastPayView::stopTimer() { resendLock_->stopTimer(); }

// Checks the form of the code first and the IDs second: "12345" is turned down for its length,
// "123456" without a sent code for the missing ID.
void ZVFastPayView::onHitBtnPay() {
    textVerifyCode->resignFirstResponder();
    const std::string code = textVerifyCode->text();
    // The code is always checked (the card-tail field it once hung on is
    // never shown).
    if (!ZVRegularExpressionUtil::validateVerifyCode(std::string_view(code))) {
        hud()->showErrorWithStatus("短信验证码输入不正确，只能为6位数字", 2);
        return;
    }
    if (bindID_.empty() || randomValidateID_.empty()) {
        hud()->showErrorWithStatus("短信验证码错误", 2);
        return;
    }
    ZVGatewayFields f;
    f.requestId = requestID_;
    f.bankCode = bankCode_;
    f.bindId = bindID_;
    f.bankCardType = bankCardType_;
    f.userIdIdentity = ZVPreferenceUtil::getGlobalKey(zvpref::kUserCurrent).value_or("");
    f.passThrough = passThrough_;
    f.tradeId = tradeID_;
    f.randomValidateId = randomValidateID_;
    f.randomCode = code;
    if (bankCardType_ == "1") {
        f.validDate = yearTextField->text() + monthTextField->text();
        f.cvnCode = textCVNCode->text();
    }
    std::weak_ptr<ZVFastPayView> weak = std::static_pointer_cast<ZVFastPayView>(shared());
    auto refusal = ZVGatewayClient::pay(ZVTradeCode::PayBoundCard, f, [weak](const auto& outcome) {
        auto self = weak.lock();
        if (!self) return;
        hud()->dismiss();
        // Enabled again whatever the outcome, so a failed payment can be repeated.
        self->btnPay->setEnabled(true);
        if (!outcome.message.empty()) hud()->showErrorWithStatus(outcome.message, outcome.seconds);
    });
    if (refusal) {
        hud()->showErrorWithStatus(*refusal, 2);
        return;
    }
    // Disabled only once the request is accepted, so a refusal leaves the button usable, while a
    // second tap before the reply cannot start another payment.
    btnPay->setEnabled(false);
    hud()->showWithStatus("正在支付");
}

void ZVFastPayView::hideKeyboard() {
    textBankAccount->resignFirstResponder();
    textVerifyCode->resignFirstResponder();
}

bool ZVFastPayView::textFieldShouldReturn(ui::TextField& field) {
    field.resignFirstResponder();
    return true;
}
