/*
 * Lays out the card payment form, checks what was typed and sends the SMS and payment requests to
 * the gateway. setProduct stores the order and the bank list, and one of the reload methods then
 * shows them. The SMS request has to succeed before a payment, because its reply supplies the two
 * ids the payment needs. Both requests draw their values from fields(). Choices are kept in the
 * controls themselves: card type and bank are read back from button titles, binding from a radio
 * button. Lists to choose from are asked for by notification.
 */
#include "payui/ZVPayView.h"

#include <algorithm>
#include <cctype>

#include "foundation/ZVRegularExpressionUtil.h"
#include "pay/ZVGatewayClient.h"
#include "pay/ZVPayNotifications.h"
#include "payui/ZVPageParts.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/TextField.h"
#include "shell/ZVPreferenceUtil.h"

using namespace zvpay;

namespace {

constexpr double kRowHeight = 30;
constexpr double kRowGap = 20;
constexpr double kLabelX = 10;
constexpr double kLabelWidth = 90;
constexpr const char* kHideKeyboardNotice = "TAG_BTN_BANK_PICKER_HideKeyboard";

// The characters go through unsigned char because toupper is undefined for negative values, which
// bytes outside ASCII can have. It turns the final x of an identity number into X.
std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return s;
}

}  // namespace

// The notification observer is registered under this address, so it has to be removed before the
// object goes away.
ZVPayView::~ZVPayView() {
    stopTimer();
    core::NotificationCenter::defaultCenter().removeObserver(this);
}

void ZVPayView::init() {
    ZVPayPage::init();
    build();
}

void ZVPayView::build() {
    const double W = frame().size.width;
    auto bar = makeTopBar(*this, "付款", 55, true);
    btnPrev = bar.back;
    btnCancel = bar.cancel;
    std::weak_ptr<ZVPayView> weak = std::static_pointer_cast<ZVPayView>(shared());
    // Wraps a method as a button handler. The page owns its buttons, so the handler holds the page
    // weakly; a strong pointer would form a cycle. Once the page is gone, a late tap does nothing.
    auto action = [weak](void (ZVPayView::*fn)()) {
        return [weak, fn](ui::Control&) {
            if (auto s = weak.lock()) ((*s).*fn)();
        };
    };
    // The same wrapper for methods that serve several buttons and need to know which one was
    // tapped.
    auto senderAction = [weak](void (ZVPayView::*fn)(ui::Control&)) {
        return [weak, fn](ui::Control& c) {
            if (auto s = weak.lock()) ((*s).*fn)(c);
        };
    };
    // In this class the back and cancel buttons just put the keyboard away; leaving the page is
    // not done here.
    btnPrev->addTarget(this, action(&ZVPayView::hideKeyboard), ui::TouchUpInside);
    btnCancel->addTarget(this, action(&ZVPayView::hideKeyboard), ui::TouchUpInside);

    // The bar's 55 points plus the 2-point line below it.
    const double top = 57;
    scrollView = ui::create<ui::ScrollView>(ui::Rect(0, top, W, bar.content->frame().size.height - top));
    scrollView->setBackgroundColor(themeColor("bgcolor_1"));
    bar.content->addSubview(scrollView);
    auto tap = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        auto s = weak.lock();
        auto t = dynamic_cast<ui::TapGestureRecognizer*>(&g);
        if (s && t && t->numberOfTapsRequired == 1) s->hideKeyboard();
    });
    // The delegate is this page: shouldReceiveTouch() keeps the recognizer from taking taps meant
    // for fields and buttons.
    tap->delegate = std::static_pointer_cast<ZVPayView>(shared());
    scrollView->addGestureRecognizer(tap);

    auto strip = filled({0, 0, W, 40}, "color_bg_2");
    scrollView->addSubview(strip);
    labelPrice = label({20, 5, 80, 30}, "", "textcolor_8", 17);
    strip->addSubview(labelPrice);
    labelRequest = label({100, 5, 220, 30}, "", "textcolor_4", 12);
    strip->addSubview(labelRequest);

    std::weak_ptr<ui::TextFieldDelegate> fieldDelegate = std::static_pointer_cast<ZVPayView>(shared());
    // The boxes start at 100 and end 10 points before the right edge: on a page 540 wide they are
    // 430 wide.
    const double boxX = kLabelX + kLabelWidth, boxW = W - 10 - boxX;
    // The helpers below capture y by reference and place their control at its current value, so a
    // row is complete before next() moves on by 30 + 20 = 50. The first row is at 40 + 20 = 60.
    double y = strip->frame().maxY() + kRowGap;
    auto rowLabel = [&](const std::string& text) {
        auto l = label({kLabelX, y, kLabelWidth, kRowHeight}, text, "textcolor_1", 15);
        scrollView->addSubview(l);
        return l;
    };
    auto box = [&](ui::Rect r) {
        auto b = filled(r, "bgcolor_1");
        b->setBackgroundColor(ui::Color::white(1));
        b->setCornerRadius(3);
        scrollView->addSubview(b);
        return b;
    };
    auto field = [&](ui::Rect r, ui::KeyboardType kb, int tag, const char* id) {
        auto f = ui::create<ui::TextField>(r);
        f->traits.keyboardType = kb;
        f->traits.returnKeyType = ui::ReturnKeyType::Done;
        f->delegate = fieldDelegate;
        f->setTag(tag);
        f->setIdentifier(id);
        scrollView->addSubview(f);
        return f;
    };
    auto listButton = [&](const std::string& title, const char* id) {
        auto b = ui::Button::withType(ui::Button::Type::Custom);
        b->setFrame({boxX, y, boxW, kRowHeight});
        b->setTitle(core::localized(title));
        b->setTitleColor(ui::Color::black());
        b->setBackgroundColor(ui::Color::white(1));
        b->setCornerRadius(3);
        b->setIdentifier(id);
        b->addTarget(this, senderAction(&ZVPayView::onHitbtnPicker), ui::TouchUpInside);
        scrollView->addSubview(b);
        return b;
    };
    auto next = [&] { y += kRowHeight + kRowGap; };

    rowLabel("开户名");
    box({boxX, y, boxW, kRowHeight});
    // The name and identity number fields carry tag 0, for which textFieldDidBeginEditing() leaves
    // the page where it is.
    textName = field({boxX + 5, y, boxW - 10, kRowHeight}, ui::KeyboardType::Default, 0, "textName");
    next();
    rowLabel("证件类型");
    btnIdType = listButton("身份证", "btnIdType");
    btnIdType->setTag(kTagIdType);
    next();
    rowLabel("证件号码");
    box({boxX, y, boxW, kRowHeight});
    textIdNum = field({boxX + 5, y, boxW - 10, kRowHeight}, ui::KeyboardType::Default, 0, "textIdNum");
    next();
    auto notice = ui::create<ui::TextView>(ui::Rect(kLabelX, y, W - 2 * kLabelX, 50));
    notice->setText(
        core::localized("提示：工行储蓄卡需开通e支付才能支付成功，其他银行储蓄卡如不能支付成功请向银行核实开户信息"));
    notice->textColor = themeColor("color_txt_4");
    notice->setBackgroundColor(ui::Color::clear());
    notice->editable = false;
    notice->selectable = false;
    notice->setUserInteractionEnabled(false);
    scrollView->addSubview(notice);
    // The notice is 50 high, not 30, so y is taken from its bottom edge instead of by next(). It
    // goes from 210 to 260, and the card type row starts at 280.
    y = notice->frame().maxY() + kRowGap;
    rowLabel("卡类型");
    btnCardType = listButton("信用卡", "btnCardType");
    btnCardType->setTag(kTagCardType);
    next();
    rowLabel("选择银行");
    btnBank = listButton("", "btnBank");
    btnBank->setTag(kTagBank);
    next();
    labelBankAccount = rowLabel("信用卡号");
    box({boxX, y, boxW, kRowHeight});
    textBankAccount =
        field({boxX + 5, y, boxW - 10, kRowHeight}, ui::KeyboardType::NumberPad, kTagBankAccount, "textBankAccount");
    next();
    labelMobilePhone = rowLabel("预留手机号");
    mobileLayer_ = box({boxX, y, boxW, kRowHeight});
    textMobilePhone =
        field({boxX + 5, y, boxW - 10, kRowHeight}, ui::KeyboardType::NumberPad, kTagMobile, "textMobilePhone");
    next();
    labelCVN = rowLabel("CVN码");
    textCVNLayer_ = box({boxX, y, boxW, kRowHeight});
    textCVN = field({boxX + 5, y, boxW - 10, kRowHeight}, ui::KeyboardType::NumberPad, kTagCVN, "textCVN");
    next();
    labelValidate = rowLabel("有效期");
    // Two boxes and two 40-point labels share the row: with 430 points each box gets 175, and 175
    // + 40 + 175 + 40 is 430 again.
    const double part = (boxW - 80) / 2;
    textMonthLayer_ = box({boxX, y, part, kRowHeight});
    textMonth = field({boxX + 5, y, part - 10, kRowHeight}, ui::KeyboardType::NumberPad, kTagMonth, "textMonth");
    labelMonth = label({boxX + part, y, 40, kRowHeight}, "月", "textcolor_1", 15);
    scrollView->addSubview(labelMonth);
    textYearLayer_ = box({labelMonth->frame().maxX(), y, part, kRowHeight});
    textYear = field({labelMonth->frame().maxX() + 5, y, part - 10, kRowHeight}, ui::KeyboardType::NumberPad, kTagYear,
                     "textYear");
    labelYear = label({textYearLayer_->frame().maxX(), y, 40, kRowHeight}, "年", "textcolor_1", 15);
    scrollView->addSubview(labelYear);
    next();

    // From here on the positions are provisional. The rows below the validity date depend on the
    // card type, so layoutForCardType() gives these controls their real frames at the end of the
    // build.
    labelIfBind = rowLabel("是否绑定");
    auto radio = [&](const std::string& title, int tag, const char* id) {
        auto b = ui::Button::withType(ui::Button::Type::Custom);
        b->setTitle(core::localized(title));
        b->setTitleColor(themeColor("textcolor_1"));
        b->setImage(themeImage("radiobutton_1.png"), ui::StateNormal);
        b->setImage(themeImage("radiobutton_2.png"), ui::StateSelected);
        b->setTag(tag);
        b->setIdentifier(id);
        b->addTarget(this, senderAction(&ZVPayView::onHitBtnRadioGroup), ui::TouchUpInside);
        scrollView->addSubview(b);
        return b;
    };
    btnYes = radio("是", kTagYes, "btnYes");
    // Binding is on by default, so isNeedBind() gives "1" until "否" is tapped.
    btnYes->setSelected(true);
    btnNo = radio("否", kTagNo, "btnNo");

    labelVerifyCode = rowLabel("短信验证码");
    textVerifyCodeLayer_ = box({boxX, y, boxW, kRowHeight});
    textVerifyCode =
        field({boxX + 10, y, boxW - 80, kRowHeight}, ui::KeyboardType::NumberPad, kTagVerifyCode, "textVerifyCode");
    btnSendMessage = ui::Button::withType(ui::Button::Type::Custom);
    btnSendMessage->setTitle(core::localized("点击发送"));
    btnSendMessage->setTitleColor(ui::Color::white(1));
    btnSendMessage->titleLabel()->setFont(ui::Font::systemFont(13));
    btnSendMessage->setBackgroundColor(themeColor("othercolor_10"));
    btnSendMessage->setCornerRadius(3);
    btnSendMessage->addTarget(this, action(&ZVPayView::onHitBtnSendMessage), ui::TouchUpInside);
    scrollView->addSubview(btnSendMessage);
    labelSendMsgCountDown = label({0, 0, 70, kRowHeight}, "", "textcolor_1", 13);
    labelSendMsgCountDown->setTextAlignment(ui::TextAlignment::Center);
    labelSendMsgCountDown->setBackgroundColor(themeColor("bgcolor_1"));
    labelSendMsgCountDown->setHidden(true);
    // Added after the send button and later given the same frame, so the countdown covers the
    // button while it is visible.
    scrollView->addSubview(labelSendMsgCountDown);
    resendLock_->attach(btnSendMessage, labelSendMsgCountDown);

    btnPay = ui::Button::withType(ui::Button::Type::Custom);
    btnPay->setTitle(core::localized("立即支付"));
    btnPay->setTitleColor(ui::Color::black());
    btnPay->setBackgroundColor(themeColor("othercolor_9"));
    btnPay->setCornerRadius(3);
    btnPay->addTarget(this, action(&ZVPayView::onHitBtnPay), ui::TouchUpInside);
    scrollView->addSubview(btnPay);

    core::NotificationCenter::defaultCenter().addObserver(this, kHideKeyboardNotice, [weak](const core::Notification&) {
        if (auto s = weak.lock()) s->hideKeyboard();
    });
    // This must stay last: it moves and hides controls made above, down to the pay button, and
    // would meet null pointers any earlier.
    chooseCreditCard();
}

// ---- order data ------------------------------------------------------------------

void ZVPayView::setProduct(const ZVGoodsInfoPtr& goods, const std::string& programID, const std::string& requestID,
                           const core::Json& bankList, const std::string& passThrough, bool isRecharge) {
    good_ = goods;
    programID_ = programID;
    requestID_ = requestID;
    // Anything but an array becomes an empty one, so the code that indexes or walks the list needs
    // to check the entries alone.
    bankList_ = bankList.is_array() ? bankList : core::Json::array();
    passThrough_ = passThrough;
    isRecharge_ = isRecharge;
}

void ZVPayView::reloadPayInfo(const std::string& price) {
    // The refresh is shared with the variant that keeps the input; the difference is that the
    // eight text fields are emptied. The radio buttons and the identity type keep their state.
    reloadPayInfoWithoutCleanInput(price);
    for (auto& f :
         {textBankAccount, textMobilePhone, textMonth, textYear, textCVN, textIdNum, textName, textVerifyCode})
        f->setText("");
}

void ZVPayView::reloadPayInfoWithoutCleanInput(const std::string& price) {
    price_ = price;
    labelRequest->setText(core::localized("订单号") + ": " + requestID_);
    labelPrice->setText("\u00A5" + price);
    std::string first;
    // The first bank is chosen in advance. With an empty list, or a first entry that is no object,
    // the button is left blank.
    if (!bankList_.empty() && bankList_[0].is_object()) first = core::json::stringValue(bankList_[0], "bankName");
    btnBank->setTitle(first);
    // A recharge switches to the savings card layout. For other orders the card type stays as it
    // was last set.
    if (isRecharge_) chooseChuzhiCard();
}

// Finds the code by the name on the bank button, so whoever changes that title must use the list's
// "bankName" exactly. The loop does not stop at a match: of two entries with the same name the
// later one wins. No match gives an empty code.
std::string ZVPayView::bankCode() const {
    const std::string title = btnBank->titleForState(ui::StateNormal).value_or("");
    std::string code;
    for (const auto& bank : bankList_)
        if (bank.is_object() && core::json::stringValue(bank, "bankName") == title)
            code = core::json::stringValue(bank, "bankCode");
    return code;
}

bool ZVPayView::isCreditCard() const {
    // Compares with the same localized text that layoutForCardType() puts on the button. Any other
    // title counts as a savings card, so a title set from elsewhere has to match that text.
    return btnCardType->titleForState(ui::StateNormal).value_or("") == core::localized("信用卡");
}

std::string ZVPayView::isNeedBind() const { return btnYes->isSelected() ? "1" : "0"; }

// ---- card type ---------------------------------------------------------------------

void ZVPayView::chooseChuzhiCard() { layoutForCardType(false); }
void ZVPayView::chooseCreditCard() { layoutForCardType(true); }

// Shows or hides the CVN and validity rows and moves what follows them, along with the wording for
// the card number. Positions are derived from rows that stay put, the mobile, CVN and validity
// ones, so calling it repeatedly does not make the layout drift.
void ZVPayView::layoutForCardType(bool credit) {
    labelBankAccount->setText(core::localized(credit ? "信用卡号" : "储蓄卡卡号"));
    btnCardType->setTitle(core::localized(credit ? "信用卡" : "储蓄卡"));
    for (const std::shared_ptr<ui::View>& v : std::initializer_list<std::shared_ptr<ui::View>>{
             labelCVN, textCVNLayer_, textCVN, labelValidate, textMonthLayer_, textMonth, labelMonth, textYearLayer_,
             textYear, labelYear})
        v->setHidden(!credit);
    const ui::Rect mobile = labelMobilePhone->frame();
    // For a credit card the binding row follows the validity row, which ends at 560, and lands at
    // 580. For a savings card it follows the mobile row, which ends at 460, and lands at 480 in
    // place of the hidden rows.
    const double above = credit ? labelValidate->frame().maxY() : mobile.maxY();
    ui::Rect bind(mobile.minX(), above + kRowGap, mobile.size.width, mobile.size.height);
    labelIfBind->setFrame(bind);
    // The hidden CVN box still has its frame, so its right edge can be used for both card types.
    // On a page 540 wide the radios share the points from 100 to 530, 215 each.
    const double radioStart = bind.maxX(), radioWidth = (textCVNLayer_->frame().maxX() - radioStart) / 2;
    btnYes->setFrame({radioStart, bind.minY(), radioWidth, bind.size.height});
    btnNo->setFrame({radioStart + radioWidth, bind.minY(), radioWidth, bind.size.height});
    ui::Rect code(mobile.minX(), bind.maxY() + kRowGap, mobile.size.width, mobile.size.height);
    labelVerifyCode->setFrame(code);
    const ui::Rect nameBox = mobileLayer_->frame();
    ui::Rect codeBox(nameBox.minX(), code.minY(), nameBox.size.width, code.size.height);
    textVerifyCodeLayer_->setFrame(codeBox);
    // The field starts 10 points inside the box and is 80 narrower, which leaves 70 points for the
    // send button. With a box from 100 to 530 the field ends at 460, where the button begins.
    textVerifyCode->setFrame({codeBox.minX() + 10, codeBox.minY(), codeBox.size.width - 80, codeBox.size.height});
    const double sendX = textVerifyCode->frame().maxX();
    btnSendMessage->setFrame({sendX, codeBox.minY(), codeBox.maxX() - sendX, codeBox.size.height});
    labelSendMsgCountDown->setFrame(btnSendMessage->frame());
    const double sw = scrollView->frame().size.width;
    btnPay->setFrame({mobile.minX(), codeBox.maxY() + kRowGap, sw - 2 * mobile.minX(), 35});
    // The scroll area ends 20 points below the pay button: 735 for a credit card (680 + 35 + 20)
    // and 635 for a savings card.
    scrollView->setContentSize({sw, btnPay->frame().maxY() + kRowGap});
}

// ---- lists and binding -------------------------------------------------------------

void ZVPayView::onHitbtnPicker(ui::Control& sender) {
    hideKeyboard();
    // The tags repeat those of the sheet's back button: the sender itself
    // says which list is asked for.
    core::UserInfo info;
    auto title = [](const std::shared_ptr<ui::Button>& b) { return b->titleForState(ui::StateNormal).value_or(""); };
    if (&sender == btnIdType.get()) {
        info[kPayKeyType] = std::string("id");
        info[kPayKeyTitle] = title(btnIdType);
    } else if (&sender == btnBank.get()) {
        info[kPayKeyType] = std::string("bank");
        info[kPayKeyTitle] = title(btnBank);
        // The bank request alone also carries the card type's title.
        info[kPayKeyTitleCardType] = title(btnCardType);
    } else if (&sender == btnCardType.get()) {
        info[kPayKeyType] = std::string("cardType");
        info[kPayKeyTitle] = title(btnCardType);
    } else {
        // An unknown sender posts nothing, so an observer gets no request without a type.
        return;
    }
    info[kPayKeyIsRecharge] = isRecharge_;
    core::NotificationCenter::defaultCenter().post(kNoticeShowPickerView, {}, std::move(info));
}

void ZVPayView::onHitBtnRadioGroup(ui::Control& sender) {
    if (auto now = textNow_.lock()) now->resignFirstResponder();
    if (&sender == btnYes.get()) {
        // The two buttons do not know of each other, so both are set here to keep exactly one
        // selected.
        btnYes->setSelected(true);
        btnNo->setSelected(false);
    } else if (&sender == btnNo.get()) {
        btnYes->setSelected(false);
        btnNo->setSelected(true);
    }
}

// ---- SMS code ------------------------------------------------------------------------

ZVGatewayFields ZVPayView::fields() const {
    ZVGatewayFields f;
    f.requestId = requestID_;
    // "1" stands for a credit card and "0" for a savings card.
    f.bankCardType = std::string(isCreditCard() ? "1" : "0");
    f.idNumber = upper(textIdNum->text());
    f.name = textName->text();
    f.mobilePhone = textMobilePhone->text();
    f.bankCode = bankCode();
    f.bankAccount = textBankAccount->text();
    f.userIdIdentity = ZVPreferenceUtil::getGlobalKey(zvpref::kUserCurrent).value_or("");
    if (isCreditCard()) {
        // The year goes before the month: 27 and 08 typed into their fields give "2708". For a
        // savings card neither value is filled in, so text left in the hidden fields is not sent.
        f.validDate = textYear->text() + textMonth->text();
        f.cvnCode = textCVN->text();
    }
    return f;
}

void ZVPayView::onHitBtnSendMessage() {
    // Disabled both while a request is out and while the lock runs.
    if (!btnSendMessage->isEnabled() || smsInFlight_) {
        showError("一分钟内只能获取一次短信，请等待", 1);
        return;
    }
    if (auto now = textNow_.lock()) now->resignFirstResponder();
    // The phone and card numbers are checked before an SMS goes out; the name, identity number,
    // validity date and CVN code are checked when paying.
    if (!ZVRegularExpressionUtil::validateMobile(std::string_view(textMobilePhone->text()))) {
        showError("预留手机号输入不正确，只能为11位数字", 2);
        return;
    }
    if (!ZVRegularExpressionUtil::validateBankCardNumber(std::string_view(textBankAccount->text()))) {
        showError("信用卡号输入不正确，只能为16位数字", 2);
        return;
    }
    std::weak_ptr<ZVPayView> weak = std::static_pointer_cast<ZVPayView>(shared());
    auto refusal = ZVGatewayClient::requestSms(ZVTradeCode::SmsNewCard, fields(), [weak](const auto& outcome) {
        auto self = weak.lock();
        if (!self) return;
        // Cleared before the outcome is looked at, so the flag cannot stay set after either kind
        // of reply.
        self->smsInFlight_ = false;
        hud()->dismiss();
        using Kind = ZVGatewayClient::SmsOutcome::Kind;
        if (outcome.kind == Kind::Sent) {
            // Both ids are kept from the same reply, and onHitBtnPay() sends them along with the
            // code the user types.
            self->tradeID_ = outcome.tradeId;
            self->randomValidateID_ = outcome.randomValidateId;
            hud()->showSuccessWithStatus(outcome.message, outcome.seconds);
            // A sent message starts the wait before the next one, while a failure further down
            // ends it at once so that the user can try again.
            self->resendLock_->start(kResendSeconds);
            return;
        }
        // A refused or lost request leaves no ids a payment could go out with.
        self->tradeID_.clear();
        self->randomValidateID_.clear();
        hud()->showErrorWithStatus(outcome.message, outcome.seconds);
        self->resetResendLock();
    });
    // On a refusal the method ends before the busy state is entered, so the button remains usable.
    if (refusal) {
        showError(*refusal, 2);
        return;
    }
    // These lines run after the request has been handed over and rely on the outcome arriving
    // later. A callback from inside requestSms() would clear the flag first, and it would then be
    // set again with no reply left to clear it.
    smsInFlight_ = true;
    btnSendMessage->setEnabled(false);
    hud()->showWithStatus(core::localized("正在请求短信"));
}

void ZVPayView::sendMessageCountDown() { resendLock_->tick(); }

void ZVPayView::resetResendLock() { resendLock_->release(); }

void ZVPayView::stopTimer() { resendLock_->stopTimer(); }

// ---- payment ---------------------------------------------------------------------------

void ZVPayView::onHitBtnPay() {
    // Both ids of one successful SMS reply are needed; a failed reply cleared them.
    if (tradeID_.empty() || randomValidateID_.empty()) {
        showError("短信验证码错误");
        return;
    }
    if (auto now = textNow_.lock()) now->resignFirstResponder();
    // fields() supplies what both requests share. The binding choice, the pass-through text, the
    // two ids and the typed code belong to the payment and are added here.
    ZVGatewayFields f = fields();
    f.idNumber = upper(textIdNum->text());
    f.isNeedBind = isNeedBind();
    f.passThrough = passThrough_;
    f.tradeId = tradeID_;
    f.randomValidateId = randomValidateID_;
    f.randomCode = textVerifyCode->text();
    const bool credit = isCreditCard();
    using RE = ZVRegularExpressionUtil;
    auto sv = [](const std::string& s) { return std::string_view(s); };
    // The checks form one chain, so the user sees the first failure alone: with a wrong name and a
    // wrong phone number, just the name is reported. Validity date and CVN are checked for credit
    // cards only, matching what fields() fills in.
    const char* failure = nullptr;
    if (!RE::validateNickname(sv(f.name))) failure = "开户名输入不正确，请检查，只能包含中文及·";
    else if (!RE::validateIdentityCard(sv(f.idNumber)))
        failure = "证件号输入不正确，请检查，只能为15或18位数字与x、X的组合";
    else if (!RE::validateBankCardNumber(sv(f.bankAccount)))
        failure = credit ? "信用卡号输入不正确，只能为16位数字" : "储蓄卡卡号输入不正确，只能为16位数字";
    else if (!RE::validateMobile(sv(f.mobilePhone))) failure = "预留手机号输入不正确，只能为11位数字";
    else if (!RE::validateVerifyCode(sv(f.randomCode))) failure = "短信验证码输入不正确，只能为6位数字";
    else if (credit && (textYear->text().empty() || textMonth->text().empty() ||
                        !RE::validateMonth(sv(textMonth->text())) || !RE::validateYear(sv(textYear->text()))))
        failure = "有效期输入不正确，请检查";
    else if (credit && !RE::validateCVNCode(sv(f.cvnCode))) failure = "CVN码输入不正确，只能为3位数字";
    if (failure) {
        showError(failure, 2);
        return;
    }
    std::weak_ptr<ZVPayView> weak = std::static_pointer_cast<ZVPayView>(shared());
    auto refusal = ZVGatewayClient::pay(ZVTradeCode::PayNewCard, f, [weak](const auto& outcome) {
        auto self = weak.lock();
        if (!self) return;
        hud()->dismiss();
        // The button comes back whatever the outcome, so a failed payment can be tried again from
        // the same form.
        self->btnPay->setEnabled(true);
        // An outcome without a message shows no error here.
        if (!outcome.message.empty()) hud()->showErrorWithStatus(outcome.message, outcome.seconds);
    });
    if (refusal) {
        showError(*refusal, 2);
        return;
    }
    // Blocks a second tap while the payment is out. As with the SMS request, this relies on the
    // outcome arriving after pay() has returned, or the button would stay disabled.
    btnPay->setEnabled(false);
    hud()->showWithStatus(core::localized("正在支付"));
}

// ---- keyboard ----------------------------------------------------------------------------

void ZVPayView::hideKeyboard() {
    // The field is held weakly, so when none was edited yet or it is gone nothing happens.
    if (auto now = textNow_.lock()) now->resignFirstResponder();
}

bool ZVPayView::textFieldShouldReturn(ui::TextField& field) {
    field.resignFirstResponder();
    return false;
}

void ZVPayView::textFieldDidBeginEditing(ui::TextField& field) {
    // Remembered so that hideKeyboard() and the button handlers can end the editing without
    // knowing which field is active.
    textNow_ = std::static_pointer_cast<ui::TextField>(field.shared());
    // With the card number field at 380 and 30 high this comes to 57 + 380 + 30 + 406 - 768 + 73 =
    // 178. The page then moves up by 178 for the card number, 238 for phone and CVN, 298 for month
    // and year and 358 for the SMS code.
    const double lift = scrollView->frame().minY() + textBankAccount->frame().minY() +
                        textBankAccount->frame().size.height + 406 - 768 + 73;
    double offset = 0;
    switch (field.tag()) {
    case kTagBankAccount: offset = lift; break;
    case kTagMobile:
    case kTagCVN: offset = lift + 60; break;
    case kTagMonth:
    case kTagYear: offset = lift + 120; break;
    case kTagVerifyCode: offset = lift + 180; break;
    default: return;
    }
    ui::Rect f = frame();
    // The offset is taken from the current position, so the page has to be back at 0 before the
    // next field begins; otherwise the shifts would add up.
    f.origin.y -= offset;
    setFrame(f);
}

void ZVPayView::textFieldDidEndEditing(ui::TextField&) {
    ui::Rect f = frame();
    // Sets the position outright rather than adding the offset back, so it needs no record of how
    // far the page was moved. The page is therefore expected to rest at y = 0.
    f.origin.y = 0;
    setFrame(f);
}

bool ZVPayView::shouldReceiveTouch(ui::GestureRecognizer&, const ui::Touch& touch) {
    // Only touches on the scroll view's own empty area count. A touch on a field, button or label
    // belongs to another view, so it does not close the keyboard through this recognizer.
    return touch.view.lock() == scrollView;
}
