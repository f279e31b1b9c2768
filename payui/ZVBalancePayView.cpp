/*
 * Builds a payment panel that compares an account balance with an order total and offers a
 * recharge when the user wants one. setBalance stores both amounts and recompute turns them into
 * label texts and the state of the pay button. The recharge area, opened by a toggle, has two tabs
 * sharing one space, and the selected tab decides what is checked and handed to the delegate. A
 * recharge success notification brings in a new balance and runs recompute again. init must run
 * before anything else, as the other methods use the views it creates.
 */
#include "payui/ZVBalancePayView.h"

#include "payui/ZVPageParts.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Text.h"

using namespace zvpay;

namespace {

// Distance the content moves up when editing begins and back down in lower; both must use the same
// value or the panel would drift.
constexpr double kRaise = 43;
// Height of the recharge area, and also how far the views below it move when it opens or closes.
constexpr double kAreaHeight = 130;

// The pointer form of any_cast gives null for another type instead of throwing, so a value that is
// not a std::string becomes an empty text.
std::string textOf(const std::any& value) {
    if (auto s = std::any_cast<std::string>(&value)) return *s;
    return {};
}

}  // namespace

// The observer was registered under this pointer, so the entry has to go before the address
// becomes invalid.
ZVBalancePayView::~ZVBalancePayView() { core::NotificationCenter::defaultCenter().removeObserver(this); }

void ZVBalancePayView::init() {
    ui::View::init();
    const double W = frame().size.width;
    auto bar = makeTopBar(*this, "付款", 44, true);
    btnPrev = bar.back;
    btnCancel = bar.cancel;
    content = bar.content;
    std::weak_ptr<ZVBalancePayView> weak = std::static_pointer_cast<ZVBalancePayView>(shared());
    // Wraps a member function as a button handler. The view is held weakly because it owns the
    // buttons that store these handlers.
    auto action = [weak](void (ZVBalancePayView::*fn)()) {
        return [weak, fn](ui::Control&) {
            if (auto s = weak.lock()) ((*s).*fn)();
        };
    };
    std::weak_ptr<ui::TextFieldDelegate> fieldDelegate = std::static_pointer_cast<ZVBalancePayView>(shared());

    labelPrice = label({20, 56, 100, 30}, "", "textcolor_8", 18);
    labelOrder = label({120, 56, W - 130, 30}, "", "textcolor_4", 15);
    labelBalance = label({20, 96, W - 40, 25}, "", "textcolor_1", 15);
    labelAfter = label({20, 121, W - 40, 25}, "", "textcolor_1", 15);
    labelStill = label({20, 146, W - 40, 25}, "", "textcolor_8", 15);
    for (auto& l : {labelPrice, labelOrder, labelBalance, labelAfter, labelStill}) content->addSubview(l);

    btnWantCharge = ui::Button::withType(ui::Button::Type::Custom);
    btnWantCharge->setFrame({20, 176, 120, 30});
    btnWantCharge->setTitle(core::localized("我要充值"));
    btnWantCharge->setTitleColor(themeColor("textcolor_1"));
    btnWantCharge->setImage(themeImage("payment_recharge_1.png"), ui::StateNormal);
    btnWantCharge->setImage(themeImage("payment_recharge_2.png"), ui::StateSelected);
    btnWantCharge->addTarget(this, action(&ZVBalancePayView::onHitWantChargeBtn), ui::TouchUpInside);
    content->addSubview(btnWantCharge);

    // Starts hidden at 211, the same height as the result label and above the pay button at 251.
    // onHitWantChargeBtn therefore has to move those views when it shows this area.
    rechargeArea = filled({0, 211, W, kAreaHeight}, "bgcolor_1");
    rechargeArea->setHidden(true);
    content->addSubview(rechargeArea);
    auto tab = [&](const std::string& title, double x, void (ZVBalancePayView::*fn)()) {
        auto b = ui::Button::withType(ui::Button::Type::Custom);
        b->setFrame({x, 0, W / 2, 35});
        b->setTitle(core::localized(title));
        b->setTitleColor(themeColor("textcolor_4"));
        b->setTitleColor(themeColor("textcolor_8"), ui::StateSelected);
        b->addTarget(this, action(fn), ui::TouchUpInside);
        rechargeArea->addSubview(b);
        return b;
    };
    btnBankTab = tab("银行卡充值", 0, &ZVBalancePayView::onHitLeftButon);
    btnCardTab = tab("充值卡充值", W / 2, &ZVBalancePayView::onHitRightButton);
    // Adds a caption and then its text field. Both pairs get the same frames, so just one pair may
    // be visible at a time, which the tab handlers take care of.
    auto field = [&](const std::string& caption, const std::string& placeholder, const char* id) {
        rechargeArea->addSubview(label({20, 45, 80, 30}, caption, "textcolor_1", 15));
        auto f = ui::create<ui::TextField>(ui::Rect(100, 45, W - 120, 30));
        f->setPlaceholder(core::localized(placeholder));
        f->traits.keyboardType = ui::KeyboardType::ASCIICapable;
        f->traits.returnKeyType = ui::ReturnKeyType::Done;
        f->setBackgroundColor(ui::Color::white(1));
        f->delegate = fieldDelegate;
        f->setIdentifier(id);
        rechargeArea->addSubview(f);
        return f;
    };
    textFieldAmount = field("充值金额", "￥50", "textFieldAmount");
    // The field helper adds the caption just before the text field, so the caption is the second
    // to last subview. This must be read before anything else is added to the area: here there are
    // 4 subviews and the caption is at index 2.
    amountCaption_ = rechargeArea->subviews()[rechargeArea->subviews().size() - 2];
    textFieldPassword = field("输入密码", "请输入充值卡密码", "textFieldPassword");
    passwordCaption_ = rechargeArea->subviews()[rechargeArea->subviews().size() - 2];
    btnRecharge = ui::Button::withType(ui::Button::Type::Custom);
    btnRecharge->setFrame({20, 85, W - 40, 35});
    btnRecharge->setTitle(core::localized("充值"));
    btnRecharge->setTitleColor(ui::Color::black());
    btnRecharge->setBackgroundColor(themeColor("othercolor_10"));
    btnRecharge->addTarget(this, action(&ZVBalancePayView::onHitBtnRecharge), ui::TouchUpInside);
    rechargeArea->addSubview(btnRecharge);

    labelResult = label({50, 211, W - 70, 30}, "", "textcolor_1", 15);
    labelResult->setHidden(true);
    content->addSubview(labelResult);
    // The success and failure icons share one frame, so showing one requires hiding the other.
    imageSuccess = ui::create<ui::ImageView>(ui::Rect(20, 216, 20, 20));
    imageSuccess->setImage(themeImage("payment_sucess.png"));
    imageFail = ui::create<ui::ImageView>(ui::Rect(20, 216, 20, 20));
    imageFail->setImage(themeImage("payment_fail.png"));
    for (auto& i : {imageSuccess, imageFail}) {
        i->setHidden(true);
        content->addSubview(i);
    }

    btnPay = ui::Button::withType(ui::Button::Type::Custom);
    btnPay->setFrame({20, 251, W - 40, 35});
    btnPay->setTitle(core::localized("立即支付"));
    btnPay->setTitleColor(ui::Color::black());
    btnPay->setBackgroundColor(themeColor("othercolor_4"));
    content->addSubview(btnPay);
    imageRemind = ui::create<ui::ImageView>(ui::Rect(20, 296, 20, 20));
    imageRemind->setImage(themeImage("icon_remind.png"));
    labelRemind = label({45, 291, W - 65, 30}, "您的余额不足，请充值或选择其他支付方式。", "textcolor_4", 12);
    // The list names the base type because an image view and a label have different pointer types
    // and could not otherwise share one loop.
    for (const std::shared_ptr<ui::View>& v :
         std::initializer_list<std::shared_ptr<ui::View>>{imageRemind, labelRemind}) {
        v->setHidden(true);
        content->addSubview(v);
    }
    // Selects the bank card tab to begin with. It has to come after both fields and captions
    // exist, since it dereferences all four.
    onHitLeftButon();

    core::NotificationCenter::defaultCenter().addObserver(
        this, kRechargeSuccessNotice, [weak](const core::Notification& n) {
            auto s = weak.lock();
            if (!s) return;
            // A key missing from the notification yields an empty text instead of an error.
            auto get = [&](const char* key) {
                auto it = n.userInfo.find(key);
                return it == n.userInfo.end() ? std::string() : textOf(it->second);
            };
            s->rechargesuccessInBalanceView(get("cardMoney"), get("balance"));
        });
}

void ZVBalancePayView::setBalance(const std::string& balance, const std::string& orderID,
                                  const std::string& totalPrice) {
    labelPrice->setText("\uFFE5" + totalPrice);
    labelOrder->setText(core::localized("订单号") + ":" + orderID);
    // Both amounts are stored before recompute runs, so it never mixes a new total with an old
    // balance. Text that does not parse leaves the optional empty.
    total_ = ZVMoney::parse(totalPrice);
    balance_ = ZVMoney::parse(balance);
    recompute();
}

void ZVBalancePayView::recompute() {
    // A balance that could not be parsed is treated as zero.
    const ZVMoney balance = balance_.value_or(ZVMoney());
    labelBalance->setText(core::localized("您的余额") + ":\uFFE5" + balance.text());
    // An order total that is not an amount can never be paid from here.
    std::optional<ZVMoney> after = total_ ? balance.minus(*total_) : std::nullopt;
    // No value here means that the total is missing or that minus gave no result; either way the
    // pay button is disabled and the reminder shown.
    if (after) {
        labelAfter->setText(core::localized("支付后余额") + ":\uFFE5" + after->text());
        labelStill->setHidden(true);
        labelRemind->setHidden(true);
        imageRemind->setHidden(true);
        btnPay->setEnabled(true);
        // The tag records which of the two states the pay button is in and is updated together
        // with its enabled flag.
        btnPay->setTag(kTagPayEnough);
        btnPay->setBackgroundColor(themeColor("othercolor_4"));
    } else {
        labelAfter->setText(core::localized("支付后余额") + ":\uFFE50.00");
        labelStill->setText(core::localized("还需支付") + ":\uFFE5" + total_.value_or(ZVMoney()).text());
        labelStill->setHidden(false);
        labelRemind->setHidden(false);
        imageRemind->setHidden(false);
        btnPay->setEnabled(false);
        btnPay->setTag(kTagPayShort);
        btnPay->setBackgroundColor(themeColor("othercolor_6"));
    }
    btnPay->setTitle(core::localized("立即支付"));
}

// Each tap flips the selected state, so moves down and up alternate and cancel out: the pay button
// goes from 251 to 381 and back to 251. The result label and icons move even while hidden, so that
// a later success message appears below the open area, at 341 instead of 211.
void ZVBalancePayView::onHitWantChargeBtn() {
    const bool on = !btnWantCharge->isSelected();
    btnWantCharge->setSelected(on);
    rechargeArea->setHidden(!on);
    const double shift = on ? kAreaHeight : -kAreaHeight;
    for (const std::shared_ptr<ui::View>& v : std::initializer_list<std::shared_ptr<ui::View>>{
             btnPay, imageRemind, labelRemind, labelResult, imageSuccess, imageFail}) {
        ui::Rect f = v->frame();
        f.origin.y += shift;
        v->setFrame(f);
    }
}

// The tab's selected state is more than decoration: onHitBtnRecharge reads it to choose between
// amount and password.
void ZVBalancePayView::onHitLeftButon() {
    btnBankTab->setSelected(true);
    btnCardTab->setSelected(false);
    textFieldAmount->setHidden(false);
    textFieldPassword->setHidden(true);
    amountCaption_->setHidden(false);
    passwordCaption_->setHidden(true);
}

void ZVBalancePayView::onHitRightButton() {
    btnBankTab->setSelected(false);
    btnCardTab->setSelected(true);
    textFieldAmount->setHidden(true);
    textFieldPassword->setHidden(false);
    amountCaption_->setHidden(true);
    passwordCaption_->setHidden(false);
}

// Gives up the keyboard for both fields, as either may be active. The raised_ check then makes
// repeated calls harmless, since the content moves down once for each time it was raised.
void ZVBalancePayView::lower() {
    textFieldAmount->resignFirstResponder();
    textFieldPassword->resignFirstResponder();
    if (!raised_) return;
    raised_ = false;
    ui::Rect f = content->frame();
    f.origin.y += kRaise;
    content->setFrame(f);
}

void ZVBalancePayView::onHitBtnRecharge() {
    std::string text;
    // The tag set in each branch tells the delegate whether the text is a card password or an
    // amount. A failed check returns before the tag is set, leaving the keyboard and the panel
    // position as they were.
    if (btnCardTab->isSelected()) {
        text = textFieldPassword->text();
        if (text.empty()) return showError("请输入充值卡密码");
        // The length is counted in UTF-16 units, not in bytes, so a character outside the basic
        // plane counts as two.
        if (core::text::utf16Length(text) > kMaxPasswordLength) return showError("充值卡密码最长为20位");
        btnRecharge->setTag(kTagRechargeCard);
    } else {
        text = textFieldAmount->text();
        if (text.empty()) return showError("请输入充值金额");
        // The amount must be one the recharge can send.
        if (!ZVMoney::parse(text)) return showError("请输入正确的数字");
        btnRecharge->setTag(kTagBankCard);
    }
    lower();
    // The amount is passed on as typed; parsing it above was merely a check.
    if (auto d = delegate.lock()) d->onHitPayButtonBalancePayView(*btnRecharge, text);
}

void ZVBalancePayView::rechargesuccessInBalanceView(const std::string& cardMoney, const std::string& balance) {
    labelResult->setText(core::localized("充值成功，共充值") + "\uFFE5" + cardMoney + "。");
    labelResult->setHidden(false);
    imageSuccess->setHidden(false);
    imageFail->setHidden(true);
    // Just the balance is replaced; the total from setBalance stays, so recompute can enable the
    // pay button for the same order.
    balance_ = ZVMoney::parse(balance);
    recompute();
}

bool ZVBalancePayView::textFieldShouldBeginEditing(ui::TextField&) {
    // Raises the content once, however often editing begins before lower is called; without the
    // check each start would move it up another 43.
    if (!raised_) {
        raised_ = true;
        ui::Rect f = content->frame();
        f.origin.y -= kRaise;
        content->setFrame(f);
    }
    return true;
}

bool ZVBalancePayView::textFieldShouldReturn(ui::TextField&) {
    // The return key takes the same path as the recharge button, so raised_ and the content frame
    // stay in step.
    lower();
    return true;
}
