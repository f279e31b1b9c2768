/*
 * Builds the confirm-order page, tracks the quantity and an optional balance part, and passes the
 * order to the delegate as text. count_ is the last accepted quantity, while the field may hold
 * text not yet confirmed; the steppers and confirmCount bring the two together, and paying reads
 * the field afresh. A refused confirmation clears payResponds_, which blocks paying until a valid
 * one sets it again. With the balance on, the order waits in pendingCount_ for the alert's answer.
 * init creates the views that the setters write to, so it has to run before them.
 */
#include "payui/ZVChooseProductCountView.h"

#include <algorithm>
#include <cctype>

#include "payui/ZVChooseProductView.h"
#include "payui/ZVPageParts.h"
#include "platform/core/Json.h"

using namespace zvpay;

namespace {

constexpr const char* kCountRange = "商品数量为0-99的整数";

// Returns a view into the caller's text, so that text must outlive the result. The casts matter
// because isspace is undefined for negative char values, which UTF-8 bytes can be.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Where a scanned integer ends (after a sign and at least one digit), or 0.
size_t integerEnd(std::string_view s) {
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    // Remembering where the digits start lets a lone sign count as no integer: "-" gives 0, while
    // "-12a" gives 3.
    const size_t digits = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    return i > digits ? i : 0;
}

// The value of the leading integer, capped well above the count's range
// (nothing to scan is 0, as a scanner leaves it).
int64_t leadingInteger(std::string_view s) {
    s = trimmed(s);
    const size_t end = integerEnd(s);
    // Returning here also keeps s[0] below from being read on empty text.
    if (end == 0) return 0;
    const bool negative = s[0] == '-';
    int64_t value = 0;
    // Capping at each step, not at the end, keeps a long run of digits from overflowing:
    // "12345678" reaches 1000000 at the seventh digit and stays there.
    for (size_t i = (s[0] == '+' || s[0] == '-') ? 1 : 0; i < end; ++i)
        value = std::min<int64_t>(value * 10 + (s[i] - '0'), 1000000);
    return negative ? -value : value;
}

std::string countText(int64_t n) { return std::to_string(n); }

}  // namespace

// The emptiness check is needed because integerEnd gives 0 for empty text, which would equal its
// size. " +5 " passes; "1.5" fails, as the integer ends at 1 of 3.
bool ZVChooseProductCountView::isPureInt(const std::string& text) {
    std::string_view s = trimmed(text);
    return !s.empty() && integerEnd(s) == s.size();
}

// Walks sign, digits, point, digits and exponent, then asks whether the whole text was used up.
// Digits are counted on both sides of the point together, so "5." and ".5" pass and "." fails.
bool ZVChooseProductCountView::isPureFloat(const std::string& text) {
    std::string_view s = trimmed(text);
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digits = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        const size_t expDigits = j;
        while (j < s.size() && isDigit(s[j])) ++j;
        // The exponent is consumed just when it has digits. For "1e", i stays on the e and the
        // final comparison fails.
        if (j > expDigits) i = j;
    }
    return i == s.size();
}

// Lays the page out from top to bottom, with positions derived from the frames of views placed
// before, so the order of the blocks matters.
void ZVChooseProductCountView::init() {
    ZVChooseProductCountPage::init();
    const double W = frame().size.width, H = frame().size.height;
    auto bar = makeTopBar(*this, "确认订单", 44, true);
    btnPrev = bar.back;
    btnCancel = bar.cancel;
    const double top = 46;
    scrollView = ui::create<ui::ScrollView>(ui::Rect(0, top, W, bar.content->frame().size.height - top));
    scrollView->setBackgroundColor(themeColor("bgcolor_1"));
    bar.content->addSubview(scrollView);
    // The page owns its buttons and they own their handlers. A strong pointer in a handler would
    // close that circle and keep the page alive for good, so handlers lock a weak one and do
    // nothing once the page is gone.
    std::weak_ptr<ZVChooseProductCountView> weak = std::static_pointer_cast<ZVChooseProductCountView>(shared());
    auto action = [weak](void (ZVChooseProductCountView::*fn)()) {
        return [weak, fn](ui::Control&) {
            if (auto s = weak.lock()) ((*s).*fn)();
        };
    };
    std::weak_ptr<ui::TextFieldDelegate> fieldDelegate = std::static_pointer_cast<ZVChooseProductCountView>(shared());

    productPrice = label({20, 10, W - 40, 40}, "", "textcolor_8", 30);
    scrollView->addSubview(productPrice);
    productName = label({20, productPrice->frame().maxY(), W - 40, 40}, "", "textcolor_1", 17);
    productName->setNumberOfLines(0);
    productName->setAdjustsFontSizeToFitWidth(true);
    scrollView->addSubview(productName);
    const double countY = productName->frame().maxY() + 10;
    countCaption = label({20, countY, 80, 30}, "购买数量:", "textcolor_1", 15);
    scrollView->addSubview(countCaption);
    // Captures locals by reference, which holds because it is called just twice, both times inside
    // init.
    auto stepper = [&](const char* title, double x, void (ZVChooseProductCountView::*fn)()) {
        auto b = ui::Button::withType(ui::Button::Type::Custom);
        b->setFrame({x, countY, 30, 30});
        b->setTitle(title);
        b->setTitleColor(themeColor("textcolor_1"));
        b->setBackgroundColor(themeColor("color_bg_2"));
        b->addTarget(this, action(fn), ui::TouchUpInside);
        scrollView->addSubview(b);
        return b;
    };
    btnSub = stepper("-", 105, &ZVChooseProductCountView::onHitButtonSub);
    productCount = ui::create<ui::TextField>(ui::Rect(140, countY, 60, 30));
    productCount->textAlignment = ui::TextAlignment::Center;
    productCount->traits.keyboardType = ui::KeyboardType::NumbersAndPunctuation;
    productCount->traits.returnKeyType = ui::ReturnKeyType::Done;
    productCount->setBackgroundColor(ui::Color::white(1));
    productCount->delegate = fieldDelegate;
    productCount->setIdentifier("productCount");
    // Matches the initial value of count_, so field and count agree before any goods are set.
    productCount->setText("1");
    scrollView->addSubview(productCount);
    btnAdd = stepper("+", 205, &ZVChooseProductCountView::onHitButtonAdd);
    productDes = label({20, countY + 40, W - 40, 40}, "", "textcolor_4", 15);
    productDes->setNumberOfLines(0);
    productDes->setLineBreakMode(ui::LineBreakMode::CharWrap);
    scrollView->addSubview(productDes);
    auto line = rowLine(productDes->frame().maxY() + 10, W);
    scrollView->addSubview(line);

    const double balanceY = line->frame().maxY() + 10;
    labBalance = label({20, balanceY, W - 40, 30}, "", "textcolor_1", 15);
    scrollView->addSubview(labBalance);
    btnBalance = ui::Button::withType(ui::Button::Type::Custom);
    btnBalance->setFrame({20, balanceY + 40, 30, 30});
    btnBalance->setImage(themeImage("pc_button_nosingle"), ui::StateNormal);
    btnBalance->setImage(themeImage("pc_button_nosingle_yes"), ui::StateSelected);
    btnBalance->setIdentifier("btnBalance");
    btnBalance->addTarget(this, action(&ZVChooseProductCountView::onHitBtnBalanceInProductCountView),
                          ui::TouchUpInside);
    scrollView->addSubview(btnBalance);
    scrollView->addSubview(label({55, balanceY + 40, 150, 30}, "使用余额支付", "textcolor_1", 15));
    money = label({20, btnBalance->frame().maxY() + 10, 70, 30}, "使用金额", "textcolor_1", 15);
    money->setHidden(true);
    scrollView->addSubview(money);
    // Kept because editing moves the field away; placeBalanceField returns it to this frame.
    balanceFieldHome_ = {95, money->frame().minY(), W - 125, 30};
    balanceField = ui::create<ui::TextField>(balanceFieldHome_);
    balanceField->traits.returnKeyType = ui::ReturnKeyType::Done;
    balanceField->setBackgroundColor(ui::Color::white(1));
    balanceField->delegate = fieldDelegate;
    balanceField->setIdentifier("balanceField");
    balanceField->setHidden(true);
    scrollView->addSubview(balanceField);
    // At home the button overlaps the hidden balance field: with the checkbox ending at b, the
    // field spans b+10 to b+40 and the button starts at b+30. Turning the balance on therefore has
    // to move the button first.
    payHome_ = {30, btnBalance->frame().maxY() + 30, W - 60, 35};
    btnPay = ui::Button::withType(ui::Button::Type::Custom);
    btnPay->setFrame(payHome_);
    btnPay->setTitle(core::localized("立即购买"));
    btnPay->setTitleColor(ui::Color::black());
    btnPay->setBackgroundColor(themeColor("othercolor_9"));
    btnPay->setCornerRadius(3);
    btnPay->addTarget(this, action(&ZVChooseProductCountView::onHitBtnPay), ui::TouchUpInside);
    scrollView->addSubview(btnPay);
    // The extra 100 leaves room for the lowered button: home ends at b+65 and the lowered position
    // at b+115, inside a height of at least b+165.
    scrollView->setContentSize({W, std::max(H - top, payHome_.maxY() + 100)});

    // Created here but not attached; textFieldShouldBeginEditing adds it to the scroll view and
    // handleTapGesture removes it.
    tap_ = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
        if (auto s = weak.lock()) s->handleTapGesture();
    });
    // Lets a tap that ends editing still reach the control under it.
    tap_->cancelsTouchesInView = false;
}

// ---- goods and balance ---------------------------------------------------------------

bool ZVChooseProductCountView::isConsumeOnce() const { return goods_ && goods_->consumeType.value_or("") == "9"; }

// Empty when there are no goods or no price, or when ZVMoney cannot form a total. Callers must
// handle that case: the label shows "--" and paying is refused.
std::optional<ZVMoney> ZVChooseProductCountView::totalFor(int64_t count) const {
    if (!goods_ || !goods_->goodsPrices) return std::nullopt;
    return ZVMoney::total(*goods_->goodsPrices, isConsumeOnce() ? 1 : count);
}

void ZVChooseProductCountView::showTotal() {
    auto total = totalFor(count_);
    productPrice->setText("\uFFE5" + (total ? total->text() : std::string("--")));
}

// Starts a new order: quantity, balance and labels are replaced together. count_ must be set
// before showTotal, which computes from it.
void ZVChooseProductCountView::setProductData(const ZVGoodsInfoPtr& goods, const core::Json& balance) {
    goods_ = goods;
    const bool once = isConsumeOnce();
    // Goods of consumeType "9" carry a count of 2, which is also what the delegate receives, while
    // totalFor charges the unit price once: price 20 gives 20.00.
    count_ = once ? 2 : 1;
    for (const std::shared_ptr<ui::View>& v :
         std::initializer_list<std::shared_ptr<ui::View>>{btnSub, btnAdd, productCount, countCaption})
        v->setHidden(once);
    balance_ = ZVChooseProductView::balanceText(balance).value_or("");
    // A balance that cannot be read becomes zero, and a zero balance cannot be switched on.
    numericBalance_ = ZVMoney::fromJson(balance).value_or(ZVMoney());
    const std::string des = goods ? goods->goodsDes.value_or("") : "";
    const ui::Rect f = productDes->frame();
    const ui::Size size = ui::measureText(des, productDes->font(), {1000, 200}, ui::LineBreakMode::CharWrap);
    if (size.height > f.size.height) productDes->setFrame({f.minX(), f.minY(), f.size.width, size.height});
    showTotal();
    productName->setText(goods ? goods->goodsName.value_or("") : "");
    productDes->setText(des);
    productCount->setText(countText(count_));
    labBalance->setText(balance_.empty() ? core::localized("未查询到余额，取消重试")
                                         : core::localized("账户余额：") + "\uFFE5" + balance_);
}

void ZVChooseProductCountView::setBalance(const core::Json& balance) {
    auto text = ZVChooseProductView::balanceText(balance);
    // Unlike setProductData, an unreadable value here leaves the balance already shown in place.
    if (!text) return;
    balance_ = *text;
    numericBalance_ = ZVMoney::fromJson(balance).value_or(ZVMoney());
    labBalance->setText(core::localized("账户余额：") + "\uFFE5" + balance_);
}

void ZVChooseProductCountView::setPayButtonEnabled(bool enabled) { btnPay->setEnabled(enabled); }

// ---- quantity ------------------------------------------------------------------------

void ZVChooseProductCountView::onHitButtonSub() {
    // Steps from count_, not from the text in the field, so an unconfirmed entry is overwritten.
    if (count_ <= 1) return;
    --count_;
    productCount->setText(countText(count_));
    showTotal();
}

void ZVChooseProductCountView::onHitButtonAdd() {
    // An emptied field starts again at 1 whatever count_ was; otherwise the step stops at
    // kMaxCount.
    if (productCount->text().empty()) count_ = 1;
    else if (count_ >= kMaxCount) return;
    else ++count_;
    productCount->setText(countText(count_));
    showTotal();
}

// Accepts the typed quantity or goes back to the last accepted one, and sets payResponds_ to
// match. Both fields' editing ends up here through handleTapGesture, the count field's also
// through the return key.
void ZVChooseProductCountView::confirmCount() {
    const std::string text = productCount->text();
    const int64_t value = leadingInteger(text);
    if (isPureInt(text) && value >= 1 && value <= kMaxCount) {
        count_ = value;
        showTotal();
        payResponds_ = true;
        return;
    }
    // The field stays empty and count_ keeps its value, so the person can type on without old text
    // coming back.
    if (text.empty()) {
        showError("商品数量不能为空");
        payResponds_ = false;
        return;
    }
    // "100" is refused as a number out of range, and "12a" because its leading 12 is under 100;
    // the field returns to count_. "150x" meets neither condition, so nothing changes.
    if (isPureFloat(text) || value < 100) {
        productCount->setText(countText(count_));
        showTotal();
        showError(kCountRange);
        payResponds_ = false;
    }
}

// ---- balance part --------------------------------------------------------------------

void ZVChooseProductCountView::onHitBtnBalanceInProductCountView() {
    if (numericBalance_.isZero()) {
        showError("余额不足，请充值");
        return;
    }
    const bool on = !btnBalance->isSelected();
    btnBalance->setSelected(on);
    // The animation blocks hold the views and copied frames rather than the page, since they may
    // run after this method has returned.
    auto pay = btnPay;
    auto caption = money;
    auto field = balanceField;
    ui::Rect lowered = payHome_;
    lowered.origin.y = balanceFieldHome_.maxY() + 40;
    const ui::Rect home = payHome_;
    if (on) {
        // The button moves out of the way before the caption and the field appear where it stood.
        ui::View::animate(
            0.2, [pay, lowered] { pay->setFrame(lowered); },
            [caption, field](bool) {
                caption->setHidden(false);
                field->setHidden(false);
                // Set to transparent right after unhiding, so they fade in instead of appearing at
                // once.
                caption->setAlpha(0);
                field->setAlpha(0);
                ui::View::animate(0.2, [caption, field] {
                    caption->setAlpha(1);
                    field->setAlpha(1);
                });
            });
    } else {
        // The reverse order: the field fades and is hidden first, and then the button returns to
        // the place that overlaps it.
        ui::View::animate(
            0.2,
            [caption, field] {
                caption->setAlpha(0);
                field->setAlpha(0);
            },
            [caption, field, pay, home](bool) {
                caption->setHidden(true);
                field->setHidden(true);
                ui::View::animate(0.3, [pay, home] { pay->setFrame(home); });
            });
    }
}

// An empty result means the part is acceptable. Text that does not parse, zero, and more than the
// balance share one notice; exceeding the order total has its own.
std::optional<std::string> ZVChooseProductCountView::checkBalancePart(bool againstTotal, int64_t count) const {
    const auto part = ZVMoney::parse(std::string(trimmed(balanceField->text())));
    if (!part || part->isZero() || *part > numericBalance_) return std::string("请输入正确的金额");
    if (againstTotal) {
        auto total = totalFor(count);
        // Without a total there is nothing to compare with; onHitBtnPay refuses a missing total by
        // itself.
        if (total && *part > *total) return std::string("您输入的余额太多啦");
    }
    return std::nullopt;
}

void ZVChooseProductCountView::placeBalanceField() { balanceField->setFrame(balanceFieldHome_); }

// ---- editing -------------------------------------------------------------------------

bool ZVChooseProductCountView::textFieldShouldBeginEditing(ui::TextField& field) {
    // Moving from one field straight to the other begins editing twice without the recognizer
    // being removed in between, so it is looked up first to avoid adding it again.
    if (std::find(scrollView->gestureRecognizers().begin(), scrollView->gestureRecognizers().end(), tap_) ==
        scrollView->gestureRecognizers().end())
        scrollView->addGestureRecognizer(tap_);
    if (&field == balanceField.get()) {
        editing_ = Editing::Balance;
        const double W = frame().size.width, H = frame().size.height;
        // Lifts the field while it is edited: a page 548 high puts it at 158.
        balanceField->setFrame({30, H - 390, W - 60, balanceFieldHome_.size.height});
    } else {
        editing_ = Editing::Count;
    }
    return true;
}

bool ZVChooseProductCountView::textFieldShouldReturn(ui::TextField& field) {
    if (&field == productCount.get()) {
        confirmCount();
    } else if (&field == balanceField.get()) {
        placeBalanceField();
        // A failed check shows its notice but does not hold the person in the field; paying runs
        // the check again.
        if (auto failure = checkBalancePart(true, count_)) showError(*failure);
    }
    field.resignFirstResponder();
    return true;
}

bool ZVChooseProductCountView::shouldChangeCharacters(ui::TextField& field, ui::TextRange, const std::string& text) {
    // Empty replacement text is a deletion and passes, as does any change to the count field,
    // which confirmCount judges later.
    if (&field != balanceField.get() || text.empty()) return true;
    // Just the first character of the inserted text is looked at. Longer input such as "1a" gets
    // through here and is left to the parsing in checkBalancePart.
    const char first = text[0];
    if (isDigit(first)) return true;
    if (first == '.') {
        if (!field.text().empty()) return true;
        showError("亲，第一个数字不能为小数点", 1.0);
        return false;
    }
    showError("亲，请输入正确的数字", 1.0);
    return false;
}

void ZVChooseProductCountView::handleTapGesture() {
    // Read before editing_ is reset below, or the balance branch would not run.
    const bool balanceEdited = editing_ == Editing::Balance;
    productCount->resignFirstResponder();
    balanceField->resignFirstResponder();
    scrollView->removeGestureRecognizer(tap_);
    editing_ = Editing::None;
    confirmCount();
    if (balanceEdited) {
        // Checks against the balance alone; the comparison with the order total waits until
        // payment.
        if (auto failure = checkBalancePart(false, count_)) showError(*failure);
        placeBalanceField();
    }
}

// ---- paying --------------------------------------------------------------------------

void ZVChooseProductCountView::onHitBtnPay() {
    if (!payResponds_ || !btnPay->isEnabled()) return;
    const std::string text = productCount->text();
    const bool whole = isPureInt(text);
    // The field is read directly, so a number typed but not confirmed is the one ordered.
    const int64_t typed = leadingInteger(text);
    const bool inRange = whole && typed >= 1 && typed <= kMaxCount;
    // A typed count out of range has no valid total, so the part is compared with the total for
    // count_ instead; the range itself is refused further down.
    if (isBalanceOn())
        if (auto failure = checkBalancePart(true, inRange ? typed : count_)) {
            showError(*failure);
            return;
        }
    if (!whole) {
        showError("请输入正确的商品数量");
        count_ = 1;
        productCount->setText("1");
        showTotal();
        return;
    }
    // The confirmation's range holds at pay too: no other count becomes an order.
    if (!inRange) {
        showError(kCountRange);
        return;
    }
    // Refused here with a notice, before any alert, because callDelegate returns silently when
    // there is no total.
    if (!totalFor(typed)) {
        showError("商品价格不正确");
        return;
    }
    // Stored as plain digits, so "+05" becomes "5". The alert answers later, and the order then
    // uses this count rather than whatever the field holds.
    pendingCount_ = countText(typed);
    if (isBalanceOn()) {
        auto alert = ui::create<ui::AlertView>(
            core::localized("确定操作会扣除您的余额"), "", std::static_pointer_cast<ZVChooseProductCountView>(shared()),
            core::localized("取消"), std::vector<std::string>{core::localized("确定")});
        alert->show();
        return;
    }
    callDelegate();
}

void ZVChooseProductCountView::clickedButtonAtIndex(ui::AlertView&, int index) {
    // Index 1 is the confirming button; cancelling leaves the order unsent and the page as it was.
    if (index == 1) callDelegate();
}

// Ends both routes, with and without the alert. Nothing is sent if the delegate is gone, as the
// page holds it weakly.
void ZVChooseProductCountView::callDelegate() {
    auto d = delegate.lock();
    if (!d) return;
    const int64_t count = leadingInteger(pendingCount_);
    auto total = totalFor(count);
    if (!total) return;
    // The part goes out as typed, less outer blanks: "20" stays "20" beside a total of "20.00".
    // Empty text tells the delegate that no balance is used.
    const std::string part = isBalanceOn() ? std::string(trimmed(balanceField->text())) : std::string();
    d->onHitPayNowButtonWithCount(pendingCount_, total->text(), part);
}
